// Step cards: the framed, foldable boxes of the tools panel, one per workflow step (connection,
// raw measurement, target, final measurement, placement) plus the EQ tools and sub cards. A card
// remembers per id whether it is open, folds with an animation, can be opened, closed or locked
// by its caller, and reports the step the user opened and the height folded away this frame, so
// that the tools panel can reveal the one and keep its scroll position still despite the other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "window/theme/theme.hpp"

namespace app::theme {

// What the caller says of a card this frame.
struct StepHeader {
  // Shown after the title while the card is folded.
  std::optional<std::string> summary = std::nullopt;
  // Why the step cannot be used yet: hover text of the header; title, arrow and badge muted;
  // body shown disabled.
  std::optional<std::string> locked = std::nullopt;
  // The number in the step badge, reported by `take_opened_step`.
  unsigned number = 0;
  // An open state imposed on the card (the card's `forced` argument wins over it).
  std::optional<bool> force_open = std::nullopt;
  // The step in progress: filled badge and a 2.5-point accent outline.
  bool current = false;
  // Opens the card and scrolls it into view.
  bool reveal = false;
  // Absent for a card that is not a numbered step: no badge, summary or lock, `force_open`
  // ignored, no height records. True resets the card to its default open state every frame.
  std::optional<bool> numbered = std::nullopt;
};

// A card of id `id` (within the current id stack). `forced`, when present, imposes the open
// state. `body` draws the card's body; it is called only while the card is open or opening, with
// the toolkit disabled when the card is locked. True when the body was shown this frame.
bool step_card_forced(const StepHeader& header, std::string_view title, std::string_view id,
                      bool default_open, std::optional<bool> forced, FnRef<void()> body);
// The same card, open by default and never forced, with `extra` drawn right to left at the right
// end of the header while the card is open (the row of blocks in force is right to left).
bool step_card_with(const StepHeader& header, std::string_view title, std::string_view id,
                    FnRef<void()> extra, FnRef<void()> body);
// The header and foldable body shared by both, without the card's frame.
bool fold_with(const StepHeader& header, std::string_view title, ImGuiID card_id, bool default_open,
               std::optional<bool> forced, const FnRef<void()>* extra, FnRef<void()> body);

// Called right after a card: whether it stands where `reveal` takes a card, wholly inside the
// visible part of its window or, when taller than that part, with its top in view. A reveal moves
// the window on the next frame, and input that reaches the window first (the wheel) replaces it.
bool card_in_view();

// Removes and returns the sum, over the cards drawn since the last call, of the height folded
// away. The tools panel takes it once per frame, after the cards.
std::optional<float> take_folded_height();
// Removes and returns the number of the step the user has just opened.
std::optional<unsigned> take_opened_step();

// The per-id memory keys of the cards.
inline constexpr std::string_view OPEN_HEIGHT_KEY = "open-height";
inline constexpr std::string_view FOLDED_HEIGHT_KEY = "steps-folded-height";
inline constexpr std::string_view OPENED_STEP_KEY = "step-opened";
// Set by a prompt that sends the user to the step bar: the tools panel brings the bar into view.
inline constexpr std::string_view REVEAL_STEP_BAR_KEY = "step-bar-reveal";
// The height a default-open card is assumed to have before it has been seen open, in points.
inline constexpr float UNKNOWN_OPEN_HEIGHT = 140.0f;

}  // namespace app::theme
