#include "app/measure/accept.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/numbers.hpp"

namespace app::measurement {

namespace {

// "Offsets { monitors_db: [Some(-0.5), None], subs_db: [None, None] }", as the balance renders.
std::string offsets_debug(const Offsets& o) {
  const auto pair = [](const std::array<std::optional<double>, 2>& p) {
    return fmt::format("[{}, {}]", base::debug(p[0]), base::debug(p[1]));
  };
  return fmt::format("Offsets {{ monitors_db: {}, subs_db: {} }}", pair(o.monitors_db), pair(o.subs_db));
}

}  // namespace

void apply_drafts(std::span<const Draft> drafts, const speaker_system::System& system, bool per_unit,
                  device::Wanted& wanted) {
  const auto count = system.slots.size();
  for (const auto& draft : drafts) {
    if (!draft.side || !per_unit) {
      wanted.set_eqs(std::nullopt, draft.eqs, count);
      continue;
    }
    const auto side = *draft.side == Side::Left ? speaker_system::Side::Left : speaker_system::Side::Right;
    std::vector<std::size_t> slots;
    for (std::size_t i = 0; i < count; ++i) {
      // A place without outputs reads as feeding both sides: it belongs to neither draft.
      if (!system.slots[i].outputs.empty() && system.slots[i].side() == side) slots.push_back(i);
    }
    wanted.set_eqs(slots, draft.eqs, count);
  }
}

void set_levels(AutoEq& auto_eq, const Results& raw, std::span<const Draft> drafts, device::Devices& devices) {
  std::vector<DraftLevel> levels;
  for (const auto& d : drafts) levels.push_back({d.side, d.proposal.sub_level_change_db});
  const auto balance = auto_eq.balance();
  const auto written = levels_set(raw, balance, levels);

  // The level the block reports: the proposal's that moves the sub furthest from 0 dB.
  const double measured = largest(raw.offsets.subs_db).value_or(raw.sub_offset_db.value_or(0.0));
  double sub_level_note = 0.0;
  // While this edition leaves the sub's settings alone, the applied line names the sub's level
  // only when the acceptance writes a new one.
  const bool sub_written = std::ranges::any_of(levels, [](const DraftLevel& l) { return l.sub_level_db != 0; });
  for (const auto& l : levels) {
    if (devices.eq_only() && !sub_written) break;
    const double level = measured + l.sub_level_db;
    if (std::abs(level) > std::abs(sub_level_note)) sub_level_note = level;
  }

  spdlog::info("automatic EQ: levels set {}, balance {}", offsets_debug(written), balance.debug());
  const auto before = devices.preset_offsets();
  devices.set_volume_offsets(written);
  auto_eq.keep_levels(sub_level_note, before, written);
}

void undo_accept(AutoEq& auto_eq, device::Devices& devices) {
  const auto& accepted = auto_eq.accepted();
  if (!accepted || accepted->undone) return;
  if (accepted->offsets) devices.set_volume_offsets(accepted->offsets->first);
  auto_eq.unaccept();
}

void redo_accept(AutoEq& auto_eq, device::Devices& devices) {
  const auto& accepted = auto_eq.accepted();
  if (!accepted || !accepted->undone) return;
  auto_eq.reaccept();
  if (accepted->offsets) devices.set_volume_offsets(accepted->offsets->second);
}

}  // namespace app::measurement
