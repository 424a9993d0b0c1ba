/*
 * Draws the small building blocks of the themed interface with Dear ImGui: labels, badges, wrapped
 * text, buttons, frames, tables and segmented choices. A typical block measures its text, takes a
 * rectangle from allocate(), registers it as an item, paints it into the window's draw list and
 * reports it to probe::note with the text it shows. Colours come from tokens_of(), and design
 * sizes go through pt() or sized_font(). Scope types such as FrameScope, SegmentedTrack and
 * ActionRow open a row or group in their constructor and settle the layout when they end, so they
 * must close in reverse order of opening. A scope opened inside a row advances that row's edge
 * itself; outside one it moves the window's cursor.
 */
#include "window/theme/theme_blocks.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "text/i18n.hpp"
#include "text/text.hpp"
#include "window/theme/theme_blocks_texts.hpp"
#include "window/theme/theme_paint.hpp"

namespace app::theme {
namespace {

using namespace theme_blocks_texts;

constexpr float MIN_BUTTON_W = 72.0f;
constexpr float MIN_BUTTON_H = 22.0f;
constexpr float SMALL_POINTS = 12.0f;

// Cuts a caption at the first "##", the toolkit's mark for text that belongs to the id alone.
// "Save##form" shows as "Save", and "##form" shows as nothing. The result is a view into the
// caller's text.
std::string_view visible(std::string_view text) {
  const auto hidden = text.find("##");
  return hidden == std::string_view::npos ? text : text.substr(0, hidden);
}

// The width of a text in a font with extra space after every letter but the last.
float spaced_width(const SizedFont& font, std::string_view text, float spacing) {
  const float plain = text_size(font, text).x;
  if (spacing == 0.0f || text.empty()) return plain;
  // Spacing goes between letters, so it is counted in decoded characters and not bytes. Three
  // letters with a spacing of 2 add 4 to the plain width. Empty text has left above, which keeps
  // letters - 1 from becoming -1.
  int letters = 0;
  for (const char* p = text.data(); p < text.data() + text.size();) {
    unsigned int c = 0;
    p += ImTextCharFromUtf8(&c, p, text.data() + text.size());
    ++letters;
  }
  return plain + spacing * static_cast<float>(letters - 1);
}

// Without spacing the toolkit's own text call is enough; otherwise letters are placed one by one.
// Callers measure with spaced_width, so both must be given the same font and spacing for the text
// to fill its rectangle.
void draw_spaced(ImDrawList* dl, const SizedFont& font, ImVec2 pos, ImU32 col, std::string_view text, float spacing) {
  if (spacing == 0.0f)
    dl->AddText(font.font, font.size, pos, col, text.data(), text.data() + text.size());
  else
    spaced_text(dl, font.font, font.size, pos, col, text, spacing);
}

Response hover_response(const ImRect& bb, ImGuiID id) {
  Response r;
  r.rect = bb;
  r.id = id;
  // ItemAdd must come first, because IsItemHovered asks about the last item added. When the
  // rectangle is clipped ItemAdd returns false and the area counts as not hovered.
  r.hovered = ImGui::ItemAdd(bb, id) && ImGui::IsItemHovered();
  return r;
}

// A clickable area of the toolkit, recorded for tests: the response, and whether it is held down.
// Nothing is sensed when the area is clipped away.
struct Press {
  Response response;
  bool held = false;
  bool visible = false;
};
Press press_area(const ImRect& bb, ImGuiID id, std::string_view label, std::string_view kind) {
  Press p;
  p.response.rect = bb;
  p.response.id = id;
  // Recorded before the clipping test, so a control scrolled out of view is still reported.
  probe::note(label, kind, bb, id);
  if (!ImGui::ItemAdd(bb, id)) return p;
  p.visible = true;
  // ButtonBehavior needs the item that ItemAdd has just registered under the same id. It fills in
  // hovered and held, while its return value is the click.
  p.response.clicked = ImGui::ButtonBehavior(bb, id, &p.response.hovered, &p.held);
  return p;
}

}  // namespace

// ---- texts, badges and hints ----------------------------------------------------------------

Response styled_label(std::string_view text, Color colour, float points, float letter_spacing,
                      std::string_view kind) {
  const SizedFont font = sized_font(points);
  const float spacing = pt(letter_spacing);
  const ImVec2 extent(spaced_width(font, text, spacing), font.size);
  // Space is taken whether or not the label can be seen, so scrolling doesn't change the layout.
  // Only the drawing below is skipped for a clipped rectangle.
  const ImRect bb = allocate(extent, 0.0f);
  Response r = hover_response(bb, 0);
  if (ImGui::IsRectVisible(bb.Min, bb.Max))
    draw_spaced(ImGui::GetWindowDrawList(), font, bb.Min, ink(colour), text, spacing);
  probe::note(text, kind, bb);
  return r;
}

Response status_text(Tone tone, std::string_view text) {
  return styled_label(text, colour_of(tokens_of(), tone), 12.5f, 0.0f, "status");
}

Response badge(std::string_view text, Color colour) {
  FrameStyle style;
  // The frame is a faint tint, 14 percent, of the same colour that the text is drawn in, so one
  // colour sets the whole badge.
  style.fill = scaled(colour, 0.14f);
  style.rounding = 9.0f;
  style.margin = ImVec4(6, 6, 0, 0);
  return framed(style, [&] { styled_label(text, colour, SMALL_POINTS, 0.0f, "badge"); });
}

Response status_badge(Tone tone, std::string_view text) {
  const Tokens& t = tokens_of();
  // Two looks exist here: Danger takes the danger colour and every other tone falls back to the
  // warning colour.
  return badge(text, tone == Tone::Danger ? t.danger : t.warning);
}

Response hint(std::string_view text) {
  return styled_label(text, tokens_of().text_muted, SMALL_POINTS, 0.0f, "hint");
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// One paragraph (a text without newlines) broken into `lines` at `width`.
void wrap_paragraph(std::string_view text, float width, const ImFont& font, float scale,
                    std::vector<std::string_view>& lines) {
  const char* const end = text.data() + text.size();
  // Steps p over one character and returns its scaled width. The step is at least one byte, so the
  // loops using it always finish. A carriage return has no width, which lets texts with "\r\n"
  // line ends wrap like those with "\n".
  const auto advance = [&](const char*& p) {
    unsigned int c = 0;
    p += std::max(1, ImTextCharFromUtf8(&c, p, end));
    return c == '\r' ? 0.0f : font.GetCharAdvance(static_cast<ImWchar>(c)) * scale;
  };
  const char* line = text.data();  // where the current line starts
  const char* placed = line;       // the end of its last word
  float line_width = 0.0f;         // the width up to `placed`
  for (const char* p = text.data(); p < end;) {
    float blanks = 0.0f;
    while (p < end && blank(*p)) blanks += advance(p);
    // Blanks at the end of the paragraph stop here, before `placed` moves past them, so they are
    // left out of the last line.
    if (p == end) break;
    const char* word = p;
    float word_width = 0.0f;
    while (p < end && !blank(*p)) word_width += advance(p);
    // Breaks before a word that doesn't fit, and drops the blanks in front of it. With letters of
    // width 1 and a width of 4, "aa bbb" gives 2 + 1 + 3 = 6, so "aa" is emitted and "bbb" starts
    // a new line. The test placed > line holds back the break while the line has no word yet,
    // which would otherwise emit an empty line.
    if (placed > line && line_width + blanks + word_width > width) {
      lines.emplace_back(line, static_cast<std::size_t>(placed - line));
      line = word;
      line_width = 0.0f;
    } else {
      // Blanks count once their word stays on this line. This includes blanks at the start of the
      // paragraph, so an indent is kept.
      line_width += blanks;
    }
    if (line_width + word_width <= width) {
      line_width += word_width;
    } else {
      // A word longer than the line: cut where it overflows, at least one letter a line.
      for (const char* q = word; q < p;) {
        const char* letter = q;
        const float w = advance(q);
        // With letters of width 1 and a width of 4, "abcdef" reaches 5 at the "e": "abcd" is
        // emitted and the line restarts at "e". The test letter > line lets a single letter wider
        // than the line through, since cutting in front of it would emit an empty line and gain
        // nothing.
        if (line_width + w > width && letter > line) {
          lines.emplace_back(line, static_cast<std::size_t>(letter - line));
          line = letter;
          line_width = 0.0f;
        }
        line_width += w;
      }
    }
    placed = p;
  }
  // Runs for every paragraph, so an empty or blank one still yields one empty line and keeps its
  // height in the text.
  lines.emplace_back(line, static_cast<std::size_t>(placed - line));
}

}  // namespace

// The lines returned are views into `text`, which must outlive them. Widths are measured with the
// font and size in force at the call, so the lines should be drawn under the same font.
std::vector<std::string_view> wrap_lines(std::string_view text, float width) {
  const ImFont& font = *ImGui::GetFont();
  // Character advances are stored for the font's own size; this factor brings them to the size now
  // in use.
  const float scale = ImGui::GetFontSize() / font.FontSize;
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t newline = text.find('\n', start);
    wrap_paragraph(text.substr(start, newline == std::string_view::npos ? std::string_view::npos : newline - start),
                   width, font, scale, lines);
    // A newline at the very end closes the last line without opening another: "a\n" gives one
    // line, while "a\n\nb" gives three, the middle one empty. Empty text gives one empty line.
    if (newline == std::string_view::npos || newline + 1 == text.size()) break;
    start = newline + 1;
  }
  return lines;
}

void wrapped_text(std::string_view text) {
  // A negative wrap position means that no wrapping is in force. It becomes 0, which wraps at the
  // right edge of the content region; a position already pushed by the caller is kept.
  const float in_force = ImGui::GetCurrentWindow()->DC.TextWrapPos;
  wrapped_text(text, in_force < 0.0f ? 0.0f : in_force);
}

void wrapped_text(std::string_view text, float wrap_pos_x) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 start = window->DC.CursorPos;
  // Worked out before the wrap position is replaced below, and from the cursor's place, so text
  // that continues a line gets the width left on that line.
  const float width = ImGui::CalcWrapWidthForPos(start, wrap_pos_x);
  // The first line sits on the baseline of the line it continues, as the toolkit's text does.
  const float top = start.y + window->DC.CurrLineTextBaseOffset;
  const float line_height = ImGui::GetTextLineHeight();
  // A group of unwrapped lines placed one line height apart, not where the layout's rounding
  // would put each next item: the toolkit's own wrapped text in its look, with our breaks.
  ImGui::BeginGroup();
  // The breaks are already made, so the toolkit's wrapping is turned off; otherwise a small
  // difference in measuring could break a line a second time.
  ImGui::PushTextWrapPos(-1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  const std::vector<std::string_view> lines = wrap_lines(text, width);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each line is placed from the start and its index rather than from the previous line, so
    // rounding can't add up. The first one stays at the cursor, where the toolkit applies the
    // baseline offset itself.
    if (i > 0) ImGui::SetCursorScreenPos(ImVec2(start.x, top + static_cast<float>(i) * line_height));
    ImGui::TextUnformatted(lines[i].data(), lines[i].data() + lines[i].size());
  }
  ImGui::PopStyleVar();
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
}

Response info_hint_icon() {
  const float h = ImGui::GetTextLineHeight();
  const ImRect bb = allocate(ImVec2(h, h), 0.0f);
  // Senses hover only: no id, so it never takes a click from what lies under it.
  Response r = hover_response(bb, 0);
  const Tokens& t = tokens_of();
  const ImU32 col = ink(r.hovered ? t.static_text : t.text_muted);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c = bb.GetCenter();
  circle(dl, c, 0.4f * h, col, pt(1.0f));
  {
    ImFont* font = ImGui::GetFont();
    const float size = 0.72f * h;
    // The letter is measured at 0.72 of the line height so that half its extent can be taken off
    // the centre, which puts it in the middle of the ring.
    const ImVec2 ext = font->CalcTextSizeA(size, FLT_MAX, 0.0f, "i");
    dl->AddText(font, size, c - ext * 0.5f, col, "i");
  }
  probe::note("ⓘ", "info", bb, r.id);
  return r;
}

Response info_hint(std::string_view text) {
  Response r = info_hint_icon();
  if (r.hovered) {
    ImGui::BeginTooltip();
    wrapped_text(text, pt(320.0f));
    ImGui::EndTooltip();
  }
  return r;
}

std::string_view form_label_text(std::string_view text) {
  static constexpr std::string_view TRAILING[] = {" ", ":", "\u00a0", "\u2014", "\u202f"};
  // Passes repeat until one removes nothing, because the marks can follow each other in any order.
  // For "Name :" the first pass removes the colon and the second the space it uncovered, leaving
  // "Name"; the third finds nothing and ends the loop.
  for (bool trimmed = true; trimmed && !text.empty();) {
    trimmed = false;
    for (auto end : TRAILING)
      if (text.ends_with(end)) {
        text.remove_suffix(end.size());
        trimmed = true;
      }
  }
  return text;
}

Response form_label(std::string_view text) {
  return styled_label(form_label_text(text), tokens_of().static_text, 12.5f, 0.0f, "label");
}

Response form_label_within(std::string_view text, float max_width) {
  const std::string_view shown = form_label_text(text);
  const SizedFont font = sized_font(12.5f);
  // The width is compared after trimming, so a label whose trailing colon alone is too wide is
  // shown whole.
  if (text_size(font, shown).x <= max_width) return form_label(text);
  // Cut between letters, never inside one, where the text and the ellipsis still fit.
  static constexpr std::string_view ELLIPSIS = "\u2026";
  std::string cut(shown);
  // Each round removes one whole UTF-8 character: first its continuation bytes, whose top two bits
  // are 10, then its lead byte. For "é", stored as C3 A9, A9 goes in the inner loop and C3 after
  // it. If nothing fits, `cut` runs empty and the ellipsis stands alone.
  while (!cut.empty()) {
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0u) == 0x80u) cut.pop_back();
    if (!cut.empty()) cut.pop_back();
    if (text_size(font, cut + std::string(ELLIPSIS)).x <= max_width) break;
  }
  cut += ELLIPSIS;
  // The space taken is no wider than max_width even when the lone ellipsis is, and a negative
  // max_width counts as 0.
  const ImRect bb = allocate(ImVec2(std::min(text_size(font, cut).x, std::max(max_width, 0.0f)), font.size), 0.0f);
  Response r = hover_response(bb, 0);
  if (ImGui::IsRectVisible(bb.Min, bb.Max))
    draw_spaced(ImGui::GetWindowDrawList(), font, bb.Min, ink(tokens_of().static_text), cut, 0.0f);
  probe::note(cut, "label", bb);
  return r;
}

void section_title(std::string_view text) {
  const Tokens& t = tokens_of();
  const std::string upper = text::upper_case(text);
  const SizedFont font = sized_font(TITLE_POINTS);
  const float spacing = pt(TITLE_SPACING);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  const ImVec2 bar(pt(3.0f), pt(12.0f));
  const float text_w = spaced_width(font, upper, spacing);
  // The row is as high as the taller of bar and text, and each is centred in it. The offsets are
  // rounded to keep edges on whole pixels.
  const float h = std::max(bar.y, font.size);
  const ImRect bb = allocate(ImVec2(bar.x + gap + text_w, h), 0.0f);
  ImGui::ItemAdd(bb, 0);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float bar_top = bb.Min.y + std::round((h - bar.y) * 0.5f);
  fill_rect(dl, ImRect(bb.Min.x, bar_top, bb.Min.x + bar.x, bar_top + bar.y), ink(t.accent), pt(1.0f));
  const ImVec2 text_pos(bb.Min.x + bar.x + gap, bb.Min.y + std::round((h - font.size) * 0.5f));
  draw_spaced(dl, font, text_pos, ink(t.accent_text), upper, spacing);
  probe::note(upper, "title", bb);
}

void step_badge_toned(unsigned number, bool filled, bool muted) {
  const Tokens& t = tokens_of();
  const float side = pt(20.0f);
  const ImRect bb = allocate(ImVec2(side, side), 0.0f);
  ImGui::ItemAdd(bb, 0);
  const Color ring = muted ? t.text_muted : t.accent;
  const Color digits = filled ? t.on_accent : (muted ? t.text_muted : t.accent_text);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ImVec2 c = bb.GetCenter();
  if (filled)
    circle(dl, c, pt(10.0f), ink(ring));
  else
    circle(dl, c, pt(9.25f), ink(ring), pt(1.5f));
  const std::string label = std::to_string(number);
  const SizedFont font = sized_font(13.0f);
  const ImVec2 ext = text_size(font, label);
  dl->AddText(font.font, font.size, ImVec2(std::round(c.x - ext.x * 0.5f), std::round(c.y - ext.y * 0.5f)), ink(digits),
              label.c_str());
  probe::note(label, "step badge", bb);
}

bool notice_title_row(std::string_view title, bool enabled) {
  const Tokens& t = tokens_of();
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Title and dismiss button are laid out in two rows over the same strip: one runs right from
  // `start`, the other left from `right`. Both heights are `h`, so the two line up.
  const ImVec2 start = w->DC.CursorPos;
  const float right = start.x + ImGui::GetContentRegionAvail().x;
  const float side = pt(20.0f);
  const float h = std::max(side, ImGui::GetTextLineHeight());
  bool dismissed = false;
  {
    RowScope row(Row{false, start.x, start.y, h, 0.0f});
    styled_label(title, t.accent_text, 12.5f, 0.0f, "title");
  }
  {
    RowScope row(Row{true, right, start.y, h, ImGui::GetStyle().ItemSpacing.x});
    ImGui::BeginDisabled(!enabled);
    const ImRect bb = allocate(ImVec2(side, side));
    const ImGuiID id = ImGui::GetID("dismiss");
    bool hovered = false, held = false;
    if (ImGui::ItemAdd(bb, id)) {
      // The result is also tied to `enabled`, so a disabled row can't report a dismissal.
      dismissed = ImGui::ButtonBehavior(bb, id, &hovered, &held) && enabled;
      ImDrawList* dl = ImGui::GetWindowDrawList();
      if (hovered) fill_rect(dl, bb, ink(held ? t.active_weak_fill : t.hovered_weak_fill), pt(4.0f));
      // The cross of the dismiss symbol, drawn at its size-14 extent so that no font is needed.
      const float arm = pt(14.0f) * 0.28f;
      const ImVec2 c = bb.GetCenter();
      const ImU32 col = ink(hovered ? t.hovered_text : t.static_text);
      dl->AddLine(c - ImVec2(arm, arm), c + ImVec2(arm, arm), col, pt(1.4f));
      dl->AddLine(c + ImVec2(-arm, arm), c + ImVec2(arm, -arm), col, pt(1.4f));
      ImGui::RenderNavHighlight(bb, id);
    }
    probe::note("\U0001F5D9", "button", bb, id);
    if (hovered && !ImGui::IsItemActive()) ImGui::SetTooltip("%s", std::string(i18n::pick(DISMISS)).c_str());
    // A disabled button reports hover through the toolkit only when asked explicitly.
    if (!enabled && ImGui::IsMouseHoveringRect(bb.Min, bb.Max))
      ImGui::SetTooltip("%s", std::string(i18n::pick(DISMISS)).c_str());
    ImGui::EndDisabled();
  }
  // The rows placed their content by their own edges, so the cursor goes back and the whole strip
  // is booked as one item. The dummy after it has a height only when the item spacing is under 2
  // points.
  w->DC.CursorPos = start;
  ImGui::ItemSize(ImVec2(right - start.x, h), 0.0f);
  ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, pt(2.0f) - ImGui::GetStyle().ItemSpacing.y)));
  return dismissed;
}

// ---- buttons --------------------------------------------------------------------------------

Response button(std::string_view text) { return button(text, {}); }

float button_width(std::string_view text, std::string_view other) {
  const std::string_view shown = visible(text);
  const std::string_view alternative = visible(other);
  const float label = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x;
  const float widest =
      alternative.empty()
          ? label
          : std::max(label, ImGui::CalcTextSize(alternative.data(), alternative.data() + alternative.size()).x);
  // The wider of the two texts decides, so a button that swaps them keeps its width. With a scale
  // of 1 and a padding of 8, texts of 40 and 60 give 60 + 16 = 76; a text of 40 alone gives 56,
  // which is raised to the minimum of 72.
  return std::max(widest + 2.0f * std::max(ImGui::GetStyle().FramePadding.x, pt(8.0f)), pt(MIN_BUTTON_W));
}

// Call it between two items, with the width of the one to come. A negative spacing stands for the
// style's own.
void same_line_if_fits(float width, float spacing) {
  if (spacing < 0.0f) spacing = ImGui::GetStyle().ItemSpacing.x;
  // This is where the next item would start if it stayed on the line: the end of the previous item
  // plus the spacing. If it would pass the content's right edge, nothing is done and the item
  // falls on the next line.
  const float at = ImGui::GetCurrentWindow()->DC.CursorPosPrevLine.x + spacing;
  if (at + width <= ImGui::GetContentRegionMaxAbs().x) ImGui::SameLine(0.0f, spacing);
}

Response button(std::string_view text, std::string_view other) {
  const std::string_view shown = visible(text);
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImVec2 label = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
  const ImVec2 size(button_width(text, other), std::max(label.y + 2.0f * style.FramePadding.y, pt(MIN_BUTTON_H)));
  // The id uses the full text, including what follows "##", so buttons that show the same caption
  // can still be told apart.
  const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
  const ImRect bb = allocate(size, style.FramePadding.y);
  // From here on `visible` names the flag from press_area and hides the function of that name, so
  // captions must be cut before this line.
  const auto [r, held, visible] = press_area(bb, id, shown, "button");
  if (!visible) return r;
  const ButtonVisuals v = current_button_visuals();
  // State 2 is held with the pointer on the button, 1 is hovered or held with the pointer dragged
  // off, and 0 is at rest.
  const WidgetVisuals& s = v.states[held && r.hovered ? 2 : (r.hovered || held) ? 1 : 0];
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float rounding = pt(s.rounding);
  fill_rect(dl, bb, ink(s.weak_fill), rounding);
  if (s.stroke_width > 0.0f && s.stroke.a > 0) {
    // Moved in by half its width, the stroke stays within the button's rectangle.
    const float inset = s.stroke_width * 0.5f;
    stroke_rect(dl, ImRect(bb.Min + ImVec2(inset, inset), bb.Max - ImVec2(inset, inset)), ink(s.stroke), rounding,
                s.stroke_width);
  }
  const ImVec2 pos(std::round(bb.Min.x + (size.x - label.x) * 0.5f), std::round(bb.Min.y + (size.y - label.y) * 0.5f));
  dl->AddText(pos, ink(s.text), shown.data(), shown.data() + shown.size());
  ImGui::RenderNavHighlight(bb, id);
  return r;
}

OwnLock::OwnLock(bool locked) {
  // Must be read before BeginDisabled, which sets this same flag when `locked` is true.
  const bool region = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  ImGui::BeginDisabled(locked);
  // The toolkit fades once however deeply disabled scopes are nested. A lock inside an already
  // disabled region is therefore faded a second time here: with a disabled alpha of 0.5, the
  // region is at 0.5 and the locked control at 0.25.
  if (locked && region) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, style.Alpha * style.DisabledAlpha);
    faded_ = true;
  }
}

OwnLock::~OwnLock() {
  // Undone in reverse order. EndDisabled is called for an unlocked scope too, since
  // BeginDisabled(false) also opens one.
  if (faded_) ImGui::PopStyleVar();
  ImGui::EndDisabled();
}

Response primary_button(std::string_view text) {
  const Tokens& t = tokens_of();
  return button_colors({t.accent, lerp(t.accent, WHITE, 0.12f), lerp(t.accent, BLACK, 0.15f)},
                       {t.on_accent, t.on_accent, t.on_accent}, {Outline{}, Outline{}, Outline{}},
                       [&] { return button(text); });
}

Response tone_button(Tone tone, std::string_view text) {
  const Tokens& t = tokens_of();
  const Color c = colour_of(t, tone);
  // The first look is a pale tint with text in the tone itself; the other two are solid, the last
  // one darkened, with the text colour meant for accents.
  return button_colors({scaled(c, 0.12f), c, lerp(c, BLACK, 0.15f)}, {c, t.on_accent, t.on_accent},
                       {Outline{1.0f, scaled(c, 0.55f)}, Outline{1.0f, c}, Outline{1.0f, c}},
                       [&] { return button(text); });
}

Response danger_button(std::string_view text) { return tone_button(Tone::Danger, text); }

Response secondary_button(std::string_view text) { return secondary_button(text, {}); }

Response secondary_button(std::string_view text, std::string_view other) {
  return outline_button_scope(tokens_of().border_strong, [&] { return button(text, other); });
}

// ---- containers -----------------------------------------------------------------------------

FrameScope::FrameScope(const FrameStyle& style) : style_(style) {
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Opened before any content is drawn, because the background is painted behind that content in
  // end(), once its size is known.
  layer_.emplace();
  const float ml = pt(style_.margin.x), mr = pt(style_.margin.y), mt = pt(style_.margin.z),
              mb = pt(style_.margin.w);
  parent_ = current_row();
  if (parent_) {
    // Inside a row the frame takes the row's next place; its content is a row of its own.
    const float inner_h = std::max(parent_->height - mt - mb, ImGui::GetFrameHeight());
    const float frame_h = inner_h + mt + mb;
    start_ = ImVec2(parent_->edge, parent_->top + std::round((parent_->height - frame_h) * 0.5f));
    const float edge = parent_->rtl ? parent_->edge - mr : parent_->edge + ml;
    row_.emplace(Row{parent_->rtl, edge, start_.y + mt, inner_h, parent_->spacing});
    return;
  }
  start_ = w->DC.CursorPos;
  outer_width_ = style_.full_width ? ImGui::GetContentRegionAvail().x : 0.0f;
  // The content's right edge stops at the frame's inner margin.
  saved_work_max_ = w->WorkRect.Max.x;
  saved_content_max_ = w->ContentRegionRect.Max.x;
  const float inner_right = (style_.full_width ? start_.x + outer_width_ : saved_work_max_) - mr;
  // Both right edges are narrowed, never widened, so content that fills or wraps to the available
  // width stops short of the margin. end() restores them.
  w->WorkRect.Max.x = std::min(w->WorkRect.Max.x, inner_right);
  w->ContentRegionRect.Max.x = std::min(w->ContentRegionRect.Max.x, inner_right);
  // Two groups: the inner one measures the content, and the outer one turns content and margins
  // into a single item for the layout.
  ImGui::BeginGroup();
  w->DC.CursorPos = start_ + ImVec2(ml, mt);
  ImGui::BeginGroup();
}

Response FrameScope::end() {
  Response r;
  // Ending early hands the caller the response; the destructor then calls again and finds nothing
  // to do. A second call returns an empty response.
  if (ended_) return r;
  ended_ = true;
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float ml = pt(style_.margin.x), mr = pt(style_.margin.y), mb = pt(style_.margin.w);
  ImRect rect;
  if (parent_) {
    // Row and reach are copied out first, as the row is gone after the reset.
    const Row inner = row_->row();
    const float reached = row_->reached();
    row_.reset();
    const float height = inner.height + pt(style_.margin.z) + mb;
    if (parent_->rtl) {
      rect = ImRect(reached - ml, start_.y, start_.x, start_.y + height);
      parent_->edge = rect.Min.x - parent_->spacing;
    } else {
      rect = ImRect(start_.x, start_.y, reached + mr, start_.y + height);
      // The frame closes after its right margin and the parent continues after its spacing. With a
      // start at 100, content reaching 146, a margin of 6 and a spacing of 8, the frame ends at
      // 152 and the next item starts at 160. The right-to-left branch mirrors this.
      parent_->edge = rect.Max.x + parent_->spacing;
    }
  } else {
    ImGui::EndGroup();
    const ImRect content(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    w->WorkRect.Max.x = saved_work_max_;
    w->ContentRegionRect.Max.x = saved_content_max_;
    const float right = std::max(content.Max.x + mr, start_.x + outer_width_);
    // Content wider than the planned width pushes the frame outwards. The lower bound on the
    // height keeps both vertical margins when the content is empty.
    rect = ImRect(start_, ImVec2(right, std::max(content.Max.y, start_.y + pt(style_.margin.z)) + mb));
    w->DC.CursorPos = start_;
    // The dummy spans the full frame from its start, so the outer group includes the margins.
    ImGui::Dummy(rect.GetSize());
    ImGui::EndGroup();
  }
  const FrameStyle& s = style_;
  layer_->paint_behind([&](ImDrawList* dl) {
    const float rounding = pt(s.rounding);
    if (s.shadow) paint_shadow(dl, rect, rounding, *s.shadow);
    if (s.fill.a > 0) fill_rect(dl, rect, ink(s.fill), rounding);
    if (s.outline.width > 0.0f && s.outline.colour.a > 0) {
      const float width = pt(s.outline.width);
      const float inset = width * 0.5f;
      stroke_rect(dl, ImRect(rect.Min + ImVec2(inset, inset), rect.Max - ImVec2(inset, inset)), ink(s.outline.colour),
                  rounding, width);
    }
  });
  layer_.reset();
  r.rect = rect;
  // Tested by rectangle and window, since the frame isn't an item with an id and its content may
  // hold controls of its own.
  r.hovered = ImGui::IsMouseHoveringRect(rect.Min, rect.Max) && ImGui::IsWindowHovered();
  return r;
}

FrameScope::~FrameScope() { end(); }

FrameStyle callout_style(Tone tone) {
  const Color c = colour_of(tokens_of(), tone);
  FrameStyle style;
  style.fill = scaled(c, 0.08f);
  style.outline = {1.0f, scaled(c, 0.45f)};
  style.rounding = 6.0f;
  style.margin = ImVec4(10, 10, 7, 7);
  style.full_width = true;
  return style;
}

// Call end_table only after a true result. On false the pushed styles have already been popped
// here, and a second pop would unbalance the stack.
bool begin_table(std::string_view id, int columns) {
  const Tokens& t = tokens_of();
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pt(3.0f), pt(2.5f)));
  ImGui::PushStyleColor(ImGuiCol_TableRowBg, vec4(TRANSPARENT));
  ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, vec4(t.dark ? t.window_fill : t.panel_fill));
  const std::string name(id);
  // The columns keep the width their values need: a table wider than its place runs past the
  // right edge, for a pane that scrolls sideways, rather than cutting its last values off. Their
  // widths are known from the last frame the table was drawn in.
  float width = 0.0f;
  // The lookup must use the id that BeginTable will derive, so it is made in the same id scope.
  // Before the table's first frame nothing is found and the width stays 0, which makes it fill the
  // available width.
  if (const ImGuiTable* last = ImGui::TableFindByID(ImGui::GetID(name.c_str())))
    width = std::max(ImGui::GetContentRegionAvail().x, last->ColumnsAutoFitWidth);
  const bool shown = ImGui::BeginTable(name.c_str(), columns,
                                       ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit, ImVec2(width, 0.0f));
  if (!shown) {
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    return false;
  }
  for (int i = 0; i < columns; ++i)
    ImGui::TableSetupColumn(nullptr, i + 1 < columns ? ImGuiTableColumnFlags_WidthFixed : ImGuiTableColumnFlags_WidthStretch);
  return true;
}

void end_table() {
  ImGui::EndTable();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar();
}

// As with begin_table, a false result has already popped the style, so end_form_grid belongs to a
// true one.
bool begin_form_grid(std::string_view id) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pt(6.0f), pt(3.0f)));
  const std::string name(id);
  const bool shown = ImGui::BeginTable(name.c_str(), 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoPadOuterX);
  if (!shown) {
    ImGui::PopStyleVar();
    return false;
  }
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn(nullptr, ImGuiTableColumnFlags_WidthStretch);
  return true;
}

void end_form_grid() {
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

FrameStyle segmented_style() {
  FrameStyle style;
  style.fill = tokens_of().track_fill;
  style.rounding = 6.0f;
  style.margin = ImVec4(2, 2, 2, 2);
  return style;
}

SegmentedTrack::SegmentedTrack() : parent_(current_row()), height_(ImGui::GetFrameHeight()) {
  const float spacing = pt(2.0f);
  // Inside a row the track starts at the parent's edge and shares its direction and height, with
  // its own tighter spacing. Alone it runs left to right from the cursor.
  if (parent_) {
    row_.emplace(Row{parent_->rtl, parent_->edge, parent_->top, parent_->height, spacing});
    return;
  }
  start_ = ImGui::GetCurrentWindow()->DC.CursorPos;
  row_.emplace(Row{false, start_.x, start_.y, height_, spacing});
}

SegmentedTrack::~SegmentedTrack() {
  // Read before the row is released. The parent's edge then moves past the segments, in its own
  // direction.
  const float reached = row_->reached();
  row_.reset();
  if (parent_) {
    parent_->edge = parent_->rtl ? reached - parent_->spacing : reached + parent_->spacing;
    return;
  }
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  w->DC.CursorPos = start_;
  // Books the whole track as one item. The frame padding as baseline lets text on the same line
  // align with the segments' captions.
  ImGui::ItemSize(ImVec2(std::max(0.0f, reached - start_.x), height_), ImGui::GetStyle().FramePadding.y);
}

Response segment(std::string_view text, bool selected) {
  const Tokens& t = tokens_of();
  const std::string_view shown = visible(text);
  const ImVec2 label = ImGui::CalcTextSize(shown.data(), shown.data() + shown.size());
  const ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
  const ImRect bb = allocate(ImVec2(label.x + 2.0f * pt(8.0f), ImGui::GetFrameHeight()), ImGui::GetStyle().FramePadding.y);
  const auto [r, held, visible] = press_area(bb, id, shown, "segment");
  if (!visible) return r;
  // The flag is asked for directly, because a disabled segment differs in its colours and not just
  // in its fading.
  const bool disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  Color fill = TRANSPARENT, ink_colour = t.static_text;
  if (selected) {
    // A disabled control keeps showing its choice, without the accent.
    fill = disabled ? t.surface : t.accent;
    ink_colour = disabled ? t.text : t.on_accent;
  } else if (held && r.hovered) {
    fill = t.active_weak_fill;
  } else if (r.hovered) {
    fill = t.hovered_weak_fill;
    ink_colour = t.hovered_text;
  }
  ImDrawList* dl = ImGui::GetWindowDrawList();
  if (fill.a > 0) fill_rect(dl, bb, ink(fill), pt(4.0f));
  const ImVec2 pos(std::round(bb.Min.x + (bb.GetWidth() - label.x) * 0.5f), std::round(bb.Min.y + (bb.GetHeight() - label.y) * 0.5f));
  dl->AddText(pos, ink(ink_colour), shown.data(), shown.data() + shown.size());
  ImGui::RenderNavHighlight(bb, id);
  return r;
}

float segmented_width(std::span<const std::string> texts) {
  const ImVec4 margin = segmented_style().margin;
  float width = pt(margin.x + margin.z);
  for (const auto& text : texts) {
    const std::string_view shown = visible(text);
    // Repeats the width that segment() takes, 8 points of padding on each side; the two must
    // change together.
    width += ImGui::CalcTextSize(shown.data(), shown.data() + shown.size()).x + 2.0f * pt(8.0f);
  }
  // One gap fewer than segments, matching the 2 points that SegmentedTrack sets: three texts add
  // 4. The guard matters because size() - 1 would wrap around for an empty list.
  if (!texts.empty()) width += pt(2.0f) * static_cast<float>(texts.size() - 1);
  return width;
}

ActionRow::ActionRow() {
  start_ = ImGui::GetCurrentWindow()->DC.CursorPos;
  width_ = ImGui::GetContentRegionAvail().x;
  height_ = std::max(ImGui::GetFrameHeight(), pt(MIN_BUTTON_H));
  // The row runs leftwards from the right edge, so the first item placed is the rightmost one.
  row_.emplace(Row{true, start_.x + width_, start_.y, height_, ImGui::GetStyle().ItemSpacing.x});
}

ActionRow::~ActionRow() {
  row_.reset();
  // Items were placed by the row's edge, so the cursor returns to the start and the full width is
  // booked as one item, even if the row stayed empty.
  ImGui::GetCurrentWindow()->DC.CursorPos = start_;
  ImGui::ItemSize(ImVec2(width_, height_), 0.0f);
}

KeptRoom::KeptRoom(std::string_view id)
    : id_(ImGui::GetID(id.data(), id.data() + id.size())), top_(ImGui::GetCursorPosY()) {}

// Call it after drawing the part, so that the height from construction to here is remembered under
// the id. Later, fill() can hold that height while the part isn't drawn.
void KeptRoom::keep() const { memory().set<float>(id_, ImGui::GetCursorPosY() - top_); }

void KeptRoom::fill() const {
  const auto kept = memory().get<float>(id_);
  // Nothing is added before a height has been kept, or when what was drawn already reaches it.
  if (!kept || ImGui::GetCursorPosY() >= top_ + *kept) return;
  // An empty item on the room's last line: what follows starts where it started after the part.
  ImGui::SetCursorPosY(top_ + *kept - ImGui::GetStyle().ItemSpacing.y);
  ImGui::Dummy(ImVec2(0.0f, 0.0f));
}

}  // namespace app::theme
