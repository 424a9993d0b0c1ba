#include "app/measure/accept.hpp"

#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/numbers.hpp"

namespace app::measure {

namespace {

std::string offsets_debug(const Offsets& o) {
  const auto pair = [](const std::array<std::optional<double>, 2>& p) {
    return fmt::format("({}, {})", base::debug(p[0]), base::debug(p[1]));
  };
  return fmt::format("monitors {} subs {}", pair(o.monitors_db), pair(o.subs_db));
}

}  // namespace

void apply_drafts(std::span<const Draft> drafts, const speaker_system::System& system, device::Wanted& wanted) {
  const auto count = system.slots.size();
  std::vector<bool> taken(count, false);
  for (const auto& draft : drafts) {
    if (!draft.side) {
      wanted.set_eqs(std::nullopt, draft.eqs, count);
      return;
    }
    const auto side = *draft.side == Side::Left ? speaker_system::Side::Left : speaker_system::Side::Right;
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < count; ++i) {
      const auto s = system.slots[i].side();
      if (!taken[i] && (s == side || s == speaker_system::Side::Both)) {
        slots.push_back(i);
        taken[i] = true;
      }
    }
    if (!slots.empty()) wanted.set_eqs(slots, draft.eqs, count);
  }
}

void accept(AutoEq& auto_eq, const std::optional<Results>& raw, device::Devices& devices, device::Wanted& wanted) {
  if (auto_eq.drafts.empty()) return;
  const auto drafts = auto_eq.take_accepted();
  if (raw) {
    std::vector<DraftLevel> levels;
    for (const auto& d : drafts) levels.push_back({d.side, d.proposal.sub_level_change_db});
    const auto balance = auto_eq.accepted->balance;
    const auto written = levels_set(*raw, balance, levels);
    spdlog::info("measurement: proposal accepted, volume offsets {}", offsets_debug(written));
    const auto before = devices.preset_offsets();
    devices.set_volume_offsets(written);
    auto_eq.applied_balance = balance;
    auto_eq.accepted->offsets.emplace(before, written);

    const double base = largest(raw->offsets.subs_db).value_or(raw->sub_offset_db.value_or(0.0));
    for (const auto& l : levels) {
      const double note = base + l.sub_level_db;
      if (std::abs(note) > std::abs(auto_eq.sub_level_note)) auto_eq.sub_level_note = note;
    }
  }
  apply_drafts(drafts, *devices.system, wanted);
}

void undo_accept(AutoEq& auto_eq, device::Devices& devices) {
  if (!auto_eq.accepted || auto_eq.accepted->undone) return;
  if (auto_eq.accepted->offsets) devices.set_volume_offsets(auto_eq.accepted->offsets->first);
  auto_eq.unaccept();
}

void redo_accept(AutoEq& auto_eq, device::Devices& devices) {
  if (!auto_eq.accepted || !auto_eq.accepted->undone) return;
  auto_eq.reaccept();
  if (auto_eq.accepted->offsets) devices.set_volume_offsets(auto_eq.accepted->offsets->second);
}

}  // namespace app::measure
