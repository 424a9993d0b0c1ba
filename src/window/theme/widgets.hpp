// The widgets the toolkit lacks: `DragCustom`, a number field that is dragged to change its value
// or clicked to type one, with the program's own formatting and parsing (decimal comma, units),
// `slider`, a level slider that never jumps, `toggle_ui`, an animated on/off switch in the
// theme's colours, and the spinner, progress bar and hover text of work under way. Used by the
// listening controls, the steppers, the equaliser editor, the amplifier settings rows and the
// update notices.
//
// Most of these values end up in power amplifiers: a level control applies a typed value once,
// when it is confirmed, and a stray click never makes a level leap.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "text/i18n.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::widgets {

using theme::Response;

// The decimals a formatter may use: exactly `min` when both are equal.
struct Decimals {
  unsigned min = 0;
  unsigned max = 6;
};

// A builder over a value owned by the caller; each setter consumes it and hands it back, and
// `ui` draws it:
//   DragCustom(gain).suffix(" dB").decimals(1).range(-15, 6).speed(0.1).ui("gain");
class DragCustom {
 public:
  using Parser = std::function<std::optional<double>(std::string_view)>;
  using Formatter = std::function<std::string(double, Decimals)>;

  explicit DragCustom(double& value) : value_(&value) {}

  DragCustom decimals(unsigned n) && { decimals_ = n; return std::move(*this); }
  DragCustom suffix(std::string_view text) && { suffix_ = std::string(text); return std::move(*this); }
  DragCustom range(double lo, double hi) && { range_ = {lo, hi}; return std::move(*this); }
  DragCustom speed(double per_point) && { speed_ = per_point; return std::move(*this); }
  DragCustom parser(Parser p) && { parser_ = std::move(p); return std::move(*this); }
  DragCustom custom_formatter(Formatter f) && { formatter_ = std::move(f); return std::move(*this); }
  DragCustom clamp_existing_to_range(bool on) && { clamp_existing_ = on; return std::move(*this); }
  DragCustom update_while_editing(bool on) && { update_while_editing_ = on; return std::move(*this); }

  // Draws the field under `id` (within the current id stack). Dragging changes the value by the
  // speed per point of pointer travel, within the range; a click without drag makes it a text
  // field holding the formatted value, all selected. Enter or leaving the field commits the
  // text through the parser (a refused text changes nothing; a value is limited to the range)
  // and gives the field back its drag area; Escape drops the text and leaves, from the next
  // frame on, the value the field held when that frame began. A half-typed text ("-4" on the
  // way to "-41") never reaches the value unless `update_while_editing` asks for it.
  // "changed" is set on the frames the value changes.
  Response ui(std::string_view id) &&;

  // The shown text of a value: the formatter's (or plain fixed decimals) and the suffix.
  std::string text_of(double value) const;

 private:
  std::optional<double> parse(std::string_view text) const;
  double limited(double v) const;

  double* value_;
  std::optional<unsigned> decimals_;
  std::string suffix_;
  std::optional<std::pair<double, double>> range_;
  double speed_ = 1.0;
  Parser parser_;
  Formatter formatter_;
  bool clamp_existing_ = true;
  // Off: a field drives amplifiers, and every keystroke of a value on its way would be written.
  bool update_while_editing_ = false;
};

// The values a slider covers and how it moves through them.
struct Track {
  double min = 0;
  double max = 1;
  // The most one press on the track, away from the thumb, moves the value towards the pointer:
  // a big change is made by dragging the thumb or typing, never by one stray click.
  double page = 1;
  // Values chosen with the slider are multiples of it; 0 for any value.
  double grid = 0;
};

// A horizontal slider over `value` under `id`, as wide as the next item width and one control
// high, its value not shown. The thumb dragged moves the value with the pointer from where it
// was taken, within the track; a press on the track beside it moves the value by at most one
// page towards the pointer, and a drag that began there moves nothing more. A value outside the
// track is shown at its end and left as it is until the slider is used; a drag does not pull it
// across the track's end it lies beyond. "changed" is set on the frames the value changes.
Response slider(std::string_view id, double& value, const Track& track);

// An on/off switch under `id`, round(1.8·h) × h for the control height h, its knob sliding with
// the state; a click flips `on` and sets "changed" on that frame.
Response toggle_ui(std::string_view id, bool& on);

// A turning arc one text line high in the accent colour, for work whose end is unknown; it asks
// for no repaint itself (the window passes at least ten times a second).
Response spinner();

// A bar `width` wide and one control high: the track filled to `fraction` (0 to 1) in the accent,
// or, without a fraction, a short segment sweeping along the empty track. With `animate`, a
// lighter sheen runs along the filled part, telling that the work goes on between two steps of
// the fraction. `text`, when not empty, is drawn centred on the bar.
Response progress_bar(std::optional<float> fraction, float width, std::string_view text = {}, bool animate = false);

// A radio button whose label wraps at the right edge of the content region rather than run past
// it (a long choice in German or French in the narrow tools panel); the circle and the label
// both take the click. Noted for the view tests as one "radio" item under its label. True on the
// frame it is clicked.
bool wrapped_radio(std::string_view label, bool active);

// Shows `text` as the tooltip of the last item while it is hovered, also when it is disabled.
void hover_text(std::string_view text);

// The scope of a control that writes to the amplifiers while they cannot take a change: what it
// draws is locked as one group (`theme::OwnLock`), and `why`, when given, is the hover of the
// whole group once the scope ends. Nothing drawn in it takes a click or a drag meanwhile.
class WaitsFor {
 public:
  explicit WaitsFor(std::optional<std::string> why);
  ~WaitsFor();
  WaitsFor(const WaitsFor&) = delete;
  WaitsFor& operator=(const WaitsFor&) = delete;

 private:
  std::optional<std::string> why_;
  std::optional<theme::OwnLock> lock_;
  // Where the row in force stood when the scope began, when it began in one.
  std::optional<float> row_from_;
};
// `control` drawn in such a scope; what it returns.
template <class Control>
decltype(auto) waiting_for(std::optional<std::string> why, Control&& control) {
  WaitsFor scope(std::move(why));
  return std::forward<Control>(control)();
}
// The same with the reason in the four languages, said in the current one.
template <class Control>
decltype(auto) waiting_for(const std::optional<i18n::Message>& why, Control&& control) {
  return waiting_for(why ? std::optional<std::string>(why->text()) : std::nullopt, std::forward<Control>(control));
}
// A button drawn in such a scope: whether it was clicked and may act.
template <class Button>
bool acts(const std::optional<i18n::Message>& why, Button&& button) {
  return waiting_for(why, [&] { return button().clicked; }) && !why;
}
// The pointer is over the panel being drawn, or its children, or holds down a button pressed there.
bool pointer_on_panel();
// What stands of something that may come or go while the pointer rests on the panel being drawn:
// what stood in the pass before, while the pointer stays on the panel and has not released a
// click there; `wanted` once it has left, and from the pass after a click, once the click was
// taken by what it aimed at. Nothing moves under a click being aimed. Kept under `key` in the
// window's memory and asked every pass the part is drawn: `wanted` when the pass before did not ask.
bool parked(unsigned key, bool wanted);
// Escape went down in this frame and nothing took it yet. The toolkit's key names are mapped to
// the window's key codes first: asked by its name alone, the key is never seen.
bool escape_pressed();
// This frame's Escape ends a step drawn inside a window (a confirmation): the window around it,
// asking afterwards, no longer sees it.
void take_escape();

}  // namespace app::widgets
