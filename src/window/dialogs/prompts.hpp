// The password question of a locked amplifier and the prompts at the end of a measurement:
// "measured" (another microphone position or go on), "accepted" (measure the result) and "final"
// (the bass check and the gaps to the target). Each is a modal of its own, drawn by the main
// window's frame every pass; the answers are decided here and drawn in prompts_ui.cpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "window/dialogs/context.hpp"

namespace app::dialogs {

// Whether one side at a time may be measured: the expert view or the administrator mode.
bool one_side_allowed(const Context& context);
// The one check every way of starting a run asks (`gate::start_refusal`), for a run asked as
// `asked` says: the hover of the button that starts it, which acts only without it; and the part
// the units and the set-up refuse (`Assistant::run_refusal`), said beside the button.
std::optional<i18n::Message> start_refusal(const Context& context, measurement::Asked asked);
std::optional<i18n::Message> run_refusal(const Context& context, measurement::Asked asked);

// The password question's answer, for the front question of the manager's queue: the question
// leaves the queue, a non-empty text goes to the unit, and the buffer is wiped either way.
struct PasswordAnswer {
  bool cancelled = false;
};
void answer_password(Context& context, PasswordAnswer answer);
// The serial number of the unit the question is for, trimmed; empty when it is gone.
std::string question_serial(const device::Devices& devices, const device::Question& question);

// The next microphone position after a raw measurement (0-based): the larger of the two sides'
// counts, none at five.
std::optional<std::size_t> next_position(const measurement::Results& raw);

// How the "measured" prompt was left.
enum class MeasuredAnswer : std::uint8_t { NextPosition, GoOn };
void answer_measured(Context& context, MeasuredAnswer answer);
// How the "accepted" and "final" prompts were left.
void answer_accepted(Context& context, bool measure_now);
enum class FinalAnswer : std::uint8_t { Close, SubsShareOneSignal, MeasureAgain };
void answer_final(Context& context, FinalAnswer answer);
// Whether the "accepted" and "final" prompts may show: no run and none requested.
bool prompts_may_show(const Context& context);

// The bass check's sentence after a final measurement, in the current language, and its case.
struct BassVerdict {
  enum class Kind : std::uint8_t { AsPredicted, Louder, Off };
  Kind kind = Kind::AsPredicted;
  std::string text;
};
BassVerdict bass_verdict(const measurement::BassCheck& check, bool subs_could_share);
// More than one subwoofer, not already marked as sharing one signal.
bool subs_could_share(const Context& context);
// The width of the "measured" prompt and the microphone window: the window's content width less
// 48 points, within 320 to 680.
float guide_width(float window_width);
// The widest the guide's picture may be drawn (600 points at most) so that the window holding it
// keeps its buttons on screen in a window `window_height` points high.
float guide_picture_width(float window_height);

}  // namespace app::dialogs
