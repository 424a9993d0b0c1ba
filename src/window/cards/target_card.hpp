// The target card ("measure-target"): the target curve the automatic equaliser computes towards
// when the system brings no rules of its own: flat, a house curve with its bass and treble
// slope, or the Harman-style curve. The tools panel draws it while the system has no allotment.
#pragma once

#include "autoeq/autoeq.hpp"

namespace app::measure_view {

enum class TargetKind { Flat, House, Harman };

// A click on a choice: House keeps its values when it is already chosen and starts from its
// defaults otherwise.
void choose(autoeq::Target& target, TargetKind kind);
// Whether the choice shows as selected (none for a target built from a system's rules).
bool selected(const autoeq::Target& target, TargetKind kind);

// The card's body and its row of choices, changing the target in place.
void target_card(autoeq::Target& target);
void target_choice(autoeq::Target& target);

}  // namespace app::measure_view
