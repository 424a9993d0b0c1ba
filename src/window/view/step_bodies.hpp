// The bodies of the measurement step cards in the tools panel's slots: which card draws which
// step, over the cards' context. The application's window adapter and the window tests call
// `step_body` from `Actions::card_body`. Window library only.
#pragma once

#include "app/measure/measure.hpp"
#include "autoeq/autoeq.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "window/cards/context.hpp"
#include "window/cards/sub_card.hpp"
#include "window/cards/target_bass.hpp"

namespace app::view {

// What the Target card edits beside the cards' context: the target and the system whose product
// rules give the target's bass.
struct TargetParts {
  const speaker_system::System* system = nullptr;
  measure_view::AutoEqActions* auto_eq = nullptr;
};

// What the subwoofer card shows and whom it asks.
struct SubParts {
  const measure_view::SubShown* shown = nullptr;
  measure_view::SubActions* actions = nullptr;
};

// Draws the body of the Connection, Raw measurement, Target, Sub or Final measurement card;
// nothing for the other steps, whose cards other modules draw.
void step_body(measurement::Step step, measure_view::Context& cards, TargetParts target, SubParts sub = {});

}  // namespace app::view
