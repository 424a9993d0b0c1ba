#include "app/device/device.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device_texts.hpp"
#include "app/device/identification.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "base/escaped.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "platform/paths.hpp"
#include "process/edition.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace device_texts;

bool newer_protocol(const amplink::DeviceSnapshot& s) {
  const auto v = s.identity.info.protocol;
  if (s.identity.model == ampwire::model::Model::Zev3_224) return v.app > 1 || (v.app == 1 && v.build >= 2);
  return v.app > 5 || (v.app == 5 && v.build >= 6);
}

}  // namespace

// ---- small records ----

void Unit::forget_preset() {
  holds.reset();
  holds_eq.reset();
  eq_notes.clear();
  image.reset();
  eq_block.reset();
}

std::uint8_t current_preset(const ampwire::status::StatusReport& status) {
  return std::clamp<std::uint8_t>(status.preset, 1, 3);
}

i18n::Message all_units(std::size_t count) {
  if (count == 2) return i18n::format(BOTH_UNITS);
  return i18n::format(ALL_UNITS, count);
}

i18n::Message measuring() { return i18n::format(MEASURING_NOT_SENT); }

i18n::Message restoring() { return i18n::format(RESTORING_NOT_SENT); }

i18n::Message sound_cut() { return i18n::format(SOUND_CUT); }

i18n::Message without_full_stops(const i18n::Message& message) {
  return i18n::per_language([&](i18n::Lang lang) {
    std::string text(message.in(lang));
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  });
}

// ---- the journal store ----

std::expected<std::optional<journal::Journal>, i18n::Message> Journals::get(std::string_view serial) const {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) return journal::load(*folder, serial);
  if (const auto* memory = std::get_if<Memory>(&store_)) {
    const auto it = memory->find(serial);
    if (it == memory->end()) return std::optional<journal::Journal>();
    return std::optional<journal::Journal>(it->second);
  }
  return std::optional<journal::Journal>();
}

std::expected<void, i18n::Message> Journals::remove(std::string_view serial) {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) return journal::remove(*folder, serial);
  if (auto* memory = std::get_if<Memory>(&store_)) {
    if (const auto it = memory->find(serial); it != memory->end()) memory->erase(it);
  }
  return {};
}

bool Journals::keep(const journal::Journal& j) {
  auto* memory = std::get_if<Memory>(&store_);
  if (!memory) return false;
  (*memory)[j.serial] = j;
  return true;
}

// ---- construction ----

amplink::LinkOptions link_options() {
  amplink::LinkOptions options;
  options.models = models::dsp_models();
  return options;
}

Devices::Devices(Parts parts)
    : emulators_(std::move(parts.emulators)),
      journals_(std::move(parts.journals)),
      identification_(std::make_unique<Identification>()),
      placement_(std::make_unique<Placement>()),
      fleet_{std::move(parts.link), std::move(parts.clock), {}, {}},
      listening_(std::make_unique<Listening>()),
      sessions_(std::make_unique<Sessions>()),
      upgrades_(std::make_unique<Upgrades>(parts.speaker_models)) {
  if (parts.activate && fleet_.link->activity() != std::array<bool, 3>{true, true, true}) {
    fleet_.link->set_activity(true, true, true);
  }
}

Devices::Devices(Devices&&) noexcept = default;
Devices& Devices::operator=(Devices&&) noexcept = default;
Devices::~Devices() = default;

Devices Devices::create(bool demo) {
  Parts parts;
  if (demo) {
    auto units = amplink::demo::products_backend(amplink::demo::demo_products());
    parts.link = std::make_unique<Zev3Port>(amplink::Zev3Link::spawn(std::move(units.backend), link_options()));
    parts.emulators = std::move(units.units);
    parts.journals = Journals::in_memory();
  } else {
    parts.link = std::make_unique<Zev3Port>(amplink::Zev3Link::spawn(amplink::backend::HidBackend{}, link_options()));
    const auto data = platform::paths::data_folder(EDITION.app_id);
    parts.journals = data ? Journals::in_folder(*data / "journal") : Journals::unavailable();
  }
  return Devices(std::move(parts));
}

Devices Devices::idle(bool demo) {
  Parts parts;
  parts.link = std::make_unique<Zev3Port>(
      amplink::Zev3Link::spawn(amplink::backend::EmulatorBackend(), amplink::LinkOptions{}));
  if (demo) parts.emulators.emplace();
  parts.journals = Journals::in_memory();
  parts.activate = false;
  return Devices(std::move(parts));
}

// ---- what the parts show ----

const std::deque<Question>& Devices::questions() const { return identification_->questions(); }
std::optional<std::string_view> Devices::identifying() const { return identification_->identifying(); }
const std::optional<i18n::Message>& Devices::coupling_message() const { return placement_->coupling_message(); }
const SystemRef& Devices::system() const { return placement_->system(); }
const models::ModelRef& Devices::model() const { return placement_->model(); }
const std::optional<SystemRef>& Devices::offline_system() const { return placement_->offline_system(); }
void Devices::use_offline_system(std::optional<SystemRef> system) { placement_->use_offline_system(std::move(system)); }
const std::optional<std::string>& Devices::system_key() const { return placement_->system_key(); }
const Sides& Devices::sides() const { return placement_->sides(); }
bool Devices::subs_shared() const { return placement_->subs_shared(); }
void Devices::take_places(const Sides& sides, bool subs_shared) { placement_->take_places(sides, subs_shared); }

// ---- the queue ----

void Devices::push(std::string key, Job job, amplink::Op op) { fleet_.push(std::move(key), job, std::move(op)); }

// ---- the pass ----

bool Devices::is_slave(const amplink::DeviceSnapshot& s) const { return Fleet::is_slave(s); }

const amplink::DeviceSnapshot* Devices::main_unit() const { return fleet_.main_unit(); }

std::string Devices::log_name(std::string_view key) const { return fleet_.log_name(key); }

void Devices::firmware_note(Base& base) const {
  if (!base) return;
  const auto& devices = fleet_.link->state().devices;
  const bool newer = std::any_of(devices.begin(), devices.end(), newer_protocol);
  if (base->firmware_global_delay() != newer) base->set_firmware_global_delay(newer);
}

void Devices::pump(Base& base, Wanted& wanted) {
  if (wanted.system() != system()) wanted.set_system(system());
  for (const auto& e : fleet_.link->poll()) {
    firmware_note(base);
    event(e, base, wanted);
  }
  sessions_->follow_scan(fleet_);
  firmware_note(base);
  if (identification_->over(now())) stop_identify();
  sessions_->remove_due_journals(session_context());
  if (sessions_->state() == Session::Idle) Sessions::unmute_at_start(session_context());
  if (sessions_->state() == Session::Idle) {
    if (const auto edit = listening_->ended_volume_edit(now())) follow_startup_volume(*edit);
  }
  if (sessions_->state() == Session::Idle && listening_->take_follow_presets()) {
    std::vector<std::string> keys;
    for (const auto& [key, unit] : fleet_.units) keys.push_back(key);
    for (const auto& key : keys) Placement::follow_preset(placement_context(), key, wanted);
  }
  bool refused = false;
  if (listening_->following_again() && !base_refusal()) {
    follow_model(base, wanted, std::nullopt);
    follow_placement(base, wanted, std::nullopt);
  }
  refused = refusal().has_value();
  if (!refused) fire_debounced(base, wanted);
  check_couplings(base);
  upgrades_->put_back(upgrade_context(), wanted);
  upgrades_->forget_missing();
  send_next();
}

void Devices::fire_debounced(Base& base, Wanted& wanted) {
  const auto t = now();
  const auto busy = [&](Job::Kind kind) {
    const Job job{kind, 0};
    return fleet_.queue.in_flight(job) || fleet_.queue.has(job) || settings_.typing;
  };
  if (writes_.sub_due(t, busy(Job::Kind::Sub))) queue_sub(base, wanted);
  if (writes_.eq_due(t, busy(Job::Kind::Eq))) queue_eq(base, wanted);
}

void Devices::check_couplings(Base& base) {
  if (!placement_->couplings_to_check() || !fleet_.queue.idle() || sessions_->state() != Session::Idle) return;
  const bool restoring_now = std::any_of(fleet_.units.begin(), fleet_.units.end(), [](const auto& u) {
    return u.second.restore && !u.second.restore->locked;
  });
  if (restoring_now) return;
  placement_->couplings_checked(coupling_gap() ? std::nullopt : compare_couplings({}, base, true));
}

void Devices::send_next() {
  if (fleet_.link->state().pending) return;
  fleet_.queue.send_next([&](const Pending& job) { return fleet_.link->run_on(job.key, job.op); },
                   [&](const Pending& job, const amplink::LinkError& error) {
                     spdlog::warn("{} on {} not started: {}", job.job.name(), job.key, error.detail);
                     problem_ = error.message();
                   });
}

// ---- events ----

void Devices::event(const amplink::LinkEvent& e, Base& base, Wanted& wanted) {
  using E = amplink::LinkEvent;
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, E::Error>) {
          spdlog::warn("{}", v.detail);
          problem_ = v.message();
        } else if constexpr (std::is_same_v<T, E::ConnectFailed>) {
          spdlog::warn("{}", v.error.detail);
          problem_ = v.error.message();
        } else if constexpr (std::is_same_v<T, E::Connected>) {
          if (v.snapshot) connected(*v.snapshot, base, wanted);
        } else if constexpr (std::is_same_v<T, E::Disconnected>) {
          disconnected(v.descriptor.path, base, wanted);
        } else if constexpr (std::is_same_v<T, E::Status>) {
          if (sessions_->state() == Session::Idle) Placement::follow_preset(placement_context(), v.path, wanted);
        } else if constexpr (std::is_same_v<T, E::Finished>) {
          operation_done(v.path, v.ticket, v.result, base, wanted);
        } else if constexpr (std::is_same_v<T, E::Progress>) {
          upgrades_->progress(fleet_.queue, v.ticket, v.progress);
        }
        // Listings and connection attempts need nothing more here: the mirror has them.
      },
      e.value);
}

void Devices::connected(const amplink::DeviceSnapshot& snapshot, Base& base, Wanted& wanted) {
  const auto& key = snapshot.descriptor.path;
  const auto serial = amplink::trimmed_serial(snapshot.identity.serial);
  const auto shown = serial.empty() ? key : serial;
  const auto names = configured_names(snapshot);

  Unit unit;
  unit.named = models::identify(names);
  unit.product = product::identify(names);
  unit.recognised = unit.product != nullptr;
  std::vector<std::string> quoted;
  for (const auto& n : names) quoted.push_back(base::debug(n));
  spdlog::info("unit {} connected, configured names [{}], {}", base::escaped(shown), fmt::join(quoted, ", "),
               unit.named ? fmt::format("Some({})", base::debug(unit.named->label())) : std::string("None"));
  fleet_.units.insert_or_assign(key, std::move(unit));

  follow_model(base, wanted, key);
  follow_placement(base, wanted, key);

  if (!serial.empty() && journals_.available()) {
    auto got = journals_.get(serial);
    if (!got) {
      spdlog::warn("unit {}: {}", base::escaped(serial), base::escaped(got.error().en));
      if (auto it = fleet_.units.find(key); it != fleet_.units.end()) it->second.warn(Warning::of_journal(got.error()));
      queue_reads(snapshot);
    } else if (!*got) {
      queue_reads(snapshot);
    } else {
      auto j = std::move(**got);
      spdlog::warn("unit {} has a session journal: putting it back", base::escaped(serial));
      fleet_.link->set_guard(j.serial, j.preset, nullptr);
      if (auto it = fleet_.units.find(key); it != fleet_.units.end()) it->second.journal = j;
      const auto context = session_context();
      switch (sessions_->state()) {
        case Session::Idle: sessions_->start_restore(context, key, std::move(j), Cause::Attach); break;
        case Session::Measuring: sessions_->emergency_stop(context); break;
        case Session::Ending: sessions_->start_restore(context, key, std::move(j), Cause::End); break;
        case Session::Stopping:
        case Session::SoundCut:
          Sessions::urgent_mute(context, std::span<const std::string>(&key, 1));
          sessions_->start_restore(context, key, std::move(j), Cause::Stop);
          break;
      }
    }
  } else {
    queue_reads(snapshot);
  }
  placement_->recheck_couplings();
}

void Devices::disconnected(std::string_view key, Base& base, Wanted& wanted) {
  placement_->recheck_couplings();
  bool had_journal = false;
  if (auto it = fleet_.units.find(key); it != fleet_.units.end()) {
    had_journal = it->second.journal.has_value();
    fleet_.units.erase(it);
  }
  fleet_.queue.drop_if([&](const Pending& p) { return p.key == key; });
  follow_placement(base, wanted, std::nullopt);
  upgrades_->lost(upgrade_context(), key);
  identification_->forget_questions(key);
  if (sessions_->state() == Session::Measuring && had_journal) {
    spdlog::warn("unit {} lost during a measurement: stop", key);
    emergency_stop();
  }
  sessions_->progress(session_context());
}

void Devices::operation_done(std::string_view key, std::uint64_t ticket, const amplink::OpResult& result, Base& base,
                             Wanted& wanted) {
  if (listening_->urgent_mute_answered(ticket)) {
    if (!result) {
      spdlog::error("emergency mute of {} failed: {}", key, result.error().detail);
      auto shown = i18n::format(URGENT_MUTE_FAILED, without_full_stops(result.error().message()));
      if (auto u = fleet_.units.find(key); u != fleet_.units.end()) u->second.problem = shown;
      problem_ = std::move(shown);
    }
    return;
  }
  if (auto job = fleet_.queue.finish(ticket)) finished(std::move(*job), result, base, wanted);
}

// ---- refusals of changes ----

Refusal Devices::refusal() const {
  if (upgrades_->runs()) return upgrade::updating();
  switch (sessions_->state()) {
    case Session::Measuring:
    case Session::Ending:
    case Session::Stopping: return measuring();
    case Session::SoundCut: return sound_cut();
    case Session::Idle: break;
  }
  for (const auto& [key, unit] : fleet_.units) {
    if (unit.restore && !unit.restore->locked) return restoring();
  }
  return std::nullopt;
}

Refusal Devices::base_refusal() const {
  if (upgrades_->runs()) return upgrade::updating();
  const bool restoring_any =
      std::any_of(fleet_.units.begin(), fleet_.units.end(), [](const auto& u) { return u.second.restore.has_value(); });
  if (sessions_->state() != Session::Idle || restoring_any) {
    return i18n::format(NOT_DURING_SESSION);
  }
  return std::nullopt;
}

bool units_expected(const Devices& devices) {
  const auto& link = devices.link_state();
  return !link.devices.empty() || link.connecting || (devices.emulators() && !devices.emulators()->empty());
}

}  // namespace app::device
