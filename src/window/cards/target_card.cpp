/*
 * Switches the target between its three choices and tells which one is active; the variant's
 * current alternative is the only state.
 */
#include "window/cards/target_card.hpp"

namespace app::measure_view {

void choose(autoeq::Target& target, TargetKind kind) {
  switch (kind) {
    case TargetKind::Flat: target = autoeq::Flat{}; break;
    case TargetKind::Harman: target = autoeq::Harman{}; break;
    case TargetKind::House:
      // Leaving House discards its values: after Flat, a click on House starts from these three
      // numbers again.
      if (!std::holds_alternative<autoeq::House>(target)) target = autoeq::House{3.0, 150.0, -0.5};
      break;
  }
}

bool selected(const autoeq::Target& target, TargetKind kind) {
  switch (kind) {
    case TargetKind::Flat: return std::holds_alternative<autoeq::Flat>(target);
    case TargetKind::Harman: return std::holds_alternative<autoeq::Harman>(target);
    case TargetKind::House: return std::holds_alternative<autoeq::House>(target);
  }
  return false;
}

}  // namespace app::measure_view
