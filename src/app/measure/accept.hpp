// What the proposal bar's "Accept" and the application's undo and redo of an acceptance share:
// the per-side volume offsets written to the units and the drafts' equalisers made the wanted ones
// of each side's places; undoing puts the offsets before it back, redoing writes them again. What
// stays the application's: handing the drafts over, keeping the acceptance time with the kept
// measurements, announcing the equaliser change (which arms the write), the listener's bass shelf
// and the step of its undo history.
#pragma once

#include <span>

#include "app/device/device.hpp"
#include "app/measure/auto_eq.hpp"
#include "app/measure/results.hpp"

namespace app::measurement {

// The volume offsets of an acceptance: the drafts' sub levels and the side balance written to the
// units, what they held before kept for undo, and the sub level the block reports afterwards.
void set_levels(AutoEq& auto_eq, const Results& raw, std::span<const Draft> drafts, device::Devices& devices);

// Each draft's equalisers become the wanted ones: with an equaliser per unit, a draft of one side
// goes to the places whose outputs are all on that side; otherwise to every place.
void apply_drafts(std::span<const Draft> drafts, const speaker_system::System& system, bool per_unit,
                  device::Wanted& wanted);

// The acceptance undone: the units' offsets from before it, the drafts back for retouching.
void undo_accept(AutoEq& auto_eq, device::Devices& devices);
// The undone acceptance made again, with the offsets it wrote.
void redo_accept(AutoEq& auto_eq, device::Devices& devices);

}  // namespace app::measurement
