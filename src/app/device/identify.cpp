// Reading and recognising units: their configured names, the reads of their presets with the
// write guards that follow them, identification, passwords and the administrator's naming.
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

// Cuts blanks at both ends and keeps those inside; a text of blanks alone gives an empty string.
std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n\v\f");
  return std::string(s.substr(first, last - first + 1));
}

// Minor numbers compare as decimal fractions: 8 is 0.8, 81 is 0.81.
std::uint32_t fraction(std::uint32_t minor) {
  // Zero must leave here, since multiplying it by ten would never end the loop below. A number of
  // five digits is already at the scale the others are brought to.
  if (minor == 0 || minor >= 10000) return minor;
  while (minor < 1000) minor *= 10;
  // The loop stops at four digits and this adds the fifth: 8 becomes 8000, then 80000, and 81
  // becomes 8100, then 81000.
  return minor * 10;
}

// Tells whether the unit takes the blink command, from its bundle number and, for models other
// than Zev3_224, its protocol too. Against 5.81, a bundle of 5.9 passes (90000 against 81000)
// while 5.8 does not (80000).
bool can_identify(const amplink::DeviceSnapshot& s) {
  const auto bundle = s.identity.info.bundle;
  const auto at_least = [&](std::uint32_t major, std::uint32_t minor) {
    return bundle.major > major || (bundle.major == major && fraction(bundle.minor) >= fraction(minor));
  };
  if (s.identity.model == ampwire::model::Model::Zev3_224) return at_least(1, 21);
  return s.identity.info.protocol.app >= 5 && at_least(5, 81);
}

}  // namespace

// Gives the names in a fixed order, the project name first, with blank ones left out. The list may
// be empty, and equal names are not merged.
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

// Picks the text for the item that is locked; an item without a text of its own gets the general
// one.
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

// Queues the active preset before the others, so it is asked for first. The sector read is left
// out for units that are neither Zev3_224 nor above protocol 4; the equaliser read is queued for
// all.
void Identification::queue_reads(const Context& c, const amplink::DeviceSnapshot& snapshot) {
  const auto& key = snapshot.descriptor.path;
  const auto p = current_preset(snapshot.status);
  const bool sectors =
      snapshot.identity.model == ampwire::model::Model::Zev3_224 || snapshot.identity.info.protocol.app > 4;
  if (sectors) c.fleet.push(key, Job{Kind::ReadSub, 0}, amplink::Op::ReadPresetIir{p});
  c.fleet.push(key, Job{Kind::ReadEq, 0}, amplink::Op::ReadInputEq{p});
  // What was held of the other presets is dropped here, so ready_presets stops counting them until
  // they have an entry again.
  if (auto it = c.fleet.units.find(key); it != c.fleet.units.end()) it->second.others.clear();
  const auto slot = c.slot_of(key);
  // A unit without a place in the system has no known list of presets, so only its active one is
  // read.
  if (!slot || *slot >= c.system->slots.size()) return;
  for (auto q : c.system->slots[*slot].presets) {
    if (q == p) continue;
    if (sectors) c.fleet.push(key, Job{Kind::ReadOther, 0}, amplink::Op::ReadPresetIir{q});
    c.fleet.push(key, Job{Kind::ReadOther, 0}, amplink::Op::ReadInputEq{q});
  }
}

// Sets the unit's recognition from its names, lets the model and placement follow, and only then
// queues reads. A unit that has left the fleet meanwhile is ignored.
void Identification::names_read(const Context& c, const amplink::DeviceSnapshot& snapshot, Base& base,
                                Wanted& wanted) {
  const auto names = configured_names(snapshot);
  auto name = models::identify(names);
  const auto& key = snapshot.descriptor.path;
  auto it = c.fleet.units.find(key);
  if (it == c.fleet.units.end()) return;
  std::vector<std::string> quoted;
  for (const auto& n : names) quoted.push_back(base::debug(n));
  spdlog::info("unit {}: configured names [{}], {}", base::escaped(key), fmt::join(quoted, ", "),
               base::escaped(name ? name->label() : std::string("none")));
  auto& unit = it->second;
  unit.recognised = c.demo || (name && name->is_decisive());
  unit.named = name;
  // In this mode the product alone decides: its result replaces the one above, even for the
  // demonstration's units.
  if (c.eq_only) {
    unit.product = product::identify(names);
    unit.recognised = unit.product != nullptr;
  }
  // This has to come before the reads: queue_reads takes the other presets from the unit's slot,
  // which depends on the placement.
  c.follow_names(base, wanted, key);
  queue_reads(c, snapshot);
}

// Marks the units as unread and forgets what was noted about their contents, then renews the
// active preset's guard and queues the reads. Without `except`, the whole fleet is covered.
void Identification::reread_except(const Context& c, Base& base, std::optional<std::string_view> except) {
  // A copy of the list, so the loop does not walk the link's own state while guards are set and
  // jobs pushed.
  const auto devices = c.fleet.link->state().devices;
  for (const auto& d : devices) {
    const auto& key = d.descriptor.path;
    if (except && key == *except) continue;
    auto it = c.fleet.units.find(key);
    if (it == c.fleet.units.end()) continue;
    auto& unit = it->second;
    unit.read = false;
    unit.holds.reset();
    unit.holds_eq.reset();
    unit.eq_notes.clear();
    // Such a unit still holds contents that are to be replaced, so reading it now would record the
    // wrong ones. Its flags are already cleared, and it stays unread until then.
    if (unit.restore || (unit.journal && c.sessions.state() != Session::Idle)) {
      spdlog::info("unit {} read again once put back", base::escaped(key));
      continue;
    }
    // The unit's image has not been cleared above, so the guard can be rebuilt from it for the
    // given base before the new reads arrive.
    if (unit.preset) install_guard_of(c, key, *unit.preset, base);
    queue_reads(c, d);
  }
}

void Identification::install_guard(const Context& c, std::string_view key, Base& base) {
  const auto it = c.fleet.units.find(key);
  if (it == c.fleet.units.end() || !it->second.preset) return;
  install_guard_of(c, key, *it->second.preset, base);
}

// Builds a guard from the base's encoder and the sector image held for this preset, then hands it
// to the link. The early returns, for a unit that is gone, being put back or without a serial,
// leave the link's guard as it was.
void Identification::install_guard_of(const Context& c, std::string_view key, std::uint8_t preset, Base& base) {
  const auto it = c.fleet.units.find(key);
  if (it == c.fleet.units.end() || it->second.restore) return;
  const auto* snap = c.fleet.snapshot(key);
  if (!snap) return;
  const auto serial = amplink::trimmed_serial(snap->identity.serial);
  if (serial.empty()) return;
  const auto& unit = it->second;
  const journal::Image* image = nullptr;
  // The active preset's image lies in the unit itself, those of the other presets in `others`; a
  // preset found in neither has no image and gets no guard.
  if (unit.preset == preset) {
    if (unit.image) image = &*unit.image;
  } else if (const auto held = unit.others.find(preset); held != unit.others.end() && held->second.image) {
    image = &*held->second.image;
  }
  std::shared_ptr<const guard::GuardRef> guard;
  // The demonstration's base gives no guard to real units; it is told by the hash of its project.
  const bool demo_base_outside_demo = base && base->project().sha256 == DEMO_BASE_SHA256 && !c.demo;
  if (base && !demo_base_outside_demo && image && !models::misfit(base->speaker_model(), unit.named)) {
    if (auto enc = base->encoder(c.slot_of(key), preset)) {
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
  // The call is made with a null pointer too when no guard could be built. Returning early instead
  // would leave the link with whatever it was given before, perhaps for another base.
  c.fleet.link->set_guard(serial, preset, std::move(guard));
}

// Refused while a session runs, with the reason left in the manager's problem text. Otherwise it
// queues the signal and records when it ends and what has to be undone.
void Identification::identify(const Context& c, std::string_view key) {
  if (c.sessions.state() != Session::Idle) {
    c.problem = i18n::format(NO_IDENTIFICATION);
    return;
  }
  // Only one unit is remembered as blinking. Its signal must be ended first, or start() would
  // overwrite its key and the mutes to put back.
  stop_identify(c.fleet);
  const auto* snap = c.fleet.snapshot(key);
  std::optional<Identification::Mutes> mutes;
  // Without a snapshot there are no channel mutes to remember, so the blink command is used for
  // such a unit as well.
  if (!snap || can_identify(*snap)) {
    c.fleet.push(std::string(key), Job{Kind::Identify, 0}, amplink::Op::Identify{true});
  } else {
    mutes = channel_mutes(snap->status);
    c.fleet.push(std::string(key), Job{Kind::Identify, 0}, amplink::Op::Mutes{{true, true, true}, false, std::nullopt});
  }
  // The mutes stay empty for a unit that blinks by itself; stop_identify chooses the command to
  // send by that.
  start(std::string(key), c.fleet.now() + IDENTIFY_FOR, mutes);
}

// Taking the record out with stop() clears it, so a second call finds nothing and sends nothing.
void Identification::stop_identify(Fleet& fleet) {
  auto stopped = stop();
  if (!stopped) return;
  if (!stopped->mutes) {
    fleet.push(std::move(stopped->key), Job{Kind::Identify, 0}, amplink::Op::Identify{false});
  } else {
    fleet.push(std::move(stopped->key), Job{Kind::Identify, 0}, amplink::Op::Mutes{*stopped->mutes, false, std::nullopt});
  }
}

// Keeps the password for the run before the unit has answered, so a wrong one is kept too until
// another replaces it. A unit without a snapshot is sent the password, but nothing is kept.
void Identification::unlock(Fleet& fleet, std::string_view key, std::string password) {
  if (const auto* snap = fleet.snapshot(key)) {
    auto serial = amplink::trimmed_serial(snap->identity.serial);
    // The password is copied here because it is still needed for the job below, which takes it
    // over.
    keep_password(serial.empty() ? std::string(key) : std::move(serial), password);
  }
  fleet.push(std::string(key), Job{Kind::Unlock, 0}, amplink::Op::Unlock{std::move(password)});
}

// The first question is dropped whether or not a password came; an answer without one just
// dismisses it.
void Identification::answer_question(Fleet& fleet, std::optional<std::string> password) {
  auto key = answered();
  if (key && password) unlock(fleet, *key, std::move(*password));
}

Refusal Identification::write_project_name_on(const Context& c, std::string_view name,
                                              std::optional<std::string_view> only,
                                              std::span<const speaker_system::DspModel> allowed) {
  if (auto refused = c.refusal()) return refused;
  // The name is tried on the packet builder first, so one that cannot be sent is refused before a
  // unit is chosen.
  if (name.empty() || !ampwire::packet::project_name_write(name)) {
    const std::string n(name);
    return i18n::format(NAME_REFUSED, n);
  }
  // The targets are gathered before a job is queued, so a request that fits no unit ends without
  // side effects.
  std::vector<std::string> targets;
  for (const auto& d : c.fleet.link->state().devices) {
    if (amplink::naming_refusal(d.identity)) continue;
    if (only && d.descriptor.path != *only) continue;
    // An empty list allows every family. With a list, a unit whose family cannot be told is left
    // out.
    if (!allowed.empty()) {
      const auto family = speaker_system::dsp_model_of(d.identity.variant);
      if (!family || std::find(allowed.begin(), allowed.end(), *family) == allowed.end()) continue;
    }
    targets.push_back(d.descriptor.path);
  }
  if (targets.empty()) {
    return i18n::format(NO_UNIT_TO_NAME);
  }
  c.sessions.set_notice(std::nullopt);
  for (auto& key : targets) c.fleet.push(std::move(key), Job{Kind::ProjectName, 0}, amplink::Op::ProjectName{std::string(name)});
  return std::nullopt;
}

// ---- the manager's identification ----

IdentificationContext Devices::identification_context() {
  // Built afresh for each call. It refers to the manager's members and its functions capture
  // `this`, so it must not outlive the manager; the two flags are copied and hold for that call
  // only.
  return IdentificationContext{fleet_,
                               *sessions_,
                               problem_,
                               eq_only_,
                               demo(),
                               placement_->system(),
                               [this] { return refusal(); },
                               [this](std::string_view key) { return slot_of(key); },
                               [this](Base& base, Wanted& wanted, std::string_view key) {
                                 follow_model(base, wanted, key);
                                 follow_placement(base, wanted, key);
                               }};
}

void Devices::queue_reads(const amplink::DeviceSnapshot& snapshot) {
  Identification::queue_reads(identification_context(), snapshot);
}
void Devices::reread_except(Base& base, std::optional<std::string_view> except) {
  Identification::reread_except(identification_context(), base, except);
}
void Devices::install_guard_of(std::string_view key, std::uint8_t preset, Base& base) {
  Identification::install_guard_of(identification_context(), key, preset, base);
}

void Devices::identify(std::string_view key) { identification_->identify(identification_context(), key); }
void Devices::stop_identify() { identification_->stop_identify(fleet_); }
void Devices::ask_password(std::string_view key, bool wrong) { identification_->ask(key, wrong); }
void Devices::unlock(std::string_view key, std::string password) {
  identification_->unlock(fleet_, key, std::move(password));
}
void Devices::answer_question(std::optional<std::string> password) {
  identification_->answer_question(fleet_, std::move(password));
}
Refusal Devices::write_project_name_on(std::string_view name, std::optional<std::string_view> only,
                                       std::span<const speaker_system::DspModel> models) {
  return Identification::write_project_name_on(identification_context(), name, only, models);
}

}  // namespace app::device
