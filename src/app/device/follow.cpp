// What the manager does for connected units without being asked: it reads a unit again when its
// active preset changes, writes the start-up volume once a volume change has settled, and tells
// which presets are ready to receive writes.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/device/debounce.hpp"
#include "app/device/device.hpp"
#include "app/device/listening.hpp"
#include "app/device/placement.hpp"
#include "base/escaped.hpp"

namespace app::device {

// Acts only on a unit whose last read is complete and was made for another preset than the one its
// status now reports. Taking the read flag down makes the next calls return early, so one preset
// change queues one round of reads.
void Placement::follow_preset(const Context& c, std::string_view key, Wanted& wanted) {
  auto& fleet = c.fleet;
  const auto* snap = fleet.snapshot(key);
  const auto it = fleet.units.find(key);
  if (!snap || it == fleet.units.end()) return;
  auto& unit = it->second;
  if (!unit.read || unit.preset == current_preset(snap->status)) return;
  unit.read = false;
  if (const auto* main = fleet.main_unit(); main && main->descriptor.path == key) {
    // The master plays another preset: its values count again, and writes meant for the old
    // preset are not sent.
    wanted.forget_choices();
    c.debounced.drop();
  }
  // The reads get their own copy of the snapshot, so they do not lean on the fleet's entry while
  // jobs are pushed.
  c.queue_reads(amplink::DeviceSnapshot(*snap));
}

// Walks the presets of the unit's slot in their order. The result is empty when the unit is
// unknown, has no snapshot, or has no slot within the system.
std::vector<std::uint8_t> Placement::ready_presets(const Fleet& fleet, std::string_view key) const {
  const auto it = fleet.units.find(key);
  const auto slot = slot_of(fleet, key);
  if (it == fleet.units.end() || !fleet.snapshot(key) || !slot || *slot >= system_->slots.size()) return {};
  const auto& unit = it->second;
  std::vector<std::uint8_t> ready;
  for (const auto p : system_->slots[*slot].presets) {
    bool holds = false;
    if (unit.preset == p) {
      // The active preset needs a finished read as well as its equaliser block; another preset
      // counts as soon as its block is held.
      holds = unit.read && unit.eq_block;
    } else if (const auto held = unit.others.find(p); held != unit.others.end()) {
      holds = held->second.eq_block.has_value();
    }
    if (holds) ready.push_back(p);
  }
  return ready;
}

// A preset stays ready only if every recognised unit is ready for it: with one unit ready for 1
// and 2 and another for 1 and 3, the result is {true, false, false}.
std::array<bool, 3> Placement::presets_ready(const Fleet& fleet) const {
  std::array<bool, 3> ready{true, true, true};
  bool any = false;
  for (const auto& d : fleet.link->state().devices) {
    const auto it = fleet.units.find(d.descriptor.path);
    if (it == fleet.units.end() || !it->second.recognised) continue;
    any = true;
    const auto presets = ready_presets(fleet, d.descriptor.path);
    for (std::uint8_t p = 1; p <= 3; ++p) {
      if (std::find(presets.begin(), presets.end(), p) == presets.end()) ready[p - 1] = false;
    }
  }
  // Without a recognised unit the loop has cleared nothing, and the initial values would report
  // all three presets as ready.
  if (!any) return {false, false, false};
  return ready;
}

void Devices::follow_startup_volume(const VolumeEdit& edit) {
  using ampwire::status::ProtectedItem;
  for (const auto& d : fleet_.link->state().devices) {
    const auto& key = d.descriptor.path;
    double offset = 0;
    for (const auto& [k, db] : edit.offsets) {
      // A unit without an entry keeps an offset of 0; if a key came twice, the last entry would
      // count.
      if (k == key) offset = db;
    }
    // The limits apply to the sum: a volume of 10 dB with an offset of 12 dB gives 22, written as
    // 18.
    const double target = std::clamp(edit.volume_db + offset, -96.0, 18.0);
    const auto& st = d.status;
    // A unit with a password that is still locked can be written only if its protection mask
    // leaves the device settings open.
    const bool settable = !st.password_set || st.unlocked || st.protection_mask.allows(ProtectedItem::DeviceSettings);
    if (!d.writable() || !settable || !st.startup_volume_db) continue;
    // Differences up to 0.05 dB count as equal: a stored -20.03 against a target of -20 queues no
    // write.
    if (std::abs(*st.startup_volume_db - target) <= 0.05) continue;
    spdlog::info("start-up volume of {}: {:.1f} dB", base::escaped(key), target);
    ampwire::settings::SettingsUpdate update;
    update.startup_volume_db = std::optional<double>(target);
    push(key, Job{Job::Kind::StartupVolume, 0},
         amplink::Op::Settings{std::make_shared<const ampwire::settings::SettingsUpdate>(std::move(update))});
  }
}

}  // namespace app::device
