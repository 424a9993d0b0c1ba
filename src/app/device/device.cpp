/*
 * Joins the parts that manage the amplifiers: it turns link events into changes of the units, the
 * places, the sessions and the queue, and passes the callers' requests on to the part concerned.
 * The pump is the heart: it takes in the link's events, lets sessions and followers react, lets
 * due writes go to the queue, and starts the next job last. The parts share the fleet, which holds
 * the link, the units and the queue, and reach the rest through contexts built for one call.
 * Changes are refused while an update, a session or a restore runs.
 */
#include "app/device/device.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/debounce.hpp"
#include "app/device/device_texts.hpp"
#include "app/device/identification.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/places.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "app/device/writes.hpp"
#include "base/escaped.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "platform/paths.hpp"
#include "process/edition.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace device_texts;

// Compares app first and build second: for the 224 model 1.2 and up counts as newer, for the
// others 5.6 and up. So 5.10 and 6.0 pass, and 5.5 does not.
bool newer_protocol(const amplink::DeviceSnapshot& s) {
  const auto v = s.identity.info.protocol;
  if (s.identity.model == ampwire::model::Model::Zev3_224) return v.app > 1 || (v.app == 1 && v.build >= 2);
  return v.app > 5 || (v.app == 5 && v.build >= 6);
}

}  // namespace

// ---- small records ----

void Unit::forget_preset() {
  // Drops what was known of the preset's contents. Without the image and the equaliser block, the
  // coupling checks treat the unit as not read until both are there again.
  holds.reset();
  holds_eq.reset();
  eq_notes.clear();
  image.reset();
  eq_block.reset();
}

// Forces the reported number into 1 to 3, so that 0 becomes 1 and 7 becomes 3, and callers need
// not check the range.
std::uint8_t current_preset(const ampwire::status::StatusReport& status) {
  return std::clamp<std::uint8_t>(status.preset, 1, 3);
}

// Two units get a wording of their own; other counts are put into the general sentence as a
// number.
i18n::Message all_units(std::size_t count) {
  if (count == 2) return i18n::format(BOTH_UNITS);
  return i18n::format(ALL_UNITS, count);
}

i18n::Message measuring() { return i18n::format(MEASURING_NOT_SENT); }

i18n::Message not_during_session() { return i18n::format(NOT_DURING_SESSION); }

i18n::Message reading_units() { return i18n::format(READING_UNITS); }
i18n::Message closing() { return i18n::format(CLOSING); }

i18n::Message sending_units() { return i18n::format(SENDING_UNITS); }

i18n::Message restoring() { return i18n::format(RESTORING_NOT_SENT); }

i18n::Message sound_cut() { return i18n::format(SOUND_CUT); }

// Prepares a message for use inside another sentence: the full stops at the end go, in each
// language on its own. "Lost.." becomes "Lost", and a text made only of full stops becomes empty.
i18n::Message without_full_stops(const i18n::Message& message) {
  return i18n::per_language([&](i18n::Lang lang) {
    std::string text(message.in(lang));
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  });
}

// ---- the journal store ----

std::expected<std::optional<journal::Journal>, i18n::Message> Journals::get(std::string_view serial) const {
  // Three outcomes must be kept apart: an error means the journal could not be loaded, an empty
  // optional that there is none, and a value that the unit has to be put back.
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) return journal::load(*folder, serial);
  if (const auto* memory = std::get_if<Memory>(&store_)) {
    const auto it = memory->find(serial);
    if (it == memory->end()) return std::optional<journal::Journal>();
    return std::optional<journal::Journal>(it->second);
  }
  // A store that is neither folder nor memory answers like one without a journal, so a caller who
  // must know the difference asks `available` first.
  return std::optional<journal::Journal>();
}

// Removing a journal that the memory store does not hold counts as success, as does removing from
// a store that is unavailable.
std::expected<void, i18n::Message> Journals::remove(std::string_view serial) {
  if (const auto* folder = std::get_if<std::filesystem::path>(&store_)) return journal::remove(*folder, serial);
  if (auto* memory = std::get_if<Memory>(&store_)) {
    if (const auto it = memory->find(serial); it != memory->end()) memory->erase(it);
  }
  return {};
}

// Keeps the journal only in the memory store, replacing one of the same serial. False tells the
// caller that nothing was kept here, as with a folder store.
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

// Takes over the link, the clock, the journals and the emulators, and starts with no units and
// nothing queued.
Devices::Devices(Makings makings)
    : emulators_(std::move(makings.emulators)),
      journals_(std::move(makings.journals)),
      identification_(std::make_unique<Identification>()),
      placement_(std::make_unique<Placement>()),
      fleet_{std::move(makings.link), std::move(makings.clock), {}, {}},
      debounced_(std::make_unique<Debounced>()),
      said_(std::make_unique<SaidRefusals>()),
      listening_(std::make_unique<Listening>()),
      sessions_(std::make_unique<Sessions>()),
      upgrades_(std::make_unique<Upgrades>(makings.speaker_models)) {
  // The activity is set only if one of the three flags is off. An idle instance clears `activate`
  // and leaves its link as it was spawned.
  if (makings.activate && fleet_.link->activity() != std::array<bool, 3>{true, true, true}) {
    fleet_.link->set_activity(true, true, true);
  }
}

// A unique_ptr can destroy its object only where the type is complete, so these are defaulted
// here, below the includes of the parts, not in the header.
Devices::Devices(Devices&&) noexcept = default;
Devices& Devices::operator=(Devices&&) noexcept = default;
Devices::~Devices() = default;

void Devices::send_sub_at(Instant at) { debounced_->send_sub_at(at); }
void Devices::send_eq_at(Instant at) { debounced_->send_eq_at(at); }
void Devices::hold_off_writes(Instant t) { debounced_->hold_off(t); }

// The demo runs emulated products and keeps journals in memory, so nothing of it outlasts the
// program. Otherwise the link uses the HID backend and journals go to disk.
Devices Devices::create(bool demo) {
  Makings makings;
  if (demo) {
    auto units = amplink::demo::products_backend(amplink::demo::demo_products());
    makings.link = std::make_unique<Zev3Port>(amplink::Zev3Link::spawn(std::move(units.backend), link_options()));
    // The backend has gone to the link; the units themselves are kept here so that the emulation
    // can still be reached.
    makings.emulators = std::move(units.units);
    makings.journals = Journals::in_memory();
  } else {
    makings.link = std::make_unique<Zev3Port>(amplink::Zev3Link::spawn(amplink::backend::HidBackend{}, link_options()));
    const auto data = platform::paths::data_folder(EDITION.app_id);
    // Without a data folder journals are unavailable, and a unit that connects is then read
    // without a search for a journal.
    makings.journals = data ? Journals::in_folder(*data / "journal") : Journals::unavailable();
  }
  return Devices(std::move(makings));
}

// An instance with an emulator backend that was given no products. With `demo` the list of
// emulators exists but is empty, so `units_expected` does not announce units because of it.
Devices Devices::idle(bool demo) {
  Makings makings;
  makings.link = std::make_unique<Zev3Port>(
      amplink::Zev3Link::spawn(amplink::backend::EmulatorBackend(), amplink::LinkOptions{}));
  if (demo) makings.emulators.emplace();
  makings.journals = Journals::in_memory();
  makings.activate = false;
  return Devices(std::move(makings));
}

// ---- what the parts show ----

const std::deque<Question>& Devices::questions() const { return identification_->questions(); }
std::optional<std::string_view> Devices::identifying() const { return identification_->identifying(); }
const std::optional<i18n::Message>& Devices::coupling_message() const { return placement_->coupling_message(); }
const SystemRef& Devices::system() const { return placement_->system(); }
const models::ModelRef& Devices::model() const { return placement_->model(); }
const std::optional<SystemRef>& Devices::offline_system() const { return placement_->offline_system(); }
void Devices::use_offline_system(std::optional<SystemRef> system) { placement_->use_offline_system(std::move(system)); }
// Finds a model by its exact canonical name; null when there is none, which the caller has to
// check.
models::ModelRef Devices::speaker_model(std::string_view canonical_name) const {
  for (const auto& m : upgrades_->models()) {
    if (m->canonical_name == canonical_name) return m;
  }
  return nullptr;
}
const std::optional<std::string>& Devices::system_key() const { return placement_->system_key(); }
const Sides& Devices::sides() const { return placement_->sides(); }
bool Devices::subs_shared() const { return placement_->subs_shared(); }
void Devices::take_places(const Sides& sides, bool subs_shared) { placement_->take_places(sides, subs_shared); }

// ---- the queue ----

void Devices::push(std::string key, Job job, amplink::Op op) { fleet_.push(std::move(key), job, std::move(op)); }

// ---- the pass ----

bool Devices::is_slave(const amplink::DeviceSnapshot& s) const { return Fleet::is_slave(s); }

const amplink::DeviceSnapshot* Devices::main_unit() const { return fleet_.main_unit(); }

// One newer unit is enough to set the flag for the whole base. With no unit listed the flag
// becomes false, and the base is touched only when the value changes.
void Devices::firmware_note(Base& base) const {
  if (!base) return;
  const auto& devices = fleet_.link->state().devices;
  const bool newer = std::any_of(devices.begin(), devices.end(), newer_protocol);
  if (base->firmware_global_delay() != newer) base->set_firmware_global_delay(newer);
}

// One pass of the manager. The order counts: events come first, so that the later steps see the
// current units, and the queue is started last, so that jobs added during the pass can leave in
// it.
void Devices::pump(Base& base, Wanted& wanted) {
  // The wanted values must belong to the current system before an event is handled, since handling
  // one may use both.
  if (wanted.system() != system()) wanted.set_system(system());
  for (const auto& e : fleet_.link->poll()) {
    // Noted before each event, as its handling may use the base, and once more after the loop for
    // passes without events.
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
  // The session is tested first on purpose: while one runs, the request to follow the presets is
  // not taken and so waits for a later pass.
  if (sessions_->state() == Session::Idle && listening_->take_follow_presets()) {
    // The keys are copied so that the walk stays valid whatever following a preset does to the
    // units.
    std::vector<std::string> keys;
    for (const auto& [key, unit] : fleet_.units) keys.push_back(key);
    for (const auto& key : keys) Placement::follow_preset(placement_context(), key, wanted);
  }
  bool refused = false;
  // The request is asked for before the refusal. No key is passed, because no single unit set this
  // off.
  if (listening_->following_again() && !base_refusal()) {
    follow_model(base, wanted, std::nullopt);
    follow_placement(base, wanted, std::nullopt);
  }
  // Asked only now, after the steps above, which can start or end work that refuses changes. While
  // refused, due writes are not fired in this pass.
  refused = refusal().has_value();
  if (!refused) Writes::fire(write_context(), base, wanted);
  check_couplings(base);
  upgrades_->put_back(upgrade_context(), wanted);
  upgrades_->forget_missing();
  send_next();
}

void Devices::check_couplings(Base& base) {
  // Compares only at rest: a check asked for, nothing queued, no session and no unit being put
  // back. Otherwise the request stays open, since values still in motion would show differences
  // that soon vanish.
  if (!placement_->couplings_to_check() || !fleet_.queue.idle() || sessions_->state() != Session::Idle) return;
  if (putting_back()) return;
  // With a unit missing or unread there is nothing sound to compare, so no difference is reported.
  // The comparison is strict and gets no jobs, so only complete couplings take part.
  placement_->couplings_checked(coupling_gap() ? std::nullopt : compare_couplings({}, base, true));
}

void Devices::send_next() {
  // The link works on one operation at a time, so nothing is started while one is pending.
  if (fleet_.link->state().pending) return;
  fleet_.queue.send_next([&](const Pending& job) { return fleet_.link->run_on(job.key, job.op); },
                         [&](const Pending& job, const amplink::LinkError& error) {
                           spdlog::warn("{} on {} not started: {}", job.job.name(), base::escaped(job.key),
                                        base::escaped(error.detail));
                           // The detail goes to the log and the translated message to the user;
                           // the same split holds for the link's errors below.
                           problem_ = error.message();
                         });
}

// ---- events ----

void Devices::event(const amplink::LinkEvent& e, Base& base, Wanted& wanted) {
  using E = amplink::LinkEvent;
  // Sends each kind of event to its handler. The branches are chosen at compile time by the type
  // held, so a kind without a branch is silently ignored.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, E::Error>) {
          spdlog::warn("{}", base::escaped(v.detail));
          problem_ = v.message();
        } else if constexpr (std::is_same_v<T, E::ConnectFailed>) {
          spdlog::warn("{}", base::escaped(v.error.detail));
          problem_ = v.error.message();
        } else if constexpr (std::is_same_v<T, E::Connected>) {
          // The event can come without a snapshot, and then there is no unit to set up.
          if (v.snapshot) connected(*v.snapshot, base, wanted);
        } else if constexpr (std::is_same_v<T, E::Disconnected>) {
          disconnected(v.descriptor.path, base, wanted);
        } else if constexpr (std::is_same_v<T, E::Status>) {
          // During a session a status report does not make the wanted values follow the unit's
          // preset.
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

// Sets up a unit that has appeared. It must be in the fleet before model and places are followed,
// and only then is it decided whether it is read or first put back from a journal.
void Devices::connected(const amplink::DeviceSnapshot& snapshot, Base& base, Wanted& wanted) {
  const auto& key = snapshot.descriptor.path;
  const auto serial = amplink::trimmed_serial(snapshot.identity.serial);
  // A unit without a serial number is shown by its path in the log.
  const auto shown = serial.empty() ? key : serial;
  const auto names = configured_names(snapshot);

  Unit unit;
  unit.named = models::identify(names);
  // Being recognised depends on the product alone; a speaker model found from the names does not
  // suffice.
  unit.product = product::identify(names);
  unit.recognised = unit.product != nullptr;
  std::vector<std::string> quoted;
  for (const auto& n : names) quoted.push_back(base::debug(n));
  spdlog::info("unit {} connected, configured names [{}], {}", base::escaped(shown), fmt::join(quoted, ", "),
               unit.named ? fmt::format("Some({})", base::debug(unit.named->label())) : std::string("None"));
  // Replaces what was stored under the same path, so nothing read from an earlier connection
  // survives.
  fleet_.units.insert_or_assign(key, std::move(unit));

  follow_model(base, wanted, key);
  follow_placement(base, wanted, key);

  // Journals are filed by serial number, so a unit without one cannot have its journal looked up
  // and is simply read.
  if (!serial.empty() && journals_.available()) {
    auto got = journals_.get(serial);
    if (!got) {
      spdlog::warn("unit {}: {}", base::escaped(serial), base::escaped(got.error().en));
      // The unit is looked up again by its key, since following the model and the places came in
      // between. A failed journal only adds a warning: the unit is still read.
      if (auto it = fleet_.units.find(key); it != fleet_.units.end()) it->second.warn(Warning::of_journal(got.error()));
      queue_reads(snapshot);
    } else if (!*got) {
      queue_reads(snapshot);
    } else {
      auto j = std::move(**got);
      spdlog::warn("unit {} has a session journal: putting it back", base::escaped(serial));
      // The guard is set before the restore starts, so that it is in place for the first write.
      fleet_.link->set_guard(j.serial, j.preset, nullptr);
      // The unit gets a copy, as the journal itself is moved into the restore below. A later
      // disconnection looks at this copy to tell whether the unit belonged to a measurement.
      if (auto it = fleet_.units.find(key); it != fleet_.units.end()) it->second.journal = j;
      const auto context = session_context();
      // What a returning journal means depends on the session. At rest the unit is put back at
      // once; in a measurement its return stops the whole session; at the end of one it joins the
      // restores.
      switch (sessions_->state()) {
        case Session::Idle: sessions_->start_restore(context, key, std::move(j), Cause::Attach); break;
        case Session::Measuring: sessions_->emergency_stop(context); break;
        case Session::Ending: sessions_->start_restore(context, key, std::move(j), Cause::End); break;
        case Session::Stopping:
        case Session::SoundCut:
          // The sound has been cut for the others, so this unit is muted before its restore begins
          // and cannot play meanwhile.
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

// Removes a unit and what waited for it. The key is used after the unit is erased, so it must not
// point into the fleet's own map; the caller passes the event's path.
void Devices::disconnected(std::string_view key, Base& base, Wanted& wanted) {
  placement_->recheck_couplings();
  bool had_journal = false;
  if (auto it = fleet_.units.find(key); it != fleet_.units.end()) {
    // Must be read before the erase, which destroys the journal copy with the unit.
    had_journal = it->second.journal.has_value();
    fleet_.units.erase(it);
  }
  // Jobs for the lost unit are dropped before the places are followed anew.
  fleet_.queue.drop_if([&](const Pending& p) { return p.key == key; });
  follow_placement(base, wanted, std::nullopt);
  upgrades_->lost(upgrade_context(), key);
  identification_->forget_questions(key);
  // Only the loss of a unit with a journal, one whose state the session has changed, stops a
  // measurement.
  if (sessions_->state() == Session::Measuring && had_journal) {
    spdlog::warn("unit {} lost during a measurement: stop", base::escaped(key));
    emergency_stop();
  }
  sessions_->progress(session_context());
}

void Devices::operation_done(std::string_view key, std::uint64_t ticket, const amplink::OpResult& result, Base& base,
                             Wanted& wanted) {
  // Urgent mutes are tracked by the listening part, not by the queue, so their tickets are sorted
  // out first; the queue would not find them.
  if (listening_->urgent_mute_answered(ticket)) {
    if (!result) {
      spdlog::error("emergency mute of {} failed: {}", base::escaped(key), base::escaped(result.error().detail));
      // The link's message is set into a longer sentence, hence without its full stop.
      auto shown = i18n::format(URGENT_MUTE_FAILED, without_full_stops(result.error().message()));
      // The unit gets a copy and the general problem takes the original; a unit that has gone in
      // the meantime still leaves the general message.
      if (auto u = fleet_.units.find(key); u != fleet_.units.end()) u->second.problem = shown;
      problem_ = std::move(shown);
    }
    return;
  }
  // A ticket the queue does not know is ignored.
  if (auto job = fleet_.queue.finish(ticket)) finished(std::move(*job), result, base, wanted);
}

// ---- refusals of changes ----

Refusal Devices::refusal() const {
  // The first reason found is given: an update, then the session, then a restore. A restore that
  // waits for a password does not block, or one locked unit would stop changes to all the others.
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

// Stricter than `refusal`: a locked restore counts as well. With one unit waiting for its
// password, a gain can still be changed but the base configuration cannot.
Refusal Devices::base_refusal() const {
  if (upgrades_->runs()) return upgrade::updating();
  const bool restoring_any =
      std::any_of(fleet_.units.begin(), fleet_.units.end(), [](const auto& u) { return u.second.restore.has_value(); });
  if (sessions_->state() != Session::Idle || restoring_any) {
    return not_during_session();
  }
  return std::nullopt;
}

// True if a unit is listed, if the link is connecting, or if emulators exist that could still
// appear.
bool units_expected(const Devices& devices) {
  const auto& link = devices.link_state();
  return !link.devices.empty() || link.connecting || (devices.emulators() && !devices.emulators()->empty());
}

// ---- writes and listening controls ----

Places Devices::places() const {
  // Keeps only the units that have a place; those whose entry is a refusal are missing from the
  // result, so callers must allow for a key that is not found.
  Places out{system(), {}};
  for (const auto& [key, entry] : assignment()) {
    if (const auto* slot = std::get_if<std::size_t>(&entry)) out.slots.emplace(key, *slot);
  }
  return out;
}

WriteContext Devices::write_context() {
  // The context holds references to members and functions that capture `this`. It must be used at
  // once and not kept, because moving or destroying the object would leave them dangling.
  return WriteContext{
      fleet_,
      *debounced_,
      *sessions_,
      problem_,
      *said_,
      settings_.all_presets,
      settings_.dry,
      settings_.typing,
      eq_only_,
      [this] { return refusal(); },
      [this] { return places(); },
      [this](std::span<const std::string> keys) { return gap_refusal(keys); },
      [this](std::span<const Pending> jobs, Base& base) { return compare_couplings(jobs, base, false); },
      [this](const amplink::DeviceSnapshot& d, Base& base) { return sub_refusal(d, base); },
      [this](std::string_view key, const Base& base) { return ready_presets(key, base); }};
}

ListenContext Devices::listen_context() {
  // The session state is taken as it is now, so a context kept across a change of session would
  // act on the old one.
  return ListenContext{fleet_,
                       *debounced_,
                       problem_,
                       sessions_->state(),
                       settings_.all_presets,
                       [this] { return accept_change(); },
                       [this] { return places(); }};
}

bool Devices::sending() const { return writes_on_their_way(*debounced_, fleet_.queue); }

void Devices::leave_reads(bool leave) {
  if (leave) {
    fleet_.queue.leave_reads();
  } else {
    fleet_.queue.keep_reads();
  }
}

// A unit locked by its password is left out, because it can wait without end and would otherwise
// hold up whoever waits for this.
bool Devices::putting_back() const {
  return std::any_of(fleet_.units.begin(), fleet_.units.end(),
                     [](const auto& u) { return u.second.restore && !u.second.restore->locked; });
}

bool Devices::first_reads() const {
  const auto& link = link_state();
  // With nothing listed the answer is whether units are still to come, so that the start does not
  // look finished before the first one appears.
  if (link.devices.empty()) return units_expected(*this);
  if (link.connecting) return true;
  return std::ranges::any_of(link.devices, [&](const amplink::DeviceSnapshot& listed) {
    const auto* unit = fleet_.unit_of(listed.descriptor.path);
    // A unit counts while its current preset has never been read. One that is read again, after a
    // first read of that preset, does not count.
    return !unit || (!unit->read && !unit->read_once_in(current_preset(listed.status)));
  });
}

bool Devices::start_reading() const {
  // A read without a preset (the names) is the start's only before anything else was read.
  return first_reads() || fleet_.queue.any_job([&](const Pending& p) {
    // Writes are passed over: only jobs that do nothing but read can belong to the start.
    if (!Job::only_reads(p.job.kind)) return false;
    const auto* unit = fleet_.unit_of(p.key);
    if (!unit) return false;
    const auto preset = p.op.preset();
    return preset ? !unit->read_once_in(*preset) : unit->read_once.none();
  });
}

bool Devices::reading_again() const {
  // Excludes the start's reading, so the two states are never reported together.
  if (link_state().devices.empty() || start_reading()) return false;
  return fleet_.queue.reading() || listed_unread();
}

bool Devices::accept_change() { return Writes::accept_change(write_context()); }
void Devices::queue_sub(Base& base, Wanted& wanted) { Writes::queue_sub(write_context(), base, wanted); }
void Devices::queue_eq(Base& base, Wanted& wanted) { Writes::queue_eq(write_context(), base, wanted); }
void Devices::set_eq_on(bool on) { Writes::set_eq_on(write_context(), on); }
void Devices::resync(Wanted& wanted) { Writes::resync(write_context(), wanted); }
double Devices::volume_offset_soon(std::string_view key, std::uint8_t preset) const {
  return Writes::volume_offset_soon(fleet_, key, preset);
}
std::optional<double> Devices::subs_lowpass_hz() const { return Writes::subs_lowpass_hz(fleet_); }

Offsets Devices::preset_offsets() const { return Listening::preset_offsets(fleet_, places()); }
std::optional<double> Devices::subs_volume_offset_db() const {
  // With the equaliser-only edition only recognised products count as connected, so another device
  // on the link does not hide the offline value.
  const bool none_connected = eq_only_ ? product_units().empty() : fleet_.link->state().devices.empty();
  return listening_->subs_volume_offset_db(fleet_, offline_system() && none_connected);
}
std::vector<std::pair<speaker_system::Side, double>> Devices::subs_knob_db() const {
  return Listening::subs_knob_db(fleet_, places());
}
const amplink::DeviceSnapshot* Devices::volume_reference() const {
  return Listening::volume_reference(fleet_, places());
}
void Devices::set_volume_offsets(const Offsets& offsets) { listening_->set_volume_offsets(listen_context(), offsets); }
void Devices::shift_sub_levels(const std::optional<std::vector<speaker_system::Side>>& only, double change_db) {
  listening_->shift_sub_levels(listen_context(), only, change_db);
}
void Devices::reset_levels() { listening_->reset_levels(listen_context()); }
void Devices::set_offline_sub_offset(std::optional<double> db) { listening_->set_offline_sub_offset_db(db); }

void Devices::select_preset(std::uint8_t preset) {
  // Which presets hold the base configuration, and what each plays, are known once read.
  if (reading()) {
    // Nothing is sent and the preset stays as it is; the user sees why and has to choose again.
    problem_ = reading_units();
    return;
  }
  listening_->select_preset(listen_context(), preset);
}
std::optional<std::uint8_t> Devices::preset() const { return Listening::preset(fleet_); }
void Devices::set_volume(double volume_db) { listening_->set_volume(listen_context(), volume_db); }
std::vector<std::pair<std::string, double>> Devices::volume_offsets(const amplink::DeviceSnapshot* reference) const {
  return Listening::volume_offsets(fleet_, reference);
}
void Devices::set_input(ampwire::status::Source source) { listening_->set_input(listen_context(), source); }
void Devices::set_listen(Listen selection) { listening_->set_listen(listen_context(), selection); }
std::array<bool, 3> Devices::listen_mutes(std::string_view key, Listen selection) const {
  return Listening::listen_mutes(places(), key, selection);
}
void Devices::write_settings(const ampwire::settings::SettingsUpdate& update) {
  listening_->write_settings(listen_context(), update);
}
void Devices::write_unit_settings(std::string_view key, const ampwire::settings::SettingsUpdate& update) {
  listening_->write_unit_settings(listen_context(), key, update);
}
bool Devices::settings_differ(const Wanted& wanted, const Base& base) const {
  return Listening::settings_differ(fleet_, places(), wanted, base);
}
void Devices::unmute_global_muted() { listening_->unmute_global_muted(listen_context()); }

}  // namespace app::device
