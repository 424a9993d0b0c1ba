/*
 * Draws small immediate-mode controls on Dear ImGui: a number field that can be dragged or typed
 * into, a toggle, a spinner, a progress bar and a tooltip. The caller runs them again in each
 * frame, and they work straight on the caller's value. What the number field must remember between
 * frames lies in theme::memory(), under keys made from its id, so the id has to stay the same from
 * frame to frame. The controls report their rectangle, and where it applies hovering, clicks and
 * changes, through a Response.
 */
#include "app/widgets.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace app::widgets {
namespace {

using theme::Memory;
using theme::combined;

// The keys of a field's editing state beside its id.
struct Keys {
  // A string under `text` is what makes the field a text field rather than a drag area. `active`
  // says that the text field has already had the keyboard, `drag` holds the unrounded value of a
  // drag, `dragged` tells a drag from a click, and `escaped` holds a value to put back in the next
  // frame.
  ImGuiID text, active, drag, dragged, escaped;
  explicit Keys(ImGuiID id)
      : text(combined(id, "text")),
        active(combined(id, "text-active")),
        drag(combined(id, "drag")),
        dragged(combined(id, "dragged")),
        escaped(combined(id, "escaped")) {}
};

// std::from_chars skips no leading blanks and parse wants the whole text used up, so blanks at
// both ends must go first. The result points into the caller's characters.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// The false turns key repeat off: holding Escape counts as one press.
bool escape_pressed() { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false); }

// A formatter takes precedence, then a fixed number of decimals; otherwise the number is written
// with the most decimals allowed and shortened. The suffix is added in all three cases.
std::string DragCustom::text_of(double value) const {
  const Decimals allowed = decimals_ ? Decimals{*decimals_, *decimals_} : Decimals{};
  std::string text;
  if (formatter_) {
    text = formatter_(value, allowed);
  } else if (decimals_) {
    text = fmt::format("{:.{}f}", value, *decimals_);
  } else {
    text = fmt::format("{:.{}f}", value, allowed.max);
    // With at most 2 decimals, 2.50 becomes "2.5" and 3.00 becomes "3." and then "3". The test for
    // a point keeps a whole number such as 100 from losing its zeros.
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
    // A tiny negative value such as -0.001 rounds to "-0.00", which the trimming above leaves as
    // "-0".
    if (text == "-0") text = "0";
  }
  return text + suffix_;
}

// Gives nothing unless the whole text is one finite number: "3 x" is refused because characters
// remain, and "inf" and "nan", which from_chars accepts, fall at the isfinite test. A custom
// parser gets the text untrimmed and decides for itself.
std::optional<double> DragCustom::parse(std::string_view text) const {
  if (parser_) return parser_(text);
  text = trimmed(text);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// The range may be given with its ends in either order; std::clamp needs the lower one first.
double DragCustom::limited(double v) const {
  return range_ ? std::clamp(v, std::min(range_->first, range_->second), std::max(range_->first, range_->second)) : v;
}

// Runs one frame of the field. The first block handles the mouse on the drag area, and the second
// shows either the text field or the drag area. A click stores the text to edit, and the second
// block finds it in the same frame, so no frame is lost between click and typing.
Response DragCustom::ui(std::string_view id) && {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  Memory& memory = theme::memory();
  const ImGuiID wid = ImGui::GetID(id.data(), id.data() + id.size());
  const Keys keys(wid);
  // Taken before the clamping below, so that pulling an out-of-range value back into the range is
  // also reported as a change.
  const double start = *value_;
  if (clamp_existing_ && range_) *value_ = limited(*value_);

  Response r;
  r.id = wid;
  const std::string shown = text_of(*value_);
  const bool has_width = (GImGui->NextItemData.Flags & ImGuiNextItemDataFlags_HasWidth) != 0;
  const float width = has_width ? ImGui::CalcItemWidth()
                                : std::max(ImGui::CalcTextSize(shown.c_str()).x + 2.0f * style.FramePadding.x, theme::pt(40.0f));
  const ImVec2 size(width, ImGui::GetFrameHeight());

  // Where the field goes; it is laid out below, once it is known to be a drag area or a text field.
  ImGuiContext& g = *GImGui;
  const bool in_row = theme::current_row() != nullptr;
  // In a row the space is reserved here. Elsewhere the rectangle is just computed, and InputText
  // or ItemSize moves the layout on later; doing both would leave a gap.
  const ImRect bb = in_row ? theme::allocate(size) : ImRect(window->DC.CursorPos, window->DC.CursorPos + size);

  if (!memory.get<std::string>(keys.text)) {
    if (ImGui::ItemAdd(bb, wid)) {
      r.hovered = ImGui::ItemHoverable(bb, wid);
      if (r.hovered && ImGui::IsMouseClicked(0)) {
        ImGui::SetActiveID(wid, window);
        ImGui::SetFocusID(wid, window);
        ImGui::FocusWindow(window);
        // The drag starts from the value at the moment of the press; `dragged` stays false until
        // the mouse passes ImGui's drag threshold.
        memory.set<double>(keys.drag, *value_);
        memory.set<bool>(keys.dragged, false);
      }
      if (g.ActiveId == wid) {
        if (ImGui::IsMouseDown(0)) {
          if (ImGui::IsMouseDragging(0) || memory.get<bool>(keys.dragged).value_or(false)) {
            memory.set<bool>(keys.dragged, true);
            // Unrounded travel is kept so that slow drags add up across frames.
            const double travel =
                limited(memory.get<double>(keys.drag).value_or(*value_) + ImGui::GetIO().MouseDelta.x * speed_);
            // The stored travel is itself kept within the range, so that after pushing past an end
            // the value moves as soon as the mouse turns back.
            memory.set<double>(keys.drag, travel);
            double v = travel;
            if (decimals_) {
              const double scale = std::pow(10.0, *decimals_);
              // With one decimal, a travel of 2.34 shows as 2.3 while 2.34 stays in memory.
              // Rounding can step over the range, so the result is limited again: with an upper
              // end of 2.25, the travel 2.25 rounds to 2.3 and comes back to 2.25.
              v = std::round(v * scale) / scale;
            }
            *value_ = limited(v);
          }
        } else {
          // Read before the keys are removed, since it decides whether this release opens the text
          // field.
          const bool dragged = memory.get<bool>(keys.dragged).value_or(false);
          ImGui::ClearActiveID();
          memory.remove(keys.drag);
          memory.remove(keys.dragged);
          // A click without drag: type a value, from this frame on.
          if (!dragged) {
            std::string edit = text_of(*value_);
            // The number is edited without its suffix, which the built-in parser would refuse as
            // leftover characters.
            if (!suffix_.empty() && edit.ends_with(suffix_)) edit.resize(edit.size() - suffix_.size());
            memory.set<std::string>(keys.text, std::move(edit));
          }
        }
      }
    }
  }

  if (auto text = memory.get<std::string>(keys.text)) {
    // Typing: a text field in place of the drag area.
    std::array<char, 128> buf{};
    // Copies at most 127 characters; the zero-filled buffer supplies the terminator.
    text->copy(buf.data(), buf.size() - 1);
    // Reserving the space has already moved the row on, so the cursor goes back to the reserved
    // place before InputText draws.
    if (in_row) ImGui::SetCursorScreenPos(bb.Min);
    const std::string label = "##" + std::string(id);
    const ImGuiID input_id = ImGui::GetID(label.c_str());
    const bool was_active = memory.get<bool>(keys.active).value_or(false);
    // The field takes the keyboard at once, its text all selected, as a field reached by keyboard
    // navigation does; keys typed right after the click are not lost.
    if (!was_active && g.ActiveId != input_id) g.NavActivateInputId = input_id;
    ImGui::SetNextItemWidth(width);
    const bool edited = ImGui::InputText(label.c_str(), buf.data(), buf.size(), ImGuiInputTextFlags_AutoSelectAll);
    r.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    r.hovered = ImGui::IsItemHovered();
    const bool active = ImGui::IsItemActive();
    theme::probe::note(buf.data(), "field", r.rect, input_id);
    // InputText gives up the keyboard on Escape by itself, so `active` may already be false here;
    // `was_active` still recognises the press as meant for this field.
    if (escape_pressed() && (was_active || active)) {
      // Whatever the field applied while leaving, the value goes back to this frame's start.
      memory.set<double>(keys.escaped, start);
      memory.remove(keys.text);
      memory.remove(keys.active);
      r.changed = *value_ != start;
      return r;
    }
    // Half-typed text that is not yet a number, such as "-", leaves the value as it was.
    if (edited && update_while_editing_)
      if (auto v = parse(buf.data())) *value_ = limited(*v);
    if (active) {
      // The buffer lasts for this call alone, so the text is carried to the next frame through the
      // memory.
      memory.set<std::string>(keys.text, std::string(buf.data()));
      memory.set<bool>(keys.active, true);
    } else {
      // Left by Enter or by moving elsewhere: the typed text is committed. A field that never
      // got the keyboard (another item took it first) is dropped.
      if (was_active)
        if (auto v = parse(buf.data())) *value_ = limited(*v);
      memory.remove(keys.text);
      memory.remove(keys.active);
    }
  } else {
    r.rect = bb;
    if (!in_row) ImGui::ItemSize(size, style.FramePadding.y);
    theme::probe::note(shown, "field", bb, wid);
    if (r.hovered || g.ActiveId == wid) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    if (ImGui::IsRectVisible(bb.Min, bb.Max)) {
      const ImU32 bg = ImGui::GetColorU32(g.ActiveId == wid ? ImGuiCol_FrameBgActive
                                          : r.hovered       ? ImGuiCol_FrameBgHovered
                                                            : ImGuiCol_FrameBg);
      ImGui::RenderNavHighlight(bb, wid);
      ImGui::RenderFrame(bb.Min, bb.Max, bg, true, style.FrameRounding);
      // Formatted again because a drag may have changed the value since `shown` was made.
      const std::string now = text_of(*value_);
      ImGui::RenderTextClipped(bb.Min, bb.Max, now.c_str(), nullptr, nullptr, ImVec2(0.5f, 0.5f));
    }
  }

  // take also removes the entry, so a value kept by Escape is put back once and overrides what
  // this frame did to the value.
  if (auto restored = memory.take<double>(keys.escaped)) *value_ = *restored;
  r.changed = *value_ != start;
  return r;
}

// Flips `on` at a click and draws the track with its knob. The space is reserved before the
// clipping test, so a toggle scrolled out of view keeps its place in the layout.
Response toggle_ui(std::string_view id, bool& on) {
  using namespace theme;
  const Tokens& t = tokens_of();
  const float h = std::round(ImGui::GetFrameHeight());
  const ImVec2 size(std::round(1.8f * h), h);
  const ImGuiID wid = ImGui::GetID(id.data(), id.data() + id.size());
  const ImRect bb = allocate(size, ImGui::GetStyle().FramePadding.y);
  Response r;
  r.rect = bb;
  r.id = wid;
  probe::note(id, "toggle", bb, wid);
  if (!ImGui::ItemAdd(bb, wid)) return r;
  bool held = false;
  if (ImGui::ButtonBehavior(bb, wid, &r.hovered, &held)) {
    on = !on;
    r.clicked = r.changed = true;
    ImGui::MarkItemEdited(wid);
  }
  if (!ImGui::IsRectVisible(bb.Min, bb.Max)) return r;
  // k is the blend between the off look at 0 and the on look at 1; track colour, knob colour and
  // knob position all follow it.
  const float k = animate_bool_responsive(wid, on);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Color on_colour = r.hovered ? lerp(t.accent, WHITE, 0.12f) : t.accent;
  const float radius = std::min(h * 0.5f, 255.0f);
  dl->AddRectFilled(bb.Min, bb.Max, ink(lerp(t.inactive_fill, on_colour, k)), radius);
  if (r.hovered && k < 0.5f) dl->AddRect(bb.Min, bb.Max, ink(t.hovered_stroke), radius, 0, 1.0f);
  const float knob_r = h * 0.5f - pt(2.0f);
  // The knob's centre stays half a height from either end: with h = 20 the track is 36 wide and
  // the centre runs from 10 to 26.
  const ImVec2 centre(bb.Min.x + h * 0.5f + (bb.GetWidth() - h) * k, bb.GetCenter().y);
  const Shadow& shadow = t.knob_shadow;
  paint_shadow(dl, ImRect(centre - ImVec2(knob_r, knob_r), centre + ImVec2(knob_r, knob_r)), knob_r + pt(shadow.spread), shadow);
  dl->AddCircleFilled(centre, knob_r, ink(lerp(t.knob, t.on_accent, k)));
  if (ImGui::IsItemFocused() && !GImGui->NavDisableHighlight)
    dl->AddRect(bb.Min - ImVec2(2, 2), bb.Max + ImVec2(2, 2), ink(t.accent), h * 0.5f + 2.0f, 0, 1.5f);
  return r;
}

}  // namespace app::widgets

namespace app::widgets {

Response spinner() {
  const float h = ImGui::GetTextLineHeight();
  Response r;
  r.rect = theme::allocate(ImVec2(h, h), 0.0f);
  theme::probe::note("spinner", "spinner", r.rect);
  if (!ImGui::IsRectVisible(r.rect.Min, r.rect.Max)) return r;
  const float radius = h * 0.38f;
  // The angle comes from the clock at 6 radians a second, about one turn a second, so the spinner
  // needs no state of its own.
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(r.rect.GetCenter(), radius, start, start + IM_PI * 1.5f, 16);
  dl->PathStroke(theme::ink(theme::tokens_of().accent), 0, theme::pt(2.0f));
  return r;
}

// A fraction fills the track from the left; without one a moving segment shows that work goes on.
Response progress_bar(std::optional<float> fraction, float width, std::string_view text) {
  const theme::Tokens& t = theme::tokens_of();
  const float h = ImGui::GetFrameHeight();
  Response r;
  r.rect = theme::allocate(ImVec2(width, h), ImGui::GetStyle().FramePadding.y);
  theme::probe::note(text.empty() ? std::string_view("progress") : text, "progress", r.rect);
  if (!ImGui::IsRectVisible(r.rect.Min, r.rect.Max)) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = theme::pt(4.0f);
  dl->AddRectFilled(r.rect.Min, r.rect.Max, theme::ink(t.track_fill), rounding);
  const float w = r.rect.GetWidth();
  if (fraction) {
    // std::clamp would let a NaN through, so a fraction that is not finite counts as 0.
    const float f = std::clamp(std::isfinite(*fraction) ? *fraction : 0.0f, 0.0f, 1.0f);
    if (f > 0.0f)
      dl->AddRectFilled(r.rect.Min, ImVec2(r.rect.Min.x + w * f, r.rect.Max.y), theme::ink(t.accent), rounding);
  } else {
    // A third of the track sweeping across it once a second and a half.
    const float phase = std::fmod(static_cast<float>(ImGui::GetTime()) / 1.5f, 1.0f);
    const float seg = w / 3.0f;
    // On a track 300 wide the segment is 100 wide and its left edge runs from -100 to 300, so it
    // slides in and out completely. The next line cuts it to the track.
    const float left = r.rect.Min.x - seg + (w + seg) * phase;
    const float x0 = std::max(left, r.rect.Min.x), x1 = std::min(left + seg, r.rect.Max.x);
    if (x1 > x0) dl->AddRectFilled(ImVec2(x0, r.rect.Min.y), ImVec2(x1, r.rect.Max.y), theme::ink(t.accent), rounding);
  }
  if (!text.empty()) {
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 pos(std::round(r.rect.GetCenter().x - size.x * 0.5f), std::round(r.rect.GetCenter().y - size.y * 0.5f));
    dl->AddText(pos, theme::ink(t.static_text), text.data(), text.data() + text.size());
  }
  return r;
}

// Works on ImGui's last item, so it must be called right after the item it explains. The second
// condition compares the mouse with the rectangle itself, for items that do not report being
// hovered.
void hover_text(std::string_view text) {
  const ImRect& rect = GImGui->LastItemData.Rect;
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) ||
                       (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(rect.Min, rect.Max));
  if (!hovered) return;
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(theme::pt(320.0f));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
  theme::probe::note(text, "tooltip", rect);
}

}  // namespace app::widgets
