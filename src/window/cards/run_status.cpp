/*
 * Turns the state of the measurement assistant into what a card shows at its top: a progress text
 * with its bar, the next microphone position, the outcome line and the warnings about kept
 * results. The functions only read the assistant and the context and keep nothing between calls,
 * so they can be asked again at each pass. An empty optional means that there is nothing to show.
 * The lists kept per step are indexed 0 for raw and 1 for final.
 */
#include "window/cards/run_status.hpp"
#include "window/cards/words.hpp"

#include <algorithm>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "text/i18n_format.hpp"
#include "window/cards/run_status_texts.hpp"

namespace app::measure_view {
namespace {

using namespace run_status_texts;

}  // namespace

ProgressShown progress_shown(const measurement::Progress& progress, std::span<const measurement::TargetInfo> targets,
                             std::size_t target_count) {
  // Stage 0 checks the probes: nothing the user follows yet.
  const bool sweeps = progress.phase == 2;
  if (progress.phase != 1 && !sweeps) return {std::string(PREPARING.text()), 0.0f};
  const std::size_t k = progress.target;
  // An index past the last target stands for the whole system, so the bounds check both picks the
  // name and keeps targets[k] in range.
  const std::string speaker =
      k < targets.size() ? std::string(measurement::speaker(targets[k].side).text()) : std::string(WHOLE.text());
  const float f = std::clamp(progress.fraction, 0.0f, 1.0f);
  const float g = sweeps ? 0.1f + 0.9f * f : 0.1f * f;
  // At least 1, as a count of zero would otherwise divide by zero below.
  const auto n = static_cast<float>(std::max<std::size_t>(target_count, 1));
  // The whole system is swept after the last target: the bar stays full rather than run past it.
  const float fraction = std::clamp((static_cast<float>(k) + g) / n, 0.0f, 1.0f);
  return {fmt::format("{} — {}…", speaker, (sweeps ? SWEEPS : LEVEL).text()), fraction};
}

// The count of recordings already made is also the zero-based index of the next position. With two
// on one side and three on the other it returns 3, the fullest side deciding. It reads the targets
// of the current run, so a run must exist when there are recordings to add to.
std::optional<std::size_t> next_position(const measurement::Assistant& assistant) {
  std::size_t m = 0;
  const auto& raw = assistant.raw();
  // Without earlier recordings, or when the run replaces them, the count stays 0 and the run
  // starts at the first position.
  if (raw && assistant.adds_to_raw() && !raw->recordings.empty()) {
    for (const auto& target : assistant.run()->targets) {
      const auto count = std::count_if(raw->recordings.begin(), raw->recordings.end(),
                                       [&](const auto& r) { return raw->side_of(*r) == target.side; });
      m = std::max(m, static_cast<std::size_t>(count));
    }
  }
  if (m >= measurement::Assistant::MAX_POSITIONS) return std::nullopt;
  return m;
}

std::optional<Line> outcome_line(const measurement::Assistant& assistant, bool back) {
  if (!assistant.outcome()) return std::nullopt;
  // A side chosen since, which the last run did not measure (one speaker at a time, the other one
  // picked): the outcome says nothing of it.
  const auto& chosen = assistant.sides();
  const auto& measured = assistant.run_sides();
  // Only a side that is chosen but was not measured hides the outcome; one measured and no longer
  // chosen does not.
  if ((chosen[0] && !measured[0]) || (chosen[1] && !measured[1])) {
    if (!back) return std::nullopt;
    // The put-back sentence follows the outcome after a space.
    auto put_back = std::string(PUT_BACK.text());
    // PUT_BACK starts with a space meant for joining, which would indent the sentence when it
    // stands alone.
    put_back.erase(0, put_back.find_first_not_of(' '));
    return Line{theme::Tone::Neutral, std::move(put_back)};
  }
  Line line = std::visit(
      [&](const auto& o) -> Line {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, measurement::Outcome::Done>) {
          return assistant.unusable().empty() ? Line{theme::Tone::Success, std::string(DONE.text())}
                                              : Line{theme::Tone::Warning, std::string(DONE_PARTLY.text())};
        } else if constexpr (std::is_same_v<O, measurement::Outcome::Stopped>) {
          return {theme::Tone::Warning, std::string(STOPPED.text())};
        } else if constexpr (std::is_same_v<O, measurement::Outcome::Lost>) {
          return {theme::Tone::Danger, std::string(LOST.text())};
        } else {
          // Takes the remaining kinds of outcome, which must carry an error; a new kind without
          // one will not compile until it gets its own branch.
          return {theme::Tone::Danger, o.error.text()};
        }
      },
      assistant.outcome()->value);
  if (back) line.text += PUT_BACK.text();
  return line;
}

std::optional<std::string> processing_text(bool input, bool output) {
  if (!input && !output) return std::nullopt;
  // Neither flag set has already returned, so the last choice means the output alone.
  const auto& where = input && output ? TO_BOTH : input ? TO_MIC : TO_OUTPUT;
  return i18n::format_current(PROCESSING, where.text());
}

std::string unusable_text(measurement::Side side, const measure::MeasureError& error) {
  return i18n::format_current(UNUSABLE, measurement::speaker(side).text(), error.text());
}

std::optional<std::string> not_read_text(const measurement::Assistant& assistant, CardStep step) {
  const auto& why = assistant.not_read()[step == CardStep::Final ? 1 : 0];
  if (!why) return std::nullopt;
  return i18n::format_current(NOT_READ, why->text());
}

std::optional<std::string> left_out_text(const measurement::Assistant& assistant, CardStep step) {
  const bool final_step = step == CardStep::Final;
  const auto& left_out = assistant.left_out()[final_step ? 1 : 0];
  if (left_out.empty()) return std::nullopt;
  std::vector<std::string_view> which;
  for (const auto& note : left_out) which.push_back(note.text());
  // LEFT_OUT says that the other positions stay, which holds only if the step still has a result;
  // otherwise NONE_LEFT asks for a new measurement.
  const bool others = final_step ? assistant.final().has_value() : assistant.raw().has_value();
  return i18n::format_current(others ? LEFT_OUT : NONE_LEFT, fmt::format("{}", fmt::join(which, "; ")));
}

std::optional<std::string> ignored_text(const measurement::Assistant& assistant, CardStep step) {
  const auto& ignored = assistant.ignored()[step == CardStep::Final ? 1 : 0];
  if (!ignored) return std::nullopt;
  return std::string(ignored->text());
}

std::optional<std::string> not_kept_text(const measurement::Assistant& assistant, CardStep step) {
  const bool final_step = step == CardStep::Final;
  const auto& why = assistant.not_kept()[final_step ? 1 : 0];
  // The sentence speaks of measurements that stay shown, so it is held back when the step has no
  // result.
  const bool shown = final_step ? assistant.final().has_value() : assistant.raw().has_value();
  if (!why || !shown) return std::nullopt;
  return i18n::format_current(NOT_KEPT, why->text());
}

bool putting_back(const Context& context) {
  // Relies on the order of the Session values: Ending and whatever is declared after it count as
  // putting back.
  return context.assistant.restore_pending() || context.amps.session() >= device::Session::Ending;
}

// The order of the tests sets the priority: a run hides everything else on both cards, a request
// waiting for this step hides its older outcome, and the outcome or refusal comes last.
Shows shows(const measurement::Assistant& assistant, CardStep step) {
  const bool final_step = step == CardStep::Final;
  if (assistant.run()) return assistant.is_final() == final_step ? Shows::Running : Shows::OtherRun;
  // The request holds the step as a flag, so a raw request is an engaged optional containing
  // false; testing only the value or only the presence would confuse the two.
  if (assistant.request() && *assistant.request() == final_step) return Shows::Waiting;
  if (assistant.is_final() == final_step && (assistant.refusal() || assistant.outcome())) return Shows::Outcome;
  return Shows::Nothing;
}

}  // namespace app::measure_view
