/*
 * Draws foldable cards: a clickable header over a body whose visible height follows an animation.
 * Both step card functions go through `card`, which puts a frame around `fold_with`. There the
 * open state is read from the window's memory, adjusted to the caller's wishes, toggled by a
 * header click and written back at the end. The heights folded away add up under one key shared by
 * the cards, and the step last opened by a click waits under another, until the two take functions
 * remove them.
 */
#include "window/theme/theme_cards.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "text/text.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::theme {
namespace {


// At openness 1 the triangle points down; at 0 the angle is minus 90 degrees, so the tip (0, 3.5)
// lands at (3.5, 0) and points right.
void draw_arrow(ImDrawList* dl, ImVec2 c, float openness, ImU32 col) {
  const float angle = -(1.0f - openness) * std::numbers::pi_v<float> * 0.5f;
  const float cs = std::cos(angle), sn = std::sin(angle);
  auto at = [&](float x, float y) {
    x = pt(x);
    y = pt(y);
    return ImVec2(c.x + x * cs - y * sn, c.y + x * sn + y * cs);
  };
  dl->AddTriangleFilled(at(-4.0f, -3.5f), at(4.0f, -3.5f), at(0.0f, 3.5f), col);
}

// The summary after the title: one line, cut with an ellipsis where the row ends, in the
// toolkit's text colour (the caller pushes the muted one).
void summary_line(std::string_view text, float right) {
  TextSize size(TITLE_POINTS);
  Row* row = current_row();
  // Swaps the row's own spacing for 4 points; the width left is measured from the moved edge, so
  // this comes first.
  row->edge += pt(4.0f) - row->spacing;
  const float width = std::max(0.0f, right - row->edge);
  const float full = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x;
  const ImRect bb = allocate(ImVec2(std::min(width, full), ImGui::GetFontSize()), 0.0f);
  ImGui::RenderTextEllipsis(ImGui::GetWindowDrawList(), bb.Min, ImVec2(right, bb.Max.y), right, right,
                            text.data(), text.data() + text.size(), nullptr);
  probe::note(text, "summary", bb);
}

}  // namespace

bool fold_with(const StepHeader& header, std::string_view title, ImGuiID card_id, bool default_open,
               std::optional<bool> forced, const FnRef<void()>* extra, FnRef<void()> body) {
  const Tokens& t = tokens_of();
  Memory& memory = theme::memory();
  auto state = memory.get<Memory::Collapsing>(card_id).value_or(Memory::Collapsing{default_open, std::nullopt});
  const bool numbered = header.numbered.has_value();
  bool locked = false;
  if (!numbered) {
    if (forced) state.open = *forced;
  } else {
    // Later lines win: the reset to `default_open` undoes a reveal, and `forced`, else
    // `force_open`, overrules both.
    if (header.reveal) state.open = true;
    if (*header.numbered) state.open = default_open;
    if (const auto imposed = forced ? forced : header.force_open) state.open = *imposed;
    locked = header.locked.has_value();
  }
  // The header is drawn with the openness from before this frame's click; the body asks again
  // after it. Summary and extras change places at half open, so they never show together.
  const float openness = animate_bool(card_id, state.open);
  const bool folded = openness < 0.5f;

  // Header row.
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 start = w->DC.CursorPos;
  const float right = start.x + ImGui::GetContentRegionAvail().x;
  const float title_h = sized_font(TITLE_POINTS).size;
  const float row_h = std::max({numbered ? pt(20.0f) : 0.0f, title_h, pt(12.0f)});
  ImRect arrow_slot;
  float header_right = right;
  float title_end = start.x;
  {
    RowScope row(Row{false, start.x, start.y, row_h, style.ItemSpacing.x * 0.75f});
    arrow_slot = allocate(ImVec2(pt(9.0f), pt(12.0f)));
    if (numbered) step_badge_toned(header.number, header.current, locked);
    styled_label(text::upper_case(title), locked ? t.text_muted : t.accent_text, TITLE_POINTS, TITLE_SPACING,
                 "header title");
    title_end = row.reached();
    if (numbered && header.summary && folded) {
      ImGui::PushStyleColor(ImGuiCol_Text, vec4(t.text_muted));
      summary_line(*header.summary, right);
      ImGui::PopStyleColor();
    }
  }
  // The extras stand at the header's right end, or on a row of their own under it when they would
  // run into the title (a long title in another language): their width is the last pass's.
  float extras_h = 0.0f;
  if (extra && !folded) {
    const ImGuiID extras_key = combined(card_id, "extras width");
    const float known = memory.get<float>(extras_key).value_or(0.0f);
    // With `right` at 300, a title ending at 200 and extras 95 wide, 208 > 205 at scale 1 sends
    // them below. A width not yet known counts as 0.
    const bool below = title_end + pt(8.0f) > right - known;
    if (below) extras_h = row_h + style.ItemSpacing.y;
    RowScope extras(Row{true, right, start.y + extras_h, row_h, style.ItemSpacing.x});
    (*extra)();
    memory.set<float>(extras_key, right - extras.reached());
    // Ends the click area before extras on the same line, so that pressing one does not toggle the
    // card.
    if (!below) header_right = extras.reached() - pt(4.0f);
  }
  const ImRect header_rect(start, ImVec2(std::max(start.x, header_right), start.y + row_h));
  const ImGuiID header_id = combined(card_id, "header");
  bool hovered = false, held = false;
  if (ImGui::ItemAdd(header_rect, header_id)) {
    if (ImGui::ButtonBehavior(header_rect, header_id, &hovered, &held)) {
      state.open = !state.open;
      // Only a click that opens the card is reported, not a reveal or an imposed state; a later
      // one replaces a number not yet taken.
      if (numbered && state.open) memory.set<unsigned>(global_id(OPENED_STEP_KEY), header.number);
    }
  }
  probe::note(title, "header", header_rect, header_id);
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (locked) ImGui::SetTooltip("%s", header.locked->c_str());
  }
  draw_arrow(w->DrawList, arrow_slot.GetCenter(), openness, ink(locked ? t.text_muted : t.accent));
  // Back to the start, so that the header is laid out as one item, including the extras' own row.
  w->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(right - start.x, row_h + extras_h), 0.0f);

  // Body, clipped to the openness of its last full height while it animates.
  const float now = animate_bool(card_id, state.open);
  bool drawn = false;
  float drawn_h = 0.0f;
  if (now > 0.0f) {
    drawn = true;
    const float y0 = w->DC.CursorPos.y;
    const ImVec2 max_before = w->DC.CursorMaxPos;
    const bool clipping = now < 1.0f;
    const float known = state.full_height.value_or(0.0f);
    // The moving body is laid out in full but seen through a clip: a last full height of 200 at
    // openness 0.25 shows 50 pixels.
    if (clipping) ImGui::PushClipRect(ImVec2(start.x - pt(2.0f), y0), ImVec2(right + pt(2.0f), y0 + now * known), true);
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, pt(2.0f) - style.ItemSpacing.y)));
    ImGui::BeginDisabled(locked);
    body();
    ImGui::EndDisabled();
    ImGui::EndGroup();
    const float full_h = ImGui::GetItemRectMax().y - y0;
    if (clipping) {
      ImGui::PopClipRect();
      drawn_h = now * (state.full_height ? known : full_h);
      // The full layout pushed the cursor and the content's extent down. Both return to the
      // visible height, or what follows would stand below the hidden part and the window could
      // scroll over it.
      w->DC.CursorPos.y = y0 + drawn_h + (drawn_h > 0.0f ? style.ItemSpacing.y : 0.0f);
      w->DC.CursorMaxPos.y = std::max(max_before.y, y0 + drawn_h);
    } else {
      drawn_h = full_h;
      // Stored only when fully open, so that the animation scales one steady height.
      state.full_height = full_h;
    }
  }

  if (numbered) {
    const ImGuiID open_height = combined(card_id, OPEN_HEIGHT_KEY);
    if (now >= 1.0f && drawn) {
      memory.set<float>(open_height, drawn_h);
    } else if (default_open) {
      // Adds the hidden share to the sum: an open height of 200 at openness 0.25 adds 150.
      const ImGuiID folded_key = global_id(FOLDED_HEIGHT_KEY);
      const float height = memory.get<float>(open_height).value_or(pt(UNKNOWN_OPEN_HEIGHT));
      memory.set<float>(folded_key, memory.get<float>(folded_key).value_or(0.0f) + (1.0f - now) * height);
    } else if (drawn) {
      memory.set<float>(open_height, drawn_h);
    }
  }
  // `state` is a copy: the click and the new full height last only through this write.
  memory.set(card_id, state);
  return drawn;
}

namespace {

bool card(const StepHeader& header, std::string_view title, std::string_view id, bool default_open,
          std::optional<bool> forced, const FnRef<void()>* extra, FnRef<void()> body) {
  const Tokens& t = tokens_of();
  FrameStyle style;
  style.fill = t.surface;
  style.outline = header.current ? Outline{2.5f, t.accent} : Outline{1.0f, t.border};
  style.shadow = t.card_shadow;
  style.margin = ImVec4(10, 10, 7, 9);
  style.rounding = 6.0f;
  style.full_width = true;
  const ImGuiID card_id = ImGui::GetID(id.data(), id.data() + id.size());
  bool shown = false;
  Response frame = framed(style, [&] { shown = fold_with(header, title, card_id, default_open, forced, extra, body); });
  probe::note(id, "card", frame.rect, card_id);
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  if (header.reveal) ImGui::ScrollToRect(w, frame.rect, ImGuiScrollFlags_KeepVisibleEdgeY);
  // Consecutive cards stand 8 points apart whatever the item spacing.
  const float gap = std::round((pt(8.0f) - ImGui::GetStyle().ItemSpacing.y) * 32.0f) / 32.0f;
  w->DC.CursorPos.y += gap;
  return shown;
}

}  // namespace

bool step_card_forced(const StepHeader& header, std::string_view title, std::string_view id,
                      bool default_open, std::optional<bool> forced, FnRef<void()> body) {
  return card(header, title, id, default_open, forced, nullptr, body);
}

bool step_card_with(const StepHeader& header, std::string_view title, std::string_view id,
                    FnRef<void()> extra, FnRef<void()> body) {
  return card(header, title, id, true, std::nullopt, &extra, body);
}

// Reads the toolkit's last item, so an item submitted after the card would be judged in its place.
bool card_in_view() {
  const ImGuiContext& g = *GImGui;
  const ImRect& card = g.LastItemData.Rect;
  // The bounds the toolkit keeps an item within when it scrolls it into view.
  const ImRect view(g.CurrentWindow->InnerRect.Min - ImVec2(1, 1), g.CurrentWindow->InnerRect.Max + ImVec2(1, 1));
  // With a view 300 high and a spacing of 5, a card taller than 290 only needs its top inside.
  if (card.GetHeight() + 2.0f * g.Style.ItemSpacing.y > view.GetHeight())
    return card.Min.y >= view.Min.y && card.Min.y <= view.Max.y;
  return card.Min.y >= view.Min.y && card.Max.y <= view.Max.y;
}

// Taking clears the sum, which would otherwise grow from frame to frame; empty when no card added
// to it.
std::optional<float> take_folded_height() { return memory().take<float>(global_id(FOLDED_HEIGHT_KEY)); }

std::optional<unsigned> take_opened_step() { return memory().take<unsigned>(global_id(OPENED_STEP_KEY)); }

}  // namespace app::theme
