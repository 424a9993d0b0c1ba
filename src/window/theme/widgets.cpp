#include "window/theme/widgets.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "window/theme/theme_blocks.hpp"

namespace app::widgets {
namespace {

using theme::Memory;
using theme::combined;

// The keys of a field's editing state beside its id.
struct Keys {
  ImGuiID text, active, drag, dragged, escaped;
  explicit Keys(ImGuiID id)
      : text(combined(id, "text")),
        active(combined(id, "text-active")),
        drag(combined(id, "drag")),
        dragged(combined(id, "dragged")),
        escaped(combined(id, "escaped")) {}
};

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

namespace {
constexpr std::string_view ESCAPE_TAKEN_KEY = "escape-taken";
}  // namespace

bool escape_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
         theme::memory().get<unsigned>(theme::global_id(ESCAPE_TAKEN_KEY)) != static_cast<unsigned>(ImGui::GetFrameCount());
}

void take_escape() { theme::memory().set<unsigned>(theme::global_id(ESCAPE_TAKEN_KEY), static_cast<unsigned>(ImGui::GetFrameCount())); }

bool pointer_on_panel() {
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

bool parked(unsigned key, bool wanted) {
  auto& memory = theme::memory();
  const ImGuiID pass_key = combined(key, "pass"), clicked_key = combined(key, "clicked");
  const auto pass = static_cast<unsigned>(ImGui::GetFrameCount());
  // Only the pass before says what stands under the pointer: a part not drawn meanwhile shows anew.
  const bool asked_before = memory.get<unsigned>(pass_key) == pass - 1;
  const auto stood = asked_before ? memory.get<bool>(key) : std::nullopt;
  const bool over = pointer_on_panel();
  const bool clicked_before = asked_before && memory.get<bool>(clicked_key).value_or(false);
  const bool stands = stood && over && !clicked_before ? *stood : wanted;
  memory.set(key, stands);
  memory.set(pass_key, pass);
  memory.set(clicked_key, over && ImGui::IsMouseReleased(ImGuiMouseButton_Left));
  return stands;
}

std::string DragCustom::text_of(double value) const {
  const Decimals allowed = decimals_ ? Decimals{*decimals_, *decimals_} : Decimals{};
  std::string text;
  if (formatter_) {
    text = formatter_(value, allowed);
  } else if (decimals_) {
    text = fmt::format("{:.{}f}", value, *decimals_);
  } else {
    text = fmt::format("{:.{}f}", value, allowed.max);
    if (text.find('.') != std::string::npos) {
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
    }
    if (text == "-0") text = "0";
  }
  return text + suffix_;
}

std::optional<double> DragCustom::parse(std::string_view text) const {
  if (parser_) return parser_(text);
  text = trimmed(text);
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

double DragCustom::limited(double v) const {
  return range_ ? std::clamp(v, std::min(range_->first, range_->second), std::max(range_->first, range_->second)) : v;
}

Response DragCustom::ui(std::string_view id) && {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  Memory& memory = theme::memory();
  const ImGuiID wid = ImGui::GetID(id.data(), id.data() + id.size());
  const Keys keys(wid);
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
  const ImRect bb = in_row ? theme::allocate(size) : ImRect(window->DC.CursorPos, window->DC.CursorPos + size);

  if (!memory.get<std::string>(keys.text)) {
    if (ImGui::ItemAdd(bb, wid)) {
      r.hovered = ImGui::ItemHoverable(bb, wid);
      if (r.hovered && ImGui::IsMouseClicked(0)) {
        ImGui::SetActiveID(wid, window);
        ImGui::SetFocusID(wid, window);
        ImGui::FocusWindow(window);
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
            memory.set<double>(keys.drag, travel);
            double v = travel;
            if (decimals_) {
              const double scale = std::pow(10.0, *decimals_);
              v = std::round(v * scale) / scale;
            }
            *value_ = limited(v);
          }
        } else {
          const bool dragged = memory.get<bool>(keys.dragged).value_or(false);
          ImGui::ClearActiveID();
          memory.remove(keys.drag);
          memory.remove(keys.dragged);
          // A click without drag: type a value, from this frame on.
          if (!dragged) {
            std::string edit = text_of(*value_);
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
    text->copy(buf.data(), buf.size() - 1);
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
    if (escape_pressed() && (was_active || active)) {
      // Whatever the field applied while typing, the value goes back to this frame's start. A
      // field that applies only what is confirmed has applied nothing: it leaves the value to
      // its owner, who may have moved it since (a status read).
      if (update_while_editing_) memory.set<double>(keys.escaped, start);
      memory.remove(keys.text);
      memory.remove(keys.active);
      r.changed = *value_ != start;
      return r;
    }
    if (edited && update_while_editing_)
      if (auto v = parse(buf.data())) *value_ = limited(*v);
    if (active) {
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
      const std::string now = text_of(*value_);
      ImGui::RenderTextClipped(bb.Min, bb.Max, now.c_str(), nullptr, nullptr, ImVec2(0.5f, 0.5f));
    }
  }

  if (auto restored = memory.take<double>(keys.escaped)) *value_ = *restored;
  r.changed = *value_ != start;
  return r;
}

namespace {

// Snaps to the grid (0: none).
double on_grid(double v, double grid) { return grid > 0 ? grid * std::round(v / grid) : v; }

// One press on the track: from `value` towards `target`, by at most a page, on the grid without
// passing the page.
double paged(double value, double target, const Track& track) {
  const double page = std::fabs(track.page);
  const double moved = value + std::clamp(target - value, -page, page);
  double v = on_grid(moved, track.grid);
  if (std::fabs(v - value) > page * (1.0 + 1e-9)) v = moved > value ? v - track.grid : v + track.grid;
  return v;
}

// Where the thumb's centre travels: the track less its padding and half a thumb at each end.
struct Travel {
  float left = 0, width = 0;
  double min = 0, max = 1;
  float x_of(double v) const {
    const double span = max - min;
    const double f = span > 0 ? std::clamp((v - min) / span, 0.0, 1.0) : 0.0;
    return left + static_cast<float>(f) * width;
  }
  double per_point() const { return width > 0 ? (max - min) / width : 0.0; }
  double value_at(float x) const { return width > 0 ? min + std::clamp((x - left) / width, 0.0f, 1.0f) * (max - min) : min; }
};

}  // namespace

Response slider(std::string_view id, double& value, const Track& track) {
  ImGuiContext& g = *GImGui;
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = g.Style;
  Memory& memory = theme::memory();
  const ImGuiID wid = ImGui::GetID(id.data(), id.data() + id.size());
  const ImGuiID grab_key = combined(wid, "grab"), from_key = combined(wid, "grab-from");
  const double start = value;
  Response r;
  r.id = wid;
  r.rect = theme::allocate(ImVec2(ImGui::CalcItemWidth(), ImGui::GetFrameHeight()), style.FramePadding.y);
  const ImRect& bb = r.rect;
  constexpr float PADDING = 2.0f;
  const float thumb_w = std::min(style.GrabMinSize, bb.GetWidth() - 2.0f * PADDING);
  const Travel travel{bb.Min.x + PADDING + thumb_w * 0.5f, std::max(bb.GetWidth() - 2.0f * PADDING - thumb_w, 0.0f),
                      std::min(track.min, track.max), std::max(track.min, track.max)};
  const auto thumb_at = [&](double v) {
    const float x = travel.x_of(v);
    return ImRect(x - thumb_w * 0.5f, bb.Min.y + PADDING, x + thumb_w * 0.5f, bb.Max.y - PADDING);
  };
  theme::probe::note(id, "slider", bb, wid);
  if (!ImGui::ItemAdd(bb, wid)) {
    theme::probe::note(id, "thumb", thumb_at(value));
    return r;
  }

  r.hovered = ImGui::ItemHoverable(bb, wid);
  const float x = ImGui::GetIO().MousePos.x;
  if (r.hovered && ImGui::IsMouseClicked(0)) {
    ImGui::SetActiveID(wid, window);
    ImGui::SetFocusID(wid, window);
    ImGui::FocusWindow(window);
    ImRect thumb = thumb_at(value);
    thumb.Expand(ImVec2(PADDING, 0.0f));
    if (thumb.Contains(ImGui::GetIO().MousePos)) {
      memory.set<double>(grab_key, value);
      memory.set<double>(from_key, x);
    } else {
      value = paged(value, travel.value_at(x), track);
    }
  }
  if (g.ActiveId == wid) {
    if (!ImGui::IsMouseDown(0)) {
      ImGui::ClearActiveID();
      memory.remove(grab_key);
      memory.remove(from_key);
    } else if (const auto grabbed = memory.get<double>(grab_key)) {
      const double from = memory.get<double>(from_key).value_or(x);
      if (x != from) {
        // Moved with the pointer from the value taken, never from where the pointer landed: a
        // value beyond an end of the track stays on that side until the drag brings it back.
        const double moved = on_grid(*grabbed + (x - from) * travel.per_point(), track.grid);
        value = std::clamp(moved, std::min(travel.min, *grabbed), std::max(travel.max, *grabbed));
      } else {
        value = *grabbed;
      }
    }
  }
  r.changed = value != start;
  if (r.changed) ImGui::MarkItemEdited(wid);
  theme::probe::note(id, "thumb", thumb_at(value));

  if (ImGui::IsRectVisible(bb.Min, bb.Max)) {
    const bool active = g.ActiveId == wid;
    const ImU32 fill = ImGui::GetColorU32(active ? ImGuiCol_FrameBgActive : r.hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    ImGui::RenderNavHighlight(bb, wid);
    ImGui::RenderFrame(bb.Min, bb.Max, fill, true, style.FrameRounding);
    const ImRect thumb = thumb_at(value);
    window->DrawList->AddRectFilled(thumb.Min, thumb.Max,
                                    ImGui::GetColorU32(active ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab),
                                    style.GrabRounding);
  }
  return r;
}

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
  const float k = animate_bool_responsive(wid, on);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Color on_colour = r.hovered ? lerp(t.accent, WHITE, 0.12f) : t.accent;
  const float radius = std::min(h * 0.5f, 255.0f);
  fill_rect(dl, bb, ink(lerp(t.inactive_fill, on_colour, k)), radius);
  if (r.hovered && k < 0.5f) stroke_rect(dl, bb, ink(t.hovered_stroke), radius, 1.0f);
  const float knob_r = h * 0.5f - pt(2.0f);
  const ImVec2 centre(bb.Min.x + h * 0.5f + (bb.GetWidth() - h) * k, bb.GetCenter().y);
  const Shadow& shadow = t.knob_shadow;
  paint_shadow(dl, ImRect(centre - ImVec2(knob_r, knob_r), centre + ImVec2(knob_r, knob_r)), knob_r + pt(shadow.spread), shadow);
  circle(dl, centre, knob_r, ink(lerp(t.knob, t.on_accent, k)));
  if (ImGui::IsItemFocused() && !GImGui->NavDisableHighlight)
    stroke_rect(dl, ImRect(bb.Min - ImVec2(2, 2), bb.Max + ImVec2(2, 2)), ink(t.accent), h * 0.5f + 2.0f, 1.5f);
  return r;
}

}  // namespace app::widgets

namespace app::widgets {

bool wrapped_radio(std::string_view label, bool active) {
  ImGui::PushID(label.data(), label.data() + label.size());
  const ImVec2 start = ImGui::GetCursorScreenPos();
  bool clicked = ImGui::RadioButton("##choice", active);
  ImGui::SameLine(0.0f, ImGui::GetStyle().ItemInnerSpacing.x);
  theme::wrapped_text(label, 0.0f);
  clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left) || clicked;
  const ImRect whole(start, ImGui::GetItemRectMax());
  ImGui::PopID();
  theme::probe::note(label, "radio", whole);
  return clicked;
}

Response spinner() {
  const float h = ImGui::GetTextLineHeight();
  Response r;
  r.rect = theme::allocate(ImVec2(h, h), 0.0f);
  theme::probe::note("spinner", "spinner", r.rect);
  if (!ImGui::IsRectVisible(r.rect.Min, r.rect.Max)) return r;
  const float radius = h * 0.38f;
  const float start = static_cast<float>(ImGui::GetTime()) * 6.0f;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->PathArcTo(r.rect.GetCenter(), radius, start, start + IM_PI * 1.5f, 16);
  dl->PathStroke(theme::ink(theme::tokens_of().accent), 0, theme::pt(2.0f));
  return r;
}

Response progress_bar(std::optional<float> fraction, float width, std::string_view text, bool animate) {
  const theme::Tokens& t = theme::tokens_of();
  const float h = ImGui::GetFrameHeight();
  Response r;
  r.rect = theme::allocate(ImVec2(width, h), ImGui::GetStyle().FramePadding.y);
  theme::probe::note(text.empty() ? std::string_view("progress") : text, "progress", r.rect);
  if (!ImGui::IsRectVisible(r.rect.Min, r.rect.Max)) return r;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = theme::pt(4.0f);
  theme::fill_rect(dl, r.rect, theme::ink(t.track_fill), rounding);
  const float w = r.rect.GetWidth();
  // The accent's span of the track, over which the label is written in the accent's own text colour.
  float fill_from = r.rect.Min.x, fill_to = r.rect.Min.x;
  if (fraction) {
    const float f = std::clamp(std::isfinite(*fraction) ? *fraction : 0.0f, 0.0f, 1.0f);
    const float filled = w * f;
    fill_to = r.rect.Min.x + filled;
    if (f > 0.0f)
      theme::fill_rect(dl, ImRect(r.rect.Min, ImVec2(r.rect.Min.x + filled, r.rect.Max.y)), theme::ink(t.accent), rounding);
    if (animate && filled > 0.0f) {
      // A lighter band crossing the filled part once a second and a half.
      const float phase = std::fmod(static_cast<float>(ImGui::GetTime()) / 1.5f, 1.0f);
      const float band = std::min(filled, std::max(w / 8.0f, h));
      const float left = r.rect.Min.x - band + (filled + band) * phase;
      const float x0 = std::max(left, r.rect.Min.x), x1 = std::min(left + band, r.rect.Min.x + filled);
      if (x1 > x0) {
        theme::fill_rect(dl, ImRect(x0, r.rect.Min.y, x1, r.rect.Max.y), theme::ink(theme::lerp(t.accent, theme::WHITE, 0.3f)),
                         rounding);
      }
    }
  } else {
    // A third of the track sweeping across it once a second and a half.
    const float phase = std::fmod(static_cast<float>(ImGui::GetTime()) / 1.5f, 1.0f);
    const float seg = w / 3.0f;
    const float left = r.rect.Min.x - seg + (w + seg) * phase;
    const float x0 = std::max(left, r.rect.Min.x), x1 = std::min(left + seg, r.rect.Max.x);
    if (x1 > x0) {
      theme::fill_rect(dl, ImRect(x0, r.rect.Min.y, x1, r.rect.Max.y), theme::ink(t.accent), rounding);
      fill_from = x0;
      fill_to = x1;
    }
  }
  if (!text.empty()) {
    const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    const ImVec2 pos(std::round(r.rect.GetCenter().x - size.x * 0.5f), std::round(r.rect.GetCenter().y - size.y * 0.5f));
    // One colour cannot read well on both the accent and the track in both schemes: each part of
    // the label takes the colour of what lies under it, cut at the fill's edge.
    const auto write = [&](float from, float to, theme::Color colour) {
      if (to <= from) return;
      const ImVec4 clip(from, r.rect.Min.y, to, r.rect.Max.y);
      dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), pos, theme::ink(colour), text.data(), text.data() + text.size(),
                  0.0f, &clip);
    };
    write(r.rect.Min.x, fill_from, t.static_text);
    write(fill_from, fill_to, t.on_accent);
    write(fill_to, r.rect.Max.x, t.static_text);
  }
  return r;
}

WaitsFor::WaitsFor(std::optional<std::string> why) : why_(std::move(why)) {
  // In a row the controls are placed from the row's edge, not at the toolkit's cursor, which a
  // group follows: a group there would span nothing, and its hover would never show.
  if (const theme::Row* row = theme::current_row()) {
    row_from_ = row->edge;
  } else {
    ImGui::BeginGroup();
  }
  lock_.emplace(why_.has_value());
}

WaitsFor::~WaitsFor() {
  lock_.reset();
  if (row_from_) {
    const theme::Row& row = *theme::current_row();
    // The edge has moved past what was drawn and the spacing after it.
    const float reached = row.edge == *row_from_ ? row.edge : row.rtl ? row.edge + row.spacing : row.edge - row.spacing;
    ImGui::ItemAdd(ImRect(std::min(*row_from_, reached), row.top, std::max(*row_from_, reached), row.top + row.height),
                   0);
  } else {
    ImGui::EndGroup();
  }
  if (why_) hover_text(*why_);
}

void hover_text(std::string_view text) {
  const ImRect& rect = GImGui->LastItemData.Rect;
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) ||
                       (ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(rect.Min, rect.Max));
  if (!hovered) return;
  // Opaque and in full ink even over a disabled control or card, whose fading would otherwise
  // carry over into the box and let what lies under it show through.
  ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 1.0f);
  ImGui::BeginTooltip();
  theme::wrapped_text(text, theme::pt(320.0f));
  ImGui::EndTooltip();
  ImGui::PopStyleVar();
  theme::probe::note(text, "tooltip", rect);
}

}  // namespace app::widgets
