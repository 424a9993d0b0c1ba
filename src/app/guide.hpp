// The step guide of the tools panel: it steadies the step shown as the next thing to do (a new
// step shows only once it has been proposed for 0.4 s, and a loading spell keeps the previous
// one for up to 10 s), and folds the step list, with hysteresis, when the tools column would not
// fit in the window. Time comes in as an argument. UI thread only.
#pragma once

#include <chrono>
#include <optional>

#include "app/measure/measure.hpp"

namespace app {

class Guide {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  using Step = measurement::Step;

  // The step to show, given the step proposed now (if any), whether the application is loading
  // (systems being recognised, units being read) and the current instant.
  std::optional<Step> steady(std::optional<Step> proposed, bool busy, Instant now);
  // Decides whether the step list is folded, given the height the tools column needs with the
  // list open and the height the window gives it (points). The fold state holds for at least
  // 1.5 s after each change.
  void measure(Instant now, float needed, float available);

  std::optional<Instant> busy_since;
  std::optional<Instant> quiet_since;
  std::optional<Instant> fold_changed_at;
  std::optional<Step> candidate;
  std::optional<Instant> candidate_since;
  bool folded = false;
  // Set by the tools panel once it has drawn itself.
  bool seen = false;
  // The step opened in the step list (set by the panel).
  std::optional<Step> open;
  // The step the panel last received from `steady` (set by the panel).
  std::optional<Step> reported;
  // Kept measurements were read in the loading spell under way (set and released by the panel).
  bool kept_read = false;
  // The panel was not clicked since the window opened: a step to do that comes meanwhile comes
  // from what the start reads (set on the panel's first pass, released by a click in it).
  bool untouched = false;
  // The step to open once the pointer has left the panel (set and released by the panel): the
  // step to do changed as the start read its units or kept measurements came in, which the user
  // did not do, and folding the other cards then would move what the pointer is about to click.
  std::optional<Step> open_later;
  // Kept measurements came in while the pointer rested on the panel (set and released by the
  // panel): what they add to the cards, the kept positions and the automatic equaliser, waits
  // until it leaves or clicks there, as the step they make the one to do waits; drawn at once,
  // it would push down what the pointer rests on.
  bool kept_parked = false;
  // A choice was made inside a card on this pass (a side to measure, a synchronisation): set by
  // the cards' actions, taken by the panel at the end of the pass.
  bool chose = false;
  // The user is at work in the card of that choice: a step to do that it brings neither folds it
  // nor opens another card, which would move what the pointer is about to click. Held until the
  // pointer leaves the panel, a click there that is no choice, or a measurement asked for (set
  // and released by the panel).
  bool choosing = false;
  // The card of a run that ended refused, which holds the refusal: it stays the open card, in
  // every mode, until the user chooses a step, something else is brought into view or the next
  // run starts (set by the application, released by the panel).
  std::optional<Step> held;
  // Absent while not folded; when folded, the step open at that moment, or an empty step when
  // none was.
  std::optional<std::optional<Step>> open_at_fold;
  // Absent until the first `steady`; then the steady step (which may be none).
  std::optional<std::optional<Step>> shown;
};

}  // namespace app
