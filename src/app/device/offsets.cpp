// Levels and preset volume offsets: what the units hold per side for the heads and the
// subwoofers, the subwoofers' level knobs, the unit that volume changes are measured from, and the
// writes that bring the units to a table of offsets, move the subwoofers or reset every offset.
#include <algorithm>
#include <cmath>

#include "app/device/device.hpp"
#include "app/device/listening.hpp"
#include "app/device/places.hpp"

namespace app::device {
namespace {

using speaker_system::Side;

constexpr double OFFSET_LIMIT_DB = 12.0;
// Half of the 0.01 dB step that offset_of rounds to, so a held 1.004 already counts as 1.00 and
// isn't written again.
constexpr double OFFSET_THRESHOLD_DB = 0.005;

// A null product counts as no subwoofer, so a caller that needs a known product has to test for it
// separately, as preset_offsets does.
bool is_sub(const product::ProductRef& product) { return product && product->role == product::Role::Sub; }

// To 0.01 dB, halves away from zero, within ±12 dB.
double offset_of(double db) { return std::clamp(std::round(db * 100.0) / 100.0, -OFFSET_LIMIT_DB, OFFSET_LIMIT_DB); }

bool differs(double a, double b) { return std::fabs(a - b) > OFFSET_THRESHOLD_DB; }

// The side indexes (0 left, 1 right) a place counts for.
std::vector<std::size_t> side_indexes(const speaker_system::Slot& slot) {
  switch (slot.side()) {
    case Side::Left: return {0};
    case Side::Right: return {1};
    // A place on both sides leaves the switch and gets both indexes, so its value enters the left
    // and the right entry.
    case Side::Both: break;
  }
  return {0, 1};
}

}  // namespace

// Presets are numbered from 1, hence the "- 1u" wherever they index an array. A unit whose presets
// are of kind Modes gets only its current preset written, even when all_presets is set.
std::vector<std::uint8_t> Listening::offset_presets(const Context& context, const amplink::DeviceSnapshot& snapshot) {
  const auto& units = context.fleet.units;
  const auto unit = units.find(snapshot.descriptor.path);
  const bool own_kinds = unit != units.end() && unit->second.product &&
                         unit->second.product->presets.kind == product::Presets::Kind::Modes;
  if (!context.all_presets || own_kinds) return {current_preset(snapshot.status)};
  return {1, 2, 3};
}

Offsets Listening::preset_offsets(const Fleet& fleet, const Places& places) {
  Offsets out;
  for (const auto& d : fleet.link->state().devices) {
    const auto unit = fleet.units.find(d.descriptor.path);
    const auto* slot = places.slot(d.descriptor.path);
    if (unit == fleet.units.end() || !unit->second.product || !slot) continue;
    const double value = d.status.volume_offsets_db[current_preset(d.status) - 1u];
    auto& table = is_sub(unit->second.product) ? out.subs_db : out.monitors_db;
    // Units sharing a side and role are reduced to the loudest: left subwoofers at -3 and -1 dB
    // give -1. An entry with no unit stays empty, which is different from 0 dB.
    for (auto side : side_indexes(*slot)) table[side] = table[side] ? std::max(*table[side], value) : value;
  }
  return out;
}

// Needs no place, unlike preset_offsets, so a subwoofer not yet placed counts too. The stored
// offline value is used only when no connected unit is a subwoofer.
std::optional<double> Listening::subs_volume_offset_db(const Fleet& fleet, bool offline) const {
  std::optional<double> out;
  const auto& devices = fleet.link->state().devices;
  for (const auto& d : devices) {
    const auto unit = fleet.units.find(d.descriptor.path);
    if (unit == fleet.units.end() || !is_sub(unit->second.product)) continue;
    const double value = d.status.volume_offsets_db[current_preset(d.status) - 1u];
    out = out ? std::max(*out, value) : value;
  }
  if (out) return out;
  if (offline) return offline_sub_offset_db_;
  return std::nullopt;
}

std::vector<std::pair<Side, double>> Listening::subs_knob_db(const Fleet& fleet, const Places& places) {
  std::vector<std::pair<Side, double>> out;
  for (const auto& d : fleet.link->state().devices) {
    const auto unit = fleet.units.find(d.descriptor.path);
    const auto* slot = places.slot(d.descriptor.path);
    if (unit == fleet.units.end() || !is_sub(unit->second.product) || !slot || !d.status.subin_level_db) continue;
    out.emplace_back(slot->side(), *d.status.subin_level_db);
  }
  return out;
}

// Takes the first unit that is neither a slave nor placed as a subwoofer; a unit without a place
// qualifies. The pointer leads into the link's device list and owns nothing.
const amplink::DeviceSnapshot* Listening::volume_reference(const Fleet& fleet, const Places& places) {
  const auto& devices = fleet.link->state().devices;
  if (devices.empty()) return nullptr;
  for (const auto& d : devices) {
    const auto* slot = places.slot(d.descriptor.path);
    if (!Fleet::is_slave(d) && !(slot && is_sub(slot->product))) return &d;
  }
  return fleet.main_unit();
}

void Listening::queue_offsets(const Context& context, const OffsetTarget& target) {
  const auto places = context.places();
  for (const auto& d : context.fleet.link->state().devices) {
    const auto* slot = places.slot(d.descriptor.path);
    if (!slot || !slot->product || !d.writable()) continue;
    for (auto p : offset_presets(context, d)) {
      const auto wanted = target(d, *slot, p);
      if (!wanted) continue;
      const double next = offset_of(*wanted);
      // Compares the rounded and limited value with the held one, so a target beyond the limit
      // queues nothing once the unit sits at 12 dB.
      if (differs(next, d.status.volume_offsets_db[p - 1u])) {
        context.fleet.push(d.descriptor.path, Job{Job::Kind::Level, 0}, amplink::Op::VolumeOffset{next, p});
      }
    }
  }
}

void Listening::set_volume_offsets(const Context& context, const Offsets& offsets) {
  if (!context.accept_change()) return;
  queue_offsets(context, [&](const amplink::DeviceSnapshot& d, const speaker_system::Slot& slot,
                             std::uint8_t p) -> std::optional<double> {
    const auto& table = is_sub(slot.product) ? offsets.subs_db : offsets.monitors_db;
    std::optional<double> target;
    switch (slot.side()) {
      case Side::Left: target = table[0]; break;
      case Side::Right: target = table[1]; break;
      case Side::Both:
        // A place on both sides takes the one value both sides agree on.
        if (table[0] && table[1] && differs(*table[0], *table[1])) return std::nullopt;
        // With one side empty the other side's value is taken, and with both empty the unit is
        // left alone.
        target = table[0] ? table[0] : table[1];
        break;
    }
    if (!target) return std::nullopt;
    const auto& held = d.status.volume_offsets_db;
    // Moves each preset by the same amount, which keeps the distances between them. With 0, -2 and
    // 1 held, preset 1 current and a target of 3, the results are 3, 1 and 4, before the limit.
    return held[p - 1u] + *target - held[current_preset(d.status) - 1u];
  });
}

void Listening::shift_sub_levels(const Context& context, const std::optional<std::vector<Side>>& only, double change_db) {
  if (change_db == 0.0 || !context.accept_change()) return;
  queue_offsets(context, [&](const amplink::DeviceSnapshot& d, const speaker_system::Slot& slot,
                             std::uint8_t p) -> std::optional<double> {
    if (!is_sub(slot.product)) return std::nullopt;
    // Sides must match exactly: a subwoofer on both sides moves only if the list contains Both,
    // not for Left or Right. No list at all means every subwoofer.
    if (only && std::find(only->begin(), only->end(), slot.side()) == only->end()) return std::nullopt;
    return d.status.volume_offsets_db[p - 1u] + change_db;
  });
}

// Goes through queue_offsets like the other writes, so only placed, writable units are reset, and
// the other presets only where offset_presets includes them.
void Listening::reset_levels(const Context& context) {
  if (!context.accept_change()) return;
  queue_offsets(context, [](const amplink::DeviceSnapshot&, const speaker_system::Slot&, std::uint8_t) { return 0.0; });
}

}  // namespace app::device
