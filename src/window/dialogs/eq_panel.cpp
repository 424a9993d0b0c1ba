/*
 * Works out, from the device and wanted state alone, what the equaliser views must know before
 * they draw: whether editing is allowed, which proposal to show and what to compare it with.
 * Nothing here draws or sends. The one function that changes anything is all_gains_to_zero, and it
 * changes the Wanted it is given, so the caller can pass a copy.
 */
#include "window/dialogs/eq_panel.hpp"

#include "app/device/debounce.hpp"

namespace app::view {

const amplink::DeviceSnapshot* first_unit(const device::Devices& devices) { return devices.main_unit(); }

bool can_send(const device::Devices& devices) {
  const auto* unit = first_unit(devices);
  if (!unit) return false;
  const auto it = devices.units().find(unit->descriptor.path);
  // A unit can be listed without an entry in units(), so a missing entry counts as not ready and
  // is not dereferenced.
  return it != devices.units().end() && it->second.read && it->second.recognised;
}

bool mixed_sides_lock(const device::Wanted& wanted, bool both_sides, const std::optional<measurement::Results>& raw) {
  if (wanted.links()[device::EQUALISER] != device::Link::PerUnit || !both_sides || !raw) return false;
  bool left = false, right = false;
  for (const auto& recording : raw->recordings) {
    if (!recording) continue;
    const auto side = raw->side_of(*recording);
    left |= side == measurement::Side::Left;
    right |= side == measurement::Side::Right;
  }
  return left && right;
}

std::optional<speaker_system::Side> shown_side(const device::Wanted& wanted) {
  const auto& slots = wanted.system()->slots;
  if (wanted.shown() >= slots.size()) return std::nullopt;
  const auto side = slots[wanted.shown()].side();
  if (side == speaker_system::Side::Both) return std::nullopt;
  return side;
}

std::size_t proposal_to_show(std::span<const std::optional<measurement::Side>> sides,
                             std::optional<speaker_system::Side> shown) {
  const auto as_measured = [](speaker_system::Side side) {
    return side == speaker_system::Side::Left ? measurement::Side::Left : measurement::Side::Right;
  };
  for (std::size_t i = 0; i < sides.size(); ++i) {
    // With sides Left, Right and the right speaker shown, this returns 1. With no side shown, only
    // a both-sides proposal matches. An empty list also ends in 0, so callers check for that
    // first.
    if (!sides[i] || (shown && *sides[i] == as_measured(*shown))) return i;
  }
  return 0;
}

std::vector<eqmodel::EqModel> reference_eqs(const device::Wanted& wanted, bool eq_on) {
  if (eq_on) return wanted.eqs();
  return std::vector<eqmodel::EqModel>(wanted.eqs().size(), eqmodel::EqModel::hfd_default());
}

bool eq_write_on_its_way(const device::Devices& devices) {
  return devices.queue().pending(device::Job{device::Job::Kind::Eq, 0}) || devices.debounced().eq_at().has_value();
}

void all_gains_to_zero(device::Wanted& wanted) {
  // Read before the edit, because the loop zeroes the gain of the shelf band too.
  const auto shelf = wanted.bass_shelf_db();
  auto eqs = wanted.eqs();
  for (auto& eq : eqs) {
    for (auto& band : eq.bands) band.gain_db = 0.0;
  }
  wanted.edit_eqs(std::move(eqs));
  if (shelf) wanted.set_bass_shelf_at(*shelf, wanted.bass_shelf_hz());
}

}  // namespace app::view
