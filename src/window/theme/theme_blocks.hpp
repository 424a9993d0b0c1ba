// The themed building blocks every view draws with: toned texts and badges, hints, form labels,
// section titles, step badges, the dismissible notice's title row, the four kinds of buttons,
// callouts, striped tables, form grids, segmented controls and the right-aligned action row.
// Each block reads the frame's token set (`tokens_of`) on every call, draws into the current
// window at the cursor (or into the innermost right-to-left row) and records what it drew for
// tests (`probe`). Blocks keep no state of their own; the room a part of a view keeps for the
// moments it shows less (`KeptRoom`) is kept in the window's memory.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window/theme/theme.hpp"

namespace app::theme {

// Titles of blocks and of cards: one size and letter spacing, so that the two read as one kind.
inline constexpr float TITLE_POINTS = 11.5f;
inline constexpr float TITLE_SPACING = 0.8f;

// ---- texts, badges and hints ----------------------------------------------------------------

// Text at a point size in a colour, with extra space between letters: the piece every labelled
// block is made of. Recorded with `kind`.
Response styled_label(std::string_view text, Color colour, float points = 12.5f,
                      float letter_spacing = 0.0f, std::string_view kind = "label");
// A label in the tone's colour.
Response status_text(Tone tone, std::string_view text);
// A pill: the colour's wash behind a size-12 label in the colour.
Response badge(std::string_view text, Color colour);
// A badge in `danger` for the danger tone and in `warning` for every other tone.
Response status_badge(Tone tone, std::string_view text);
// A size-12 label in `text_muted`.
Response hint(std::string_view text);
// An "i" in a circle, one body line high, brighter while hovered (with the help cursor).
Response info_hint_icon();
// The info icon with `text` as its hover tooltip.
Response info_hint(std::string_view text);
// The lines `text` takes in the current font when it wraps at `width` pixels, as views into it.
// A line breaks only at a blank (a space or a tab) and at a newline, as a desktop text layout
// does: never at a no-break space nor after punctuation, so that a number written with a decimal
// comma ("1,1" before a no-break space and "m") or "z.B." stays whole. The blanks at a break
// belong to neither line; a word wider than the line is cut where it overflows. A closing newline
// starts no line, and an empty text is one empty line, as the toolkit draws them.
std::vector<std::string_view> wrap_lines(std::string_view text, float width);
// `text` in the current font and text colour, broken into lines by `wrap_lines` and drawn one
// line under the other at the font's line height. It wraps at `wrap_pos_x`, an x in window
// coordinates as the toolkit's PushTextWrapPos takes it (0: the right edge of the content
// region); without it, at the wrap position in force, or at that edge when none is. The whole
// text is the toolkit's last item afterwards: a caller may note it or ask whether it is hovered.
void wrapped_text(std::string_view text);
void wrapped_text(std::string_view text, float wrap_pos_x);
// A plain label without its trailing run of spaces, no-break spaces, colons and dashes, so a
// French label written "Gain :" and an English "Gain:" both show "Gain".
Response form_label(std::string_view text);
// A form label at most `max_width` wide: a longer text is cut between two letters and ends in "…".
Response form_label_within(std::string_view text, float max_width);
// What `form_label` shows of a text.
std::string_view form_label_text(std::string_view text);
// An accent bar and the text in capitals, size 11.5, letter-spaced, in `accent_text`.
void section_title(std::string_view text);
// The numbered disc (filled) or ring of a step, 20 points square; muted in `text_muted`.
void step_badge_toned(unsigned number, bool filled, bool muted);
// The title of a dismissible notice with its dismiss button at the right; true on the frame the
// button is clicked (never while `enabled` is false).
bool notice_title_row(std::string_view title, bool enabled);

// ---- buttons --------------------------------------------------------------------------------

struct Outline {
  float width = 0.0f;
  Color colour = TRANSPARENT;
};

// The themed plain button, at least 72 × 22 points, in the button visuals of the innermost
// `button_colors` / `outline_button_scope`, else in the scheme's resting, hovered and pressed
// widget visuals. "clicked" is set on release over it (or activation from the keyboard).
Response button(std::string_view text);
// The same, as wide as the widest of `text` and `other`: a button whose label changes (between
// "Play noise" and "Stop the noise", say) keeps its width, and what follows it stays in place.
Response button(std::string_view text, std::string_view other);
// The width `button` takes for these labels.
float button_width(std::string_view text, std::string_view other = {});
// Puts the next item, `width` wide, on the line of the last one, `spacing` after it (the style's
// item spacing when negative), when it still fits before the right edge of its cell or card; else
// it starts the next line, so that a control of a row never runs past that edge. Decided before
// any move: a step to the right undone by a new line would leave its spacing in the content's
// width and widen the card.
void same_line_if_fits(float width, float spacing = -1.0f);

// Runs `content` with the resting, hovered and pressed button visuals changed: fill and weak
// fill, text colour and outline per state, corner radius 6; hands back content's result.
template <class F>
decltype(auto) button_colors(const std::array<Color, 3>& fills, const std::array<Color, 3>& texts,
                             const std::array<Outline, 3>& outlines, F&& content) {
  ButtonVisuals v = current_button_visuals();
  for (std::size_t i = 0; i < 3; ++i) {
    v.states[i].fill = v.states[i].weak_fill = fills[i];
    v.states[i].text = texts[i];
    v.states[i].stroke_width = outlines[i].width;
    v.states[i].stroke = outlines[i].colour;
    v.states[i].rounding = 6.0f;
  }
  ButtonScope scope(v);
  return std::forward<F>(content)();
}
// Runs `content` with a transparent resting fill, a 1-point resting outline of `colour` and
// corner radius 6 in every state.
template <class F>
decltype(auto) outline_button_scope(Color colour, F&& content) {
  ButtonVisuals v = current_button_visuals();
  v.states[0].weak_fill = TRANSPARENT;
  v.states[0].stroke_width = 1.0f;
  v.states[0].stroke = colour;
  for (auto& s : v.states) s.rounding = 6.0f;
  ButtonScope scope(v);
  return std::forward<F>(content)();
}

// `ImGui::BeginDisabled` for a control locked for its own reason, ended with the scope. Inside a
// region already disabled (a card during a run or a close) the toolkit does not fade it again,
// so that it would look as live as the region's other content; it fades once more here, and
// still reads as disabled beside them.
class OwnLock {
 public:
  explicit OwnLock(bool locked);
  ~OwnLock();
  OwnLock(const OwnLock&) = delete;
  OwnLock& operator=(const OwnLock&) = delete;

 private:
  bool faded_ = false;
};

// The accent button of the main action.
Response primary_button(std::string_view text);
// A button washed in the tone's colour, filled with it while hovered or pressed.
Response tone_button(Tone tone, std::string_view text);
Response danger_button(std::string_view text);
// An outlined button for cancel and secondary actions.
Response secondary_button(std::string_view text);
Response secondary_button(std::string_view text, std::string_view other);

// ---- containers -----------------------------------------------------------------------------

// A framed box around content: fill, outline, shadow, corner radius and inner margins (left,
// right, top, bottom, in points). The frame is painted behind the content once its size is
// known; with `full_width` it spans the available width.
struct FrameStyle {
  Color fill = TRANSPARENT;
  Outline outline = {};
  float rounding = 6.0f;
  ImVec4 margin{0, 0, 0, 0};  // left, right, top, bottom
  std::optional<Shadow> shadow = std::nullopt;
  bool full_width = false;
};
class FrameScope {
 public:
  explicit FrameScope(const FrameStyle& style);
  ~FrameScope();
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;
  // Paints the frame and lays it out; the destructor does it when not called.
  Response end();

 private:
  FrameStyle style_;
  std::optional<BackLayer> layer_;
  ImVec2 start_;
  float outer_width_ = 0;
  Row* parent_ = nullptr;
  std::optional<RowScope> row_;
  float saved_work_max_ = 0, saved_content_max_ = 0;
  bool ended_ = false;
};

template <class F>
auto framed(const FrameStyle& style, F&& content) {
  FrameScope frame(style);
  if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
    std::forward<F>(content)();
    return frame.end();
  } else {
    auto inner = std::forward<F>(content)();
    return InnerResponse<decltype(inner)>{std::move(inner), frame.end()};
  }
}

// The style of a callout in a tone: its wash, a stronger outline, margins 10 × 7, full width.
FrameStyle callout_style(Tone tone);
// A notice spanning the column, washed in the tone's colour.
template <class F>
auto callout(Tone tone, F&& content) {
  return framed(callout_style(tone), std::forward<F>(content));
}

// A grid of `columns` columns with 6 × 5-point spacing whose odd rows (1, 3, …) are striped
// in `panel_fill` (light) or `window_fill` (dark); the last column stretches. Content calls
// ImGui::TableNextRow / TableNextColumn as for any toolkit table. Nothing when the toolkit
// cannot lay it out (no room).
bool begin_table(std::string_view id, int columns);
void end_table();
template <class F>
auto table(std::string_view id, int columns, F&& content) {
  using R = std::invoke_result_t<F>;
  const bool shown = begin_table(id, columns);
  if constexpr (std::is_void_v<R>) {
    if (shown) {
      std::forward<F>(content)();
      end_table();
    }
  } else {
    std::optional<R> inner;
    if (shown) {
      inner.emplace(std::forward<F>(content)());
      end_table();
    }
    return inner;
  }
}
// For the last cell of a row: widgets in it span to the right edge.
template <class F>
decltype(auto) table_last_cell(F&& content) {
  ImGui::PushItemWidth(-FLT_MIN);
  struct Pop {
    ~Pop() { ImGui::PopItemWidth(); }
  } pop;
  return std::forward<F>(content)();
}
// A two-column grid of labels and fields, 12 × 6 points apart, unstriped.
bool begin_form_grid(std::string_view id);
void end_form_grid();
template <class F>
void form_grid(std::string_view id, F&& content) {
  if (begin_form_grid(id)) {
    std::forward<F>(content)();
    end_form_grid();
  }
}

// The row inside the track (also usable bare): one line the height of a control, 2 points
// between choices, right to left when the parent row runs so.
class SegmentedTrack {
 public:
  SegmentedTrack();
  ~SegmentedTrack();
  SegmentedTrack(const SegmentedTrack&) = delete;
  SegmentedTrack& operator=(const SegmentedTrack&) = delete;

 private:
  Row* parent_;
  ImVec2 start_;
  float height_;
  std::optional<RowScope> row_;
};
template <class F>
decltype(auto) segmented_track(F&& content) {
  SegmentedTrack track;
  return std::forward<F>(content)();
}
FrameStyle segmented_style();
// A track of choices: content adds `segment`s side by side in a `track_fill` frame; a disabled
// control shows its chosen segment in `surface` and `text` instead of the accent.
template <class F>
auto segmented(F&& content) {
  return framed(segmented_style(), [&] { return segmented_track(std::forward<F>(content)); });
}
// One choice of a segmented control; "clicked" when the user picks it.
Response segment(std::string_view text, bool selected);
// The width of a segmented control of these choices, so that a caller can wrap it whole.
float segmented_width(std::span<const std::string> texts);

// A row of the available width and a control's height, laid out right to left: the first
// button content adds is the rightmost.
class ActionRow {
 public:
  ActionRow();
  ~ActionRow();
  ActionRow(const ActionRow&) = delete;
  ActionRow& operator=(const ActionRow&) = delete;

 private:
  ImVec2 start_;
  float width_, height_;
  std::optional<RowScope> row_;
};
template <class F>
decltype(auto) action_row(F&& content) {
  ActionRow row;
  return std::forward<F>(content)();
}

// ---- room kept ---------------------------------------------------------------------------

// The room a part of a view took when last drawn whole, kept under `id` in the window's memory,
// for a moment in which it shows less: what follows does not move up and back, nor, at the foot
// of a panel scrolled to its end, what comes before it down. Made where the part begins.
class KeptRoom {
 public:
  explicit KeptRoom(std::string_view id);
  // The part was drawn whole: what it took since the start is the room.
  void keep() const;
  // The part showed less: the rest of the room kept, as empty space.
  void fill() const;

 private:
  unsigned id_;
  float top_;
};

}  // namespace app::theme
