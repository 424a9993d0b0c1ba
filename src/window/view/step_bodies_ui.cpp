// The step cards' bodies, each drawn by its own card module.
#include "window/view/step_bodies.hpp"

#include "window/cards/measure_cards.hpp"
#include "window/cards/setup_card.hpp"
#include "window/cards/sub_card.hpp"
#include "window/cards/target_card.hpp"

namespace app::view {
namespace {

// The card edits a copy of the target, which the application takes when it changed.
void target_choice(measure_view::Context& cards) {
  auto chosen = cards.settings.eq_target;
  measure_view::target_card(chosen);
  if (chosen == cards.settings.eq_target) return;
  auto changed = cards.settings;
  changed.eq_target = std::move(chosen);
  cards.actions.change_settings(std::move(changed));
}

}  // namespace

void step_body(measurement::Step step, measure_view::Context& cards, TargetParts target, SubParts sub) {
  switch (step) {
    case measurement::Step::Connection: measure_view::setup_card(cards); break;
    case measurement::Step::Raw: measure_view::raw_card(cards); break;
    case measurement::Step::Target:
      target_choice(cards);
      // The bass rows need the product's rules, which only a placed system gives.
      if (target.system && target.auto_eq) {
        measure_view::target_bass(cards.settings, *target.system, *target.auto_eq,
                                  cards.gate.why(gate::Work::Recompute));
      }
      break;
    case measurement::Step::Sub:
      if (sub.shown && sub.actions) measure_view::sub_card(*sub.shown, *sub.actions);
      break;
    case measurement::Step::Final: measure_view::final_card(cards); break;
    case measurement::Step::Identify:
    case measurement::Step::Equaliser: break;
  }
}

}  // namespace app::view
