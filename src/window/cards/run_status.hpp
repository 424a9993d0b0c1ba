// The state of a measurement as the raw and final cards show it at their top: the progress of a
// run, the microphone position to use next, and the outcome of the last run with what to do
// next. The texts are worked out here; `run_status` (drawn in the window library) lays them out.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/measure/run.hpp"
#include "measure/error.hpp"
#include "window/cards/context.hpp"
#include "window/theme/tokens.hpp"

namespace app::measure_view {

// The step of a card: raw or final.
enum class CardStep { Raw, Final };

struct ProgressShown {
  std::string text;
  float fraction = 0;  // 0 to 1
};
// "Preparing…" before the first progress event, else "{speaker} — {sweeps|level}…" with the
// share of the run done.
ProgressShown progress_shown(const measurement::Progress& progress, std::span<const measurement::TargetInfo> targets,
                             std::size_t target_count);

// The microphone position the next raw recording is made at (0 to 4), counted on the fullest
// side of the run; none once every position is used.
std::optional<std::size_t> next_position(const measurement::Assistant& assistant);

struct Line {
  theme::Tone tone = theme::Tone::Neutral;
  std::string text;
  friend bool operator==(const Line&, const Line&) = default;
};
// The outcome of the last run, with the put-back sentence while the units are put back.
std::optional<Line> outcome_line(const measurement::Assistant& assistant, bool putting_back);
// The warning when the system processes the microphone or the output; none when it does not.
std::optional<std::string> processing_text(bool input, bool output);
// "{speaker}: measurement unusable, not kept ({error}). Measure it again."
std::string unusable_text(measurement::Side side, const measure::MeasureError& error);
// Why the step's kept measurements could not be read when the system became current, until new
// ones are kept.
std::optional<std::string> not_read_text(const measurement::Assistant& assistant, CardStep step);
// Which kept recordings of the step were left out, as they no longer analyse, and why; none when
// none was, and once the step is kept again.
std::optional<std::string> left_out_text(const measurement::Assistant& assistant, CardStep step);
// Which values of the step's kept measurements no amplifier takes and were ignored, as a system's
// record says its own; none once the step is kept again.
std::optional<std::string> ignored_text(const measurement::Assistant& assistant, CardStep step);
// Why the step's results shown could not be saved; none when they were, or are still being saved.
std::optional<std::string> not_kept_text(const measurement::Assistant& assistant, CardStep step);
// The units are being put back or their sound restored after a session.
bool putting_back(const Context& context);

// What the card shows of the workflow this pass: nothing, the waiting row, the progress of a run
// or the outcome of the last one (of this card's step).
enum class Shows { Nothing, OtherRun, Waiting, Running, Outcome };
Shows shows(const measurement::Assistant& assistant, CardStep step);

// Draws the status at the top of a card; true while a run exists (of either step): the card then
// draws nothing more.
bool run_status(Context& context, CardStep step);

}  // namespace app::measure_view
