// The words and choices of the automatic equaliser's block and proposal bar that need no window:
// whether one equaliser is computed per speaker, a side balance as a sentence, what the block
// says once a proposal was applied, and a band's bounds. The block and the bar draw with them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "products/speaker_system/speaker_system.hpp"

namespace app::measure_view {

// Changes in dB for the left and the right side.
using SidePair = std::optional<std::pair<double, double>>;

// "left speaker −1.5 dB, right sub −0.5 dB" (the first letter raised with `capitalise`); none
// when no change is to be made.
std::optional<std::string> balance_text(const SidePair& monitors_db, const SidePair& subs_db, bool capitalise);
// "Equaliser applied." or "Equaliser applied, sub −0.5 dB, left speaker −1.5 dB."
std::string applied_text(double sub_level_db, const SidePair& monitors_db, const SidePair& subs_db);
// A bound of the deviation band: "20 Hz", "2 kHz".
std::string band_bound(double hz);

// What the automatic-EQ block shows, read from the automatic equaliser's state by the caller.
struct BlockShown {
  bool busy = false;  // a computation runs or is about to start
  std::optional<std::string> failed;  // the last computation's message, in the current language
  bool proposed = false;
  bool accepted = false;
  // Accepted, and its writes on their way: the applied line keeps its room, unsaid until they end.
  bool sending = false;
  double sub_level_db = 0;  // remembered at the acceptance
  SidePair monitors_db, subs_db;  // the accepted side balance
  std::optional<std::string> not_kept;  // why the acceptance could not be saved, while it is not
  // Why the measurements the accepted proposal was computed from could not be saved: nothing on
  // disk marks them accepted.
  std::optional<std::string> measurements_not_kept;
  std::optional<std::string> refusal;  // why no computation may start, in the current language
  std::optional<std::size_t> target_step;  // the 1-based number of the Target step
  bool per_side = false;
  bool scroll = false;  // bring the block's main control into view
};
enum class BlockAsk { Nothing, Cancel, Start };
// The hover text of "Equalise automatically".
std::string start_hover(bool per_side, std::optional<std::size_t> target_step);
// Draws the block's state and its buttons, below `above` (the target's bass rows); what the user
// asked for.
BlockAsk auto_eq_block(const BlockShown& shown, const std::function<void()>& above = {});

// What the proposal bar shows of one proposal.
struct DraftShown {
  std::optional<std::string> side;  // the proposal's side, named; none for both sides
  double sub_change_db = 0;
  double measured_sub_offset_db = 0;
  std::pair<double, double> band_hz{20.0, 20'000.0};
  double rms_before_db = 0;
  double rms_after_db = 0;
  double step_shift_db = 0;
  std::optional<std::string> balance;  // capitalised, as `balance_text` gives it
  bool several = false;
  // The amplifiers are read and recognised: without them the acceptance would go nowhere.
  bool can_send = false;
  // Why the acceptance, which writes to the amplifiers, waits now, in the current language.
  std::optional<std::string> accept_wait;
  bool expert_or_admin = false;
  bool scroll = false;
  // A new computation is asked for and waits to start (a target's row changed while a
  // measurement is asked, say): the proposal is the one it replaces, and the bar shows the
  // computation with its "Cancel" instead of offering it.
  bool recomputing = false;
};
enum class DraftAsk { Nothing, Accept, Reject, Cancel };
// The proposal's title: "Automatic equalisation proposal", with its side when there are several.
std::string draft_title(const DraftShown& shown);
// The deviation's two paragraphs for the information icon.
std::string deviation_text(const DraftShown& shown);
// Draws the bar; what the user asked for.
DraftAsk draft_bar(const DraftShown& shown);

}  // namespace app::measure_view
