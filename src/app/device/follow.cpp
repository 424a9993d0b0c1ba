// What the manager does for connected units without being asked: it reads a unit again when its
// active preset changes, lifts the mutes it finds at start, writes the start-up volume once a
// volume change has settled, and tells which presets are ready to receive writes.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/device.hpp"
#include "app/device/listening.hpp"
#include "base/escaped.hpp"

namespace app::device {

void Devices::follow_preset(std::string_view key, Wanted& wanted) {
  const auto* snap = snapshot(key);
  const auto it = fleet_.units.find(key);
  if (!snap || it == fleet_.units.end()) return;
  auto& unit = it->second;
  if (!unit.read || unit.preset == current_preset(snap->status)) return;
  unit.read = false;
  if (const auto* main = main_unit(); main && main->descriptor.path == key) {
    // The master plays another preset: its values count again, and writes meant for the old
    // preset are not sent.
    wanted.forget_choices();
    writes_.drop();
  }
  queue_reads(amplink::DeviceSnapshot(*snap));
}

std::vector<std::uint8_t> Devices::ready_presets(std::string_view key, const Base&) const {
  const auto it = fleet_.units.find(key);
  const auto slot = slot_of(key);
  if (it == fleet_.units.end() || !snapshot(key) || !slot || *slot >= system()->slots.size()) return {};
  const auto& unit = it->second;
  std::vector<std::uint8_t> ready;
  for (const auto p : system()->slots[*slot].presets) {
    bool holds = false;
    if (unit.preset == p) {
      holds = unit.read && unit.eq_block;
    } else if (const auto held = unit.others.find(p); held != unit.others.end()) {
      holds = held->second.eq_block.has_value();
    }
    if (holds) ready.push_back(p);
  }
  return ready;
}

std::array<bool, 3> Devices::presets_ready(const Base& base) const {
  std::array<bool, 3> ready{true, true, true};
  bool any = false;
  for (const auto& d : fleet_.link->state().devices) {
    const auto it = fleet_.units.find(d.descriptor.path);
    if (it == fleet_.units.end() || !it->second.recognised) continue;
    any = true;
    const auto presets = ready_presets(d.descriptor.path, base);
    for (std::uint8_t p = 1; p <= 3; ++p) {
      if (std::find(presets.begin(), presets.end(), p) == presets.end()) ready[p - 1] = false;
    }
  }
  if (!any) return {false, false, false};
  return ready;
}

void Devices::unmute_at_start() {
  for (const auto& d : fleet_.link->state().devices) {
    if (!d.writable()) continue;
    const auto& key = d.descriptor.path;
    const auto it = fleet_.units.find(key);
    if (it == fleet_.units.end()) continue;
    auto& unit = it->second;
    if (!unit.recognised || !unit.read || unit.journal || unit.restore) continue;
    if (unit.warning && unit.warning->kind != Warning::Kind::Reprogrammed) continue;
    const auto serial = amplink::trimmed_serial(d.identity.serial);
    const auto name = serial.empty() ? key : serial;
    if (listening_->unmuted(name)) continue;
    // Early firmware does not keep its mutes reliably across a restart: such a unit is always
    // cleared once.
    const bool marked = d.identity.model == ampwire::model::Model::Zev3_213 && d.identity.info.protocol.app < 5;
    std::array<bool, 3> found{};
    for (std::size_t i = 0; i < 3 && i < d.status.mute.channels.size(); ++i) found[i] = d.status.mute.channels[i];
    const bool muted = found[0] || found[1] || found[2] || d.status.mute.global;
    if (muted || marked) {
      spdlog::info("unit {}: its mutes lifted at the start (found [{}], global {})", base::escaped(name), fmt::join(found, ", "),
                   d.status.mute.global);
      unit.mutes_set = true;
      push(key, Job{Job::Kind::Mutes, 0}, amplink::Op::Mutes{{false, false, false}, false, false});
    }
    listening_->mark_unmuted(name);
  }
}

void Devices::follow_startup_volume(const VolumeEdit& edit) {
  using ampwire::status::ProtectedItem;
  for (const auto& d : fleet_.link->state().devices) {
    const auto& key = d.descriptor.path;
    double offset = 0;
    for (const auto& [k, db] : edit.offsets) {
      if (k == key) offset = db;
    }
    const double target = std::clamp(edit.volume_db + offset, -96.0, 18.0);
    const auto& st = d.status;
    const bool settable = !st.password_set || st.unlocked || st.protection_mask.allows(ProtectedItem::DeviceSettings);
    if (!d.writable() || !settable || !st.startup_volume_db) continue;
    if (std::abs(*st.startup_volume_db - target) <= 0.05) continue;
    spdlog::info("start-up volume of {}: {:.1f} dB", key, target);
    ampwire::settings::SettingsUpdate update;
    update.startup_volume_db = std::optional<double>(target);
    push(key, Job{Job::Kind::StartupVolume, 0},
         amplink::Op::Settings{std::make_shared<const ampwire::settings::SettingsUpdate>(std::move(update))});
  }
}

}  // namespace app::device
