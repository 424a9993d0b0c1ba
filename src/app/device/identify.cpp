// Reading and recognising units: their configured names, the speaker model they name, the reads
// of their presets with the write guards that follow them, identification, passwords and the
// administrator's naming.
#include <algorithm>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "ampwire/packet.hpp"
#include "app/device/device.hpp"
#include "app/device/identification.hpp"
#include "app/device/identify_texts.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "app/device/session.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "link/gate.hpp"
#include "link/guard.hpp"
#include "text/i18n_format.hpp"

namespace app::device {
namespace {

using namespace identify_texts;

using Kind = Job::Kind;

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(s.substr(first, last - first + 1));
}

// Minor numbers compare as decimal fractions: 8 is 0.8, 81 is 0.81.
std::uint32_t fraction(std::uint32_t minor) {
  if (minor == 0 || minor >= 10000) return minor;
  while (minor < 1000) minor *= 10;
  return minor * 10;
}

bool can_identify(const amplink::DeviceSnapshot& s) {
  const auto bundle = s.identity.info.bundle;
  const auto at_least = [&](std::uint32_t major, std::uint32_t minor) {
    return bundle.major > major || (bundle.major == major && fraction(bundle.minor) >= fraction(minor));
  };
  if (s.identity.model == ampwire::model::Model::Zev3_224) return at_least(1, 21);
  return s.identity.info.protocol.app >= 5 && at_least(5, 81);
}

}  // namespace

std::vector<std::string> configured_names(const amplink::DeviceSnapshot& snapshot) {
  std::vector<std::string> out;
  const std::string_view project = snapshot.project_name ? std::string_view(*snapshot.project_name) : "";
  for (std::string_view n : {project, std::string_view(snapshot.identity.oem_name),
                             std::string_view(snapshot.identity.hypex_name)}) {
    auto t = trimmed(n);
    if (!t.empty()) out.push_back(std::move(t));
  }
  return out;
}

i18n::Message not_recognised() { return i18n::format(UNIT_NOT_RECOGNISED); }

i18n::Message locked_item(ampwire::status::ProtectedItem item) {
  using P = ampwire::status::ProtectedItem;
  if (item == P::DeviceSettings) {
    return i18n::format(LOCKED_PRESET_LEVEL);
  }
  if (item == P::Equalizer) {
    return i18n::format(LOCKED_EQUALISER);
  }
  return i18n::format(LOCKED_OPERATION);
}

void Devices::queue_reads(const amplink::DeviceSnapshot& snapshot) {
  const auto& key = snapshot.descriptor.path;
  const auto p = current_preset(snapshot.status);
  const bool sectors =
      snapshot.identity.model == ampwire::model::Model::Zev3_224 || snapshot.identity.info.protocol.app > 4;
  if (sectors) push(key, Job{Kind::ReadSub, 0}, amplink::Op::ReadPresetIir{p});
  push(key, Job{Kind::ReadEq, 0}, amplink::Op::ReadInputEq{p});
  if (auto it = fleet_.units.find(key); it != fleet_.units.end()) it->second.others.clear();
  const auto slot = slot_of(key);
  if (!slot || *slot >= system()->slots.size()) return;
  for (auto q : system()->slots[*slot].presets) {
    if (q == p) continue;
    if (sectors) push(key, Job{Kind::ReadOther, 0}, amplink::Op::ReadPresetIir{q});
    push(key, Job{Kind::ReadOther, 0}, amplink::Op::ReadInputEq{q});
  }
}

void Devices::names_read(const amplink::DeviceSnapshot& snapshot, Base& base, Wanted& wanted) {
  const auto names = configured_names(snapshot);
  auto name = models::identify(names);
  const auto& key = snapshot.descriptor.path;
  auto it = fleet_.units.find(key);
  if (it == fleet_.units.end()) return;
  std::vector<std::string> quoted;
  for (const auto& n : names) quoted.push_back(base::debug(n));
  spdlog::info("unit {}: configured names [{}], {}", key, fmt::join(quoted, ", "),
               name ? name->label() : std::string("none"));
  auto& unit = it->second;
  unit.recognised = demo() || (name && name->is_decisive());
  unit.named = name;
  if (eq_only_) {
    unit.product = product::identify(names);
    unit.recognised = unit.product != nullptr;
  }
  follow_model(base, wanted, key);
  follow_placement(base, wanted, key);
  queue_reads(snapshot);
}

models::ModelRef Devices::named_model() const {
  models::ModelRef first;
  for (const auto& d : fleet_.link->state().devices) {
    const auto it = fleet_.units.find(d.descriptor.path);
    if (it == fleet_.units.end() || !it->second.recognised || !it->second.named) continue;
    auto closest = it->second.named->closest();
    if (!closest) continue;
    if (!is_slave(d)) return closest;
    if (!first) first = closest;
  }
  return first;
}

void Devices::follow_model(Base& base, Wanted& wanted, std::optional<std::string_view> except) {
  listening_->follow_again(false);
  auto named = named_model();
  if (!named) return;
  const bool stays = base && (base->file() || base->speaker_model() == named);
  if (model() == named && stays) return;
  if (base_refusal()) {
    listening_->follow_again(true);
    return;
  }
  spdlog::info("speaker model {}", named->label());
  placement_->take_model(named);
  wanted.set_system(system());
  placement_->recheck_couplings();
  if (stays) return;
  auto embedded = models::Base::embedded(named);
  if (embedded) {
    base = std::move(*embedded);
  } else {
    spdlog::warn("base configuration of {}: {}", named->label(), embedded.error().en);
    problem_ = embedded.error();
    base.reset();
  }
  wanted.forget_choices();
  writes_.drop();
  reread_except(base, except);
}

void Devices::reread_except(Base& base, std::optional<std::string_view> except) {
  const auto devices = fleet_.link->state().devices;
  for (const auto& d : devices) {
    const auto& key = d.descriptor.path;
    if (except && key == *except) continue;
    auto it = fleet_.units.find(key);
    if (it == fleet_.units.end()) continue;
    auto& unit = it->second;
    unit.read = false;
    unit.holds.reset();
    unit.holds_eq.reset();
    unit.eq_notes.clear();
    if (unit.restore || (unit.journal && sessions_->state() != Session::Idle)) {
      spdlog::info("unit {} read again once put back", key);
      continue;
    }
    if (unit.preset) install_guard_of(key, *unit.preset, base);
    queue_reads(d);
  }
}

void Devices::install_guard(std::string_view key, Base& base) {
  const auto it = fleet_.units.find(key);
  if (it == fleet_.units.end() || !it->second.preset) return;
  install_guard_of(key, *it->second.preset, base);
}

void Devices::install_guard_of(std::string_view key, std::uint8_t preset, Base& base) {
  const auto it = fleet_.units.find(key);
  if (it == fleet_.units.end() || it->second.restore) return;
  const auto* snap = snapshot(key);
  if (!snap) return;
  const auto serial = amplink::trimmed_serial(snap->identity.serial);
  if (serial.empty()) return;
  const auto& unit = it->second;
  const journal::Image* image = nullptr;
  if (unit.preset == preset) {
    if (unit.image) image = &*unit.image;
  } else if (const auto held = unit.others.find(preset); held != unit.others.end() && held->second.image) {
    image = &*held->second.image;
  }
  std::shared_ptr<const guard::GuardRef> guard;
  const bool demo_base_outside_demo = base && base->project().sha256 == DEMO_BASE_SHA256 && !demo();
  if (base && !demo_base_outside_demo && image && !models::misfit(base->speaker_model(), unit.named)) {
    if (auto enc = base->encoder(slot_of(key), preset)) {
      auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image->bytes());
      if (sector) {
        auto made = guard::GuardRef::create(serial, preset, enc->get(), *sector);
        if (made) {
          guard = std::make_shared<const guard::GuardRef>(std::move(*made));
        } else {
          spdlog::warn("no guard for unit {}: {}", base::escaped(serial), base::escaped(made.error().en));
        }
      }
    }
  }
  fleet_.link->set_guard(serial, preset, std::move(guard));
}

void Devices::identify(std::string_view key) {
  if (sessions_->state() != Session::Idle) {
    problem_ = i18n::format(NO_IDENTIFICATION);
    return;
  }
  stop_identify();
  const auto* snap = snapshot(key);
  std::optional<Identification::Mutes> mutes;
  if (!snap || can_identify(*snap)) {
    push(std::string(key), Job{Kind::Identify, 0}, amplink::Op::Identify{true});
  } else {
    mutes = channel_mutes(snap->status);
    push(std::string(key), Job{Kind::Identify, 0}, amplink::Op::Mutes{{true, true, true}, false, std::nullopt});
  }
  identification_->start(std::string(key), now() + IDENTIFY_FOR, mutes);
}

void Devices::stop_identify() {
  auto stopped = identification_->stop();
  if (!stopped) return;
  if (!stopped->mutes) {
    push(std::move(stopped->key), Job{Kind::Identify, 0}, amplink::Op::Identify{false});
  } else {
    push(std::move(stopped->key), Job{Kind::Identify, 0}, amplink::Op::Mutes{*stopped->mutes, false, std::nullopt});
  }
}

void Devices::ask_password(std::string_view key, bool wrong) { identification_->ask(key, wrong); }

void Devices::unlock(std::string_view key, std::string password) {
  if (const auto* snap = snapshot(key)) {
    auto serial = amplink::trimmed_serial(snap->identity.serial);
    identification_->keep_password(serial.empty() ? std::string(key) : std::move(serial), password);
  }
  push(std::string(key), Job{Kind::Unlock, 0}, amplink::Op::Unlock{std::move(password)});
}

void Devices::answer_question(std::optional<std::string> password) {
  auto key = identification_->answered();
  if (key && password) unlock(*key, std::move(*password));
}

Refusal Devices::write_project_name_on(std::string_view name, std::optional<std::string_view> only,
                                       std::span<const speaker_system::DspModel> allowed) {
  if (auto refused = refusal()) return refused;
  if (name.empty() || !ampwire::packet::project_name_write(name)) {
    const std::string n(name);
    return i18n::format(NAME_REFUSED, n);
  }
  std::vector<std::string> targets;
  for (const auto& d : fleet_.link->state().devices) {
    if (amplink::naming_refusal(d.identity)) continue;
    if (only && d.descriptor.path != *only) continue;
    if (!allowed.empty()) {
      const auto family = speaker_system::dsp_model_of(d.identity.variant);
      if (!family || std::find(allowed.begin(), allowed.end(), *family) == allowed.end()) continue;
    }
    targets.push_back(d.descriptor.path);
  }
  if (targets.empty()) {
    return i18n::format(NO_UNIT_TO_NAME);
  }
  sessions_->set_notice(std::nullopt);
  for (auto& key : targets) push(std::move(key), Job{Kind::ProjectName, 0}, amplink::Op::ProjectName{std::string(name)});
  return std::nullopt;
}

}  // namespace app::device
