/*
 * Computes panel sizes and the guide's need for another pass from the arguments alone, keeping no
 * state between calls.
 */
#include "window/view/frame.hpp"

#include <algorithm>
#include <cmath>

namespace app::view {

float panel_size(float stored, float lo, float hi) {
  // Infinities also take the lower bound, and a NaN would pass through the clamp unchanged.
  if (!std::isfinite(stored)) return lo;
  return std::clamp(stored, lo, hi);
}

float equaliser_height(float room, float stored, float graphs_least, float least, float gap) {
  const float most = std::max(room - gap, 0.0f);
  const float wanted = std::min(stored, room - gap - std::max(graphs_least, 0.0f));
  // With room 600, gap 6, graphs needing 450 and least 200, wanted is 144 and becomes 200; in a
  // room of 150 the cap gives 144.
  return std::clamp(std::max(wanted, least), 0.0f, most);
}

bool guide_repaint(const Guide& guide, std::chrono::steady_clock::time_point now) {
  using namespace std::chrono_literals;
  const bool settling = guide.candidate_since && guide.shown && *guide.shown != guide.candidate &&
                        now - *guide.candidate_since < 400ms;
  const bool folding = guide.fold_changed_at && now - *guide.fold_changed_at < 1500ms;
  return settling || folding;
}

}  // namespace app::view
