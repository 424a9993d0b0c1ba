// The equaliser editor's drawing, in the order below:
//   the bands' colours, painting helpers ... band_colour, number_colour, Painter
//   the curve's picture .................... the grid, the curves, the pointed band's bubble
//   points ................................. paint_point
//   the context menu ....................... band_menu
//   the curve .............................. the legend; `curve`, where points are pointed at and dragged
//   band controls .......................... band_badge, band_switch, kind_combo, band_field
//   the editor ............................. the selected band's panel, the lines of held values, the
//                                            table of every band; `show`
#include "window/eq_editor_ui.hpp"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/eq_editor_ui_texts.hpp"
#include "window/graphs/graphs_ui.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::eq_editor {
namespace {

using namespace eq_editor_ui_texts;

// One colour for each band of a model. If BANDS grew without new entries here, the added bands
// would silently get zero, which is black.
constexpr std::array<std::uint32_t, BANDS> BAND_RGB = {
    0xEE843A, 0xE2BC34, 0x8EC64A, 0x34BA8A, 0x2EB2D6, 0x4A8CF0, 0x8670F0, 0xB866E4, 0xE862B2};

}  // namespace

// The index runs over the bands of all models, so the remainder gives band i and band i + BANDS
// the same colour; the point's shape tells the models apart. On a light theme the colour is mixed
// 30 % towards black to stand out from the background.
theme::Color band_colour(BandIndex band, bool dark) {
  const theme::Color c = theme::rgb(BAND_RGB[band % BANDS]);
  return dark ? c : theme::lerp(c, theme::BLACK, 0.3f);
}

// Compares the contrast of both candidates against the fill and keeps the stronger one; a tie goes
// to the dark ink.
theme::Color number_colour(theme::Color fill) {
  constexpr theme::Color DARK{16, 16, 20, 255};
  return theme::contrast(DARK, fill) >= theme::contrast(theme::WHITE, fill) ? DARK : theme::WHITE;
}

namespace {

using eqmodel::Band;
using eqmodel::EqModel;
using theme::Color;
using theme::Tokens;
// Every colour is painted in the style's alpha: locked, the editor fades as the toolkit's own
// controls do.
using theme::ink;

// A no-break space keeps a number and its unit together when a text is wrapped.
constexpr std::string_view NBSP = "\u00a0";

ImVec2 im(Point p) { return {p.x, p.y}; }
ImRect im(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Reads the flags in force for the items about to be drawn, as BeginDisabled sets them, not those
// of the last item.
bool disabled() { return (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0; }

// Text drawn at a size, in a colour, without going through the layout.
struct Painter {
  ImDrawList* dl;
  // The TextSize object sets the font size for as long as it lives, so the measure matches what
  // text() draws at the same size. The end pointer is passed because a string_view need not end in
  // a null character.
  ImVec2 size(std::string_view text, float points) const {
    theme::TextSize s(points);
    return ImGui::CalcTextSize(text.data(), text.data() + text.size());
  }
  void text(ImVec2 at, std::string_view text, float points, Color colour) const {
    theme::TextSize s(points);
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ink(colour), text.data(),
                text.data() + text.size());
  }
};

// Splits an index that runs over all models into a model and a band: with nine bands a model,
// index 11 is band 2 of model 1, both counted from 0. There is no bounds check, so callers must
// keep i below models.size() * BANDS.
const Band& band_at(std::span<const EqModel> models, BandIndex i) {
  return models[i / BANDS].bands[i % BANDS];
}
Band& band_at(std::span<EqModel> models, BandIndex i) { return models[i / BANDS].bands[i % BANDS]; }

// ---- the curve's picture ----------------------------------------------------------------------

struct Picture {
  // The tokens, models and groups are borrowed, so a Picture must not outlive the call to curve()
  // that fills it.
  const Tokens& tokens;
  ImDrawList* dl;
  Rect widget;
  Plot plot;
  std::span<const EqModel> models;
  const Groups* groups;
  // Draws the total curve in the accent colour instead of the muted one.
  bool emphasised;
  // A second set of models whose total is drawn dashed over the picture; empty when there is
  // nothing to compare.
  std::optional<std::span<const EqModel>> compare;
  std::optional<BandIndex> highlighted;
};

// Turns gains sampled on the display grid into screen points. The values must not outnumber the
// grid's entries, as grid[i] is read unchecked.
std::vector<ImVec2> polyline_of(const Plot& plot, std::span<const double> values) {
  const auto grid = display_grid();
  std::vector<ImVec2> points(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double g =
        std::clamp(values[i], -1e4, 1e4);  // the y axis is not clamped, only kept finite
    // Half the plot's height stands for the full range: with a range of 18 dB, a gain of 9 dB lies
    // a quarter of the height above the centre. Screen y grows downwards, hence the minus sign.
    points[i] =
        ImVec2(plot.x(grid[i]),
               static_cast<float>(plot.centre() - g / plot.range * plot.rect.height() / 2.0));
  }
  return points;
}

// The area between the 0 dB line and a curve, as quads split where the curve crosses the line.
void fill_to_zero(ImDrawList* dl, const std::vector<ImVec2>& points, float zero, ImU32 colour) {
  const ImDrawListFlags flags = dl->Flags;
  dl->Flags &= ~ImDrawListFlags_AntiAliasedFill;  // no seams between the pieces
  for (std::size_t i = 1; i < points.size(); ++i) {
    const ImVec2 a = points[i - 1], b = points[i];
    const float da = a.y - zero, db = b.y - zero;
    // Strict signs on both sides mean a real crossing. A point exactly on the line goes to the
    // other branch, where the quad merely collapses to a triangle.
    if ((da < 0 && db > 0) || (da > 0 && db < 0)) {
      // The share of the segment that lies before the crossing: with da = -10 and db = 30, t = -10
      // / -40 = 0.25, so the split is a quarter of the way from a to b.
      const float t = da / (da - db);
      const ImVec2 c(a.x + (b.x - a.x) * t, zero);
      const ImVec2 first[3] = {ImVec2(a.x, zero), a, c};
      const ImVec2 second[3] = {c, b, ImVec2(b.x, zero)};
      dl->AddConvexPolyFilled(first, 3, colour);
      dl->AddConvexPolyFilled(second, 3, colour);
    } else {
      const ImVec2 quad[4] = {ImVec2(a.x, zero), a, b, ImVec2(b.x, zero)};
      dl->AddConvexPolyFilled(quad, 4, colour);
    }
  }
  // The draw list is shared with the rest of the window, so its anti-aliasing must come back for
  // whatever is drawn next.
  dl->Flags = flags;
}

// Paints the background first, then the frequency lines at 1 to 9 times each decade, then the gain
// lines. It must run before the curves, since the filled rectangle would cover them.
void paint_grid(const Picture& p) {
  const Painter text{p.dl};
  const Color base = p.tokens.text_alt;  // colour 22
  const ImRect r = im(p.plot.rect);
  p.dl->AddRectFilled(r.Min, r.Max, ink(p.tokens.extreme_fill), 4.0f);
  for (double decade : {10.0, 100.0, 1000.0, 10000.0})
    for (int k = 1; k <= 9; ++k) {
      const double f = k * decade;
      // Of the last decade only 10000 and 20000 Hz pass this limit.
      if (f < 10.0 || f > 20000.0) continue;
      // The half pixel puts a one-pixel line on the centre of a pixel column, which keeps it sharp
      // instead of spread over two.
      const float x = std::round(p.plot.x(f)) + 0.5f;
      p.dl->AddLine(ImVec2(x, r.Min.y), ImVec2(x, r.Max.y),
                    ink(theme::scaled(base, k == 1 ? 0.3f : 0.14f)));
      // Labels at 1, 2 and 5 times a decade only: on a logarithmic axis the others would crowd
      // together.
      if (k == 1 || k == 2 || k == 5) {
        // The axis's first label carries its unit.
        const std::string label = f == 10.0 ? text::hz(f) + std::string(NBSP) + "Hz" : text::hz(f);
        const ImVec2 ts = text.size(label, 10.5f);
        const ImVec2 at(std::round(p.plot.x(f) - ts.x / 2), r.Max.y + 10.0f - ts.y / 2 + 1.0f);
        text.text(at, label, 10.5f, p.tokens.text_muted);
        theme::probe::note(label, "axis", ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)));
      }
    }
  const double range = p.plot.range;
  // Up to 18 dB there is room for a line every 3 dB; a larger range gets one every 6 dB.
  const double step = range <= 18.0 ? 3.0 : 6.0;
  // Starts at the lowest multiple of the step inside the range, so that a line falls on 0 dB. A
  // range of 20 gives a step of 6 and lines from -18 to 18. The small tolerance keeps a line that
  // sits exactly on the upper edge.
  for (double v = -step * std::floor(range / step); v <= range + 1e-9; v += step) {
    // Multiples of 6 dB get a stronger line and a label. With a step of 3, the lines at 3, 9 and
    // 15 dB stay faint and unlabelled.
    const bool six = std::fmod(std::fabs(v), 6.0) < 1e-9;
    const float k = std::fabs(v) < 1e-9 ? 0.55f : six ? 0.3f : 0.14f;
    const float y = std::round(p.plot.y(v)) + 0.5f;
    p.dl->AddLine(ImVec2(r.Min.x, y), ImVec2(r.Max.x, y), ink(theme::scaled(base, k)));
    if (six) {
      // The 0 dB line's label carries the unit.
      const bool zero = std::fabs(v) < 1e-9;
      const std::string label = zero ? "0" + std::string(NBSP) + "dB" : text::number(0, true, v);
      const ImVec2 ts = text.size(label, 10.5f);
      const ImVec2 at(r.Min.x - 14.0f - ts.x, std::round(p.plot.y(v) - ts.y / 2));
      text.text(at, label, 10.5f, p.tokens.text_muted);
      theme::probe::note(label, "axis", ImRect(at, ImVec2(at.x + ts.x, at.y + ts.y)));
    }
  }
}

// Layers the picture from back to front: the band curves, the total, the border, the dashed
// comparison, and last the shading outside the highlighted band's span.
void paint_curves(const Picture& p) {
  const ImRect r = im(p.plot.rect);
  const bool dark = p.tokens.dark;
  const Responses drawn = responses(p.models, p.groups);
  // The curves' heights are not limited to the plot, so without this clip a steep gain would be
  // drawn over the labels around it.
  p.dl->PushClipRect(r.Min, r.Max, true);
  for (BandIndex i = 0; i < drawn.bands.size(); ++i) {
    // A band without a response of its own leaves no curve, but the index still advances so that
    // the colours stay with their bands.
    if (!drawn.bands[i]) continue;
    const auto points = polyline_of(p.plot, *drawn.bands[i]);
    const Color colour = band_colour(i, dark);
    // An empty highlight never equals an index, so with no band pointed at or selected every curve
    // takes the thin style.
    if (p.highlighted == i) {
      fill_to_zero(p.dl, points, p.plot.y(0.0), ink(theme::scaled(colour, 0.22f)));
      p.dl->AddPolyline(points.data(), static_cast<int>(points.size()), ink(colour), 0, 1.5f);
    } else {
      p.dl->AddPolyline(points.data(), static_cast<int>(points.size()),
                        ink(theme::scaled(colour, dark ? 0.55f : 0.8f)), 0, 1.0f);
    }
  }
  const auto total = polyline_of(p.plot, drawn.total);
  p.dl->AddPolyline(total.data(), static_cast<int>(total.size()),
                    ink(p.emphasised ? p.tokens.accent_text : p.tokens.text_muted), 0, 2.5f);
  p.dl->PopClipRect();
  p.dl->AddRect(r.Min, r.Max, ink(p.tokens.border), 4.0f);
  if (p.compare) {
    // The comparison is computed with the same groups and drawn on the same plot, so both totals
    // share one scale.
    const auto other = polyline_of(p.plot, responses(*p.compare, p.groups).total);
    p.dl->PushClipRect(r.Min, r.Max, true);
    graphs::dashed_polyline(p.dl, other, ink(p.tokens.text_muted), 1.5f, 2.0f, 3.0f);
    p.dl->PopClipRect();
  }
  // The bound on the spans comes before the lookup because a highlighted band may belong to a
  // model for which the groups hold no span.
  if (p.groups && p.highlighted && *p.highlighted / BANDS < p.groups->spans.size()) {
    const auto [lo, hi] = span_of(p.groups, *p.highlighted / BANDS);
    const ImU32 shade = ink(theme::scaled(p.tokens.text_muted, 0.12f));
    const float xl = p.plot.x(lo), xh = p.plot.x(hi);
    // Half a pixel of margin skips the shade where the span reaches the plot's edge, so no sliver
    // is painted there.
    if (xl > r.Min.x + 0.5f) p.dl->AddRectFilled(r.Min, ImVec2(xl, r.Max.y), shade);
    if (xh < r.Max.x - 0.5f) p.dl->AddRectFilled(ImVec2(xh, r.Min.y), r.Max, shade);
  }
}

// The bubble that names the pointed band and its values.
void paint_bubble(const Picture& p, const EqEditor& editor, BandIndex band, bool dragging,
                  bool q_mode, const std::vector<Point>& at, std::span<const BandIndex> shown) {
  const Painter text{p.dl};
  const Band& value = band_at(p.models, band);
  const std::string first = bubble_title(band, value, p.groups);
  std::string second = bubble_values(value);
  // The reason is added only while the held note stands and only for its own band; another band's
  // bubble must not carry it.
  if (editor.held_note && editor.held_note->standing && editor.held_note->band == band)
    second += "\n" + std::string(editor.held_note->reason.message().text());
  const ImVec2 s1 = text.size(first, 11.0f), s2 = text.size(second, 12.5f);
  // The padding matches the offsets used below: 7 px on each side, 4 px above the first line, 2 px
  // between the lines and 4 px under the second. Change them together.
  const Point size{std::max(s1.x, s2.x) + 14.0f, s1.y + s2.y + 10.0f};
  std::vector<Point> others;
  for (BandIndex i : shown)
    if (i != band) others.push_back(at[i]);
  // Placed within what the panel shows of the editor: a panel scrolled down, or shorter than the
  // editor, would cut the bubble's first line at its edge.
  const ImVec2 clip_min = p.dl->GetClipRectMin(), clip_max = p.dl->GetClipRectMax();
  Rect seen{std::max(p.widget.left, clip_min.x), std::max(p.widget.top, clip_min.y),
            std::min(p.widget.right, clip_max.x), std::min(p.widget.bottom, clip_max.y)};
  // When the visible part is too small for the bubble, no place in it would do, so the whole
  // widget is used and part of the bubble may be cut.
  if (seen.width() < size.x || seen.height() < size.y) seen = p.widget;
  const Rect r = bubble_place(at[band], size, q_mode, seen, others);
  const ImRect box = im(r);
  p.dl->AddRectFilled(box.Min, box.Max, ink(p.tokens.window_fill), 5.0f);
  p.dl->AddRect(box.Min, box.Max, ink(band_colour(band, p.tokens.dark)), 5.0f);
  text.text(ImVec2(r.left + 7.0f, r.top + 4.0f), first, 11.0f, p.tokens.text_secondary);
  text.text(ImVec2(r.left + 7.0f, r.top + s1.y + 6.0f), second, 12.5f,
            dragging ? p.tokens.text : p.tokens.text_secondary);
  theme::probe::note(first + "\n" + second, "bubble", box);
}

// The id scope of one band's point: ("eq_point", band).
struct PointScope {
  // Two pushes here are paired with two pops in the destructor, so the id stack stays balanced
  // however the scope is left. The hit area, the popup's opening and its drawing must all happen
  // inside one such scope to agree on their ids.
  explicit PointScope(BandIndex band) {
    ImGui::PushID("eq_point");
    ImGui::PushID(static_cast<int>(band));
  }
  ~PointScope() {
    ImGui::PopID();
    ImGui::PopID();
  }
  // A copy would pop the two ids a second time and unbalance the stack.
  PointScope(const PointScope&) = delete;
  PointScope& operator=(const PointScope&) = delete;
};

}  // namespace

// ---- points -------------------------------------------------------------------------------------

void paint_point(ImDrawList* dl, const Tokens& tokens, BandIndex index, std::size_t shown, bool on,
                 bool highlighted, bool selected, ImVec2 c) {
  // The index chooses the colour and shape, while shown is only the number printed inside. The
  // table's badges use this function too, so a change here shows in both places.
  const float r = highlighted ? 9.5f : 8.0f;
  // Models alternate between circles and squares: the first, third and so on are circles, the
  // others squares.
  const bool square = (index / BANDS) % 2 == 1;
  const Color colour = band_colour(index, tokens.dark);
  const std::string number = std::to_string(shown);
  // Draws the outline when stroke is above zero and fills the shape when it is zero. The inset
  // shrinks the shape on every side around the same centre.
  auto shape = [&](float inset, ImU32 col, float stroke) {
    const float h = r - inset;
    if (square) {
      const ImVec2 a(c.x - h, c.y - h), b(c.x + h, c.y + h);
      if (stroke > 0)
        dl->AddRect(a, b, col, 3.0f, 0, stroke);
      else
        dl->AddRectFilled(a, b, col, 3.0f);
    } else {
      if (stroke > 0)
        dl->AddCircle(c, h, col, 0, stroke);
      else
        dl->AddCircleFilled(c, h, col);
    }
  };
  Color number_ink = tokens.text_muted;
  if (on) {
    shape(square ? 0.5f : 0.0f, ink(colour), 0.0f);
    number_ink = number_colour(colour);
  } else {
    shape(0.0f, ink(tokens.extreme_fill), 0.0f);
    // A band that is off keeps its colour only as a ring. For the circle the inset is half the
    // stroke, so a ring of 1.5 px ends exactly at the point's radius.
    shape(square ? 1.25f : 0.75f, ink(theme::scaled(colour, 0.7f)), 1.5f);
  }
  const Painter text{dl};
  const ImVec2 ts = text.size(number, 10.5f);
  text.text(ImVec2(std::round(c.x - ts.x / 2), std::round(c.y - ts.y / 2)), number, 10.5f,
            number_ink);
  // The selection ring lies 3 px outside the shape and is separate from highlighting, so a point
  // can show both.
  if (selected) {
    if (square)
      dl->AddRect(ImVec2(c.x - r - 3, c.y - r - 3), ImVec2(c.x + r + 3, c.y + r + 3),
                  ink(tokens.text), 4.0f, 0, 1.5f);
    else
      dl->AddCircle(c, r + 3.0f, ink(tokens.text), 0, 1.5f);
  }
}

// ---- the context menu ---------------------------------------------------------------------------

bool band_menu(Band& band, BandIndex index, const Groups* groups) {
  // Edits the band in place and returns true only when one of its values really changed. It must
  // be called between BeginPopup and EndPopup, since it closes the current popup itself.
  bool changed = false;
  ImGui::TextUnformatted(band_title(index, groups).c_str());
  ImGui::Separator();
  using K = ampwire::eq::EqBandType;
  for (K kind : {K::BoostCut, K::ShelfLo, K::ShelfHi}) {
    const std::string label(kind_name(kind));
    // A radio button also reports a click on the kind already set. The menu closes then too, but
    // the comparison keeps it from counting as a change.
    if (ImGui::RadioButton(label.c_str(), band.kind == kind)) {
      changed = band.kind != kind;
      band.kind = kind;
      ImGui::CloseCurrentPopup();
    }
    theme::probe::note_last(label, "radio");
  }
  ImGui::Separator();
  // Unlike the other entries, the checkbox leaves the menu open, so the band can be switched and
  // adjusted in one visit.
  bool on = band.enabled;
  if (ImGui::Checkbox(std::string(i18n::pick(BAND_ON)).c_str(), &on)) {
    band.enabled = on;
    changed = true;
  }
  theme::probe::note_last(i18n::pick(BAND_ON), "checkbox");
  if (ImGui::MenuItem(std::string(i18n::pick(ZERO)).c_str())) {
    if (band.gain_db != 0.0) {
      band.gain_db = 0.0;
      changed = true;
    }
    ImGui::CloseCurrentPopup();
  }
  theme::probe::note_last(i18n::pick(ZERO), "button");
  if (ImGui::MenuItem(std::string(i18n::pick(DEFAULTS)).c_str())) {
    const Band d = default_band(index);
    // The comparison has to come before the assignment, and the earlier value of changed is kept
    // so that this entry cannot hide another change.
    changed = changed || band != d;
    band = d;
    ImGui::CloseCurrentPopup();
  }
  theme::probe::note_last(i18n::pick(DEFAULTS), "button");
  return changed;
}

// ---- the curve ----------------------------------------------------------------------------------

namespace {

// With more than one model, which shape is whose: a filled circle or square, the model's name
// and the numbers of its bands, at the plot's top right corner.
void paint_legend(const Picture& p, std::span<const BandIndex> shown) {
  constexpr float TEXT = 10.5f, HALF = 4.5f, GAP = 4.0f, BETWEEN = 12.0f, PAD = 6.0f;
  // The widths are measured first because the legend is aligned to the right: its left edge is
  // known only once all entries are.
  struct Entry {
    bool square;
    std::string text;
    float width;
  };
  const Painter painter{p.dl};
  std::vector<Entry> entries;
  for (std::size_t m = 0; m < p.models.size(); ++m) {
    // The first and last offered bands of this model give the number range of its entry, in the
    // order in which shown lists them.
    std::optional<BandIndex> first, last;
    for (BandIndex i : shown) {
      if (i / BANDS != m) continue;
      if (!first) first = i;
      last = i;
    }
    // A model with no offered band has no points on the plot and so gets no entry.
    if (!first) continue;
    const std::string numbers = fmt::format("{}\u2013{}", shown_number(*first, p.groups), shown_number(*last, p.groups));
    const std::string* name = p.groups ? p.groups->name_of(m) : nullptr;
    std::string text = name ? *name + " " + numbers : numbers;
    const float width = 2.0f * HALF + GAP + painter.size(text, TEXT).x;
    entries.push_back({m % 2 == 1, std::move(text), width});
  }
  // With a single entry there are no shapes to tell apart, so nothing is drawn.
  if (entries.size() < 2) return;
  float total = 0.0f;
  for (const auto& e : entries) total += e.width;
  // Gaps count only between entries: widths of 60 and 70 give 60 + 70 + 12 = 142. The test above
  // guarantees at least two entries, so the subtraction cannot wrap.
  total += BETWEEN * static_cast<float>(entries.size() - 1);
  const ImRect r = im(p.plot.rect);
  const float line = painter.size("0", TEXT).y;
  float x = std::round(r.Max.x - PAD - total);
  const float top = r.Min.y + 4.0f;
  // A plate under it, so that the grid and the curves do not run through the words.
  p.dl->AddRectFilled(ImVec2(x - 5.0f, top - 2.0f), ImVec2(r.Max.x - PAD + 5.0f, top + line + 2.0f),
                      ink(theme::scaled(p.tokens.extreme_fill, 0.85f)), 4.0f);
  const ImU32 legend_ink = ink(p.tokens.text_muted);
  for (const auto& e : entries) {
    const ImVec2 c(x + HALF, top + line * 0.5f);
    if (e.square)
      p.dl->AddRectFilled(ImVec2(c.x - HALF, c.y - HALF), ImVec2(c.x + HALF, c.y + HALF), legend_ink, 1.5f);
    else
      p.dl->AddCircleFilled(c, HALF, legend_ink);
    painter.text(ImVec2(x + 2.0f * HALF + GAP, top), e.text, TEXT, p.tokens.text_muted);
    theme::probe::note(e.text, "legend", ImRect(x, top, x + e.width, top + line));
    x += e.width + BETWEEN;
  }
}

}  // namespace

// Reserves the area, lets the pointer act on the points, then paints with the values that result,
// so a drag shows in the same frame. Bands are edited in place and the result tells whether that
// happened. Selections made here go to pending_selection, which show() applies at the end of the
// frame.
bool curve(EqEditor& editor, std::span<EqModel> bands, const Groups* groups, bool emphasised,
           std::optional<std::span<const EqModel>> compare,
           std::span<const eqlimits::Limits> limits, float height) {
  ImGuiContext& g = *GImGui;
  const ImGuiIO& io = ImGui::GetIO();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const Rect widget{origin.x, origin.y, origin.x + width, origin.y + height};
  // Claims the space in the layout; the points are then added on top of it at their own screen
  // positions.
  ImGui::Dummy(ImVec2(width, height));
  theme::probe::note("eq_curve", "plot", im(widget));

  // During a drag the range stays as it was at the start. Recomputed from the bands being moved,
  // the scale could shift under the pointer and the point would run away from it.
  const double range = editor.drag ? editor.drag->range : display_range(bands, groups);
  const Plot plot = Plot::within(widget, range);
  const auto shown = offered(groups, bands.size());
  // These positions come from the values at the start of the frame and serve for pointing only;
  // painting places the points again.
  const auto at =
      placed(editor.drag ? std::optional(editor.drag->band) : std::nullopt, bands, plot, shown,
             editor.selected);
  // The state before any edit, which hold() needs beside the new one.
  const std::vector<EqModel> before(bands.begin(), bands.end());
  bool changed = false;
  std::optional<BandIndex> hovered;

  // A locked editor drops a running drag and skips all pointer handling, so hovered stays empty
  // and nothing is changed.
  if (disabled()) {
    editor.drag.reset();
  } else {
    // The band the pointer is on: the dragged one, else the topmost point within 9.5 px, else the
    // nearest within 12 px.
    std::optional<BandIndex> pointed;
    // A pressed point is an active item and would otherwise make the window count as not hovered.
    const bool pointer = ImGui::IsMousePosValid() &&
                         ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    if (editor.drag) {
      pointed = editor.drag->band;
    } else if (pointer) {
      // on_top lists the points from bottom to top, so walking it backwards meets the uppermost
      // one first.
      const auto order = on_top(editor.selected, shown);
      for (auto it = order.rbegin(); it != order.rend() && !pointed; ++it)
        if (std::hypot(at[*it].x - io.MousePos.x, at[*it].y - io.MousePos.y) <= 9.5f) pointed = *it;
      float best = 12.0f;
      if (!pointed)
        for (BandIndex i : order) {
          const float d = std::hypot(at[i].x - io.MousePos.x, at[i].y - io.MousePos.y);
          // The first candidate may lie at exactly 12 px; after that a point must be strictly
          // nearer, so between equal distances the earlier one in the order stays.
          if (d <= best && (!pointed || d < best)) pointed = i, best = d;
        }
    }
    // Putting the pointed band on top makes its hit square win where squares overlap, so the
    // choice by distance decides and not the usual stacking.
    const auto stacking = on_top(pointed, shown);
    // The hit squares overlap: the last one drawn (on top) takes the pointer.
    std::optional<BandIndex> under;
    // While any item is held no point counts as under the pointer, so a drag that passes over
    // other points does not grab them.
    if (pointer && g.ActiveId == 0)
      for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
        if (ImRect(at[*it].x - 12, at[*it].y - 12, at[*it].x + 12, at[*it].y + 12)
                .Contains(io.MousePos)) {
          under = *it;
          break;
        }

    for (BandIndex i : stacking) {
      const PointScope scope(i);
      const ImGuiID id = ImGui::GetID("hit");
      const ImRect hit(at[i].x - 12, at[i].y - 12, at[i].x + 12, at[i].y + 12);
      // Registers the square as an item without keyboard navigation. Presses are handled by hand
      // below, because an ordinary button would not follow the stacking chosen above.
      ImGui::ItemAdd(hit, id, nullptr, ImGuiItemFlags_NoNav);
      // The library clears an active id that no item claims during a frame; this keeps the press
      // alive while the pointer is away from the square.
      ImGui::KeepAliveID(id);
      Band& band = band_at(bands, i);
      const bool over = under == i;
      // Remembers which button started the press, since later frames must follow the same one
      // until it is released.
      const ImGuiID button_key = theme::combined(id, "button");

      if (over && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                   ImGui::IsMouseClicked(ImGuiMouseButton_Right))) {
        ImGui::SetActiveID(id, window);
        ImGui::FocusWindow(window);
        theme::memory().set<unsigned>(button_key,
                                      ImGui::IsMouseClicked(ImGuiMouseButton_Left) ? 0u : 1u);
      }
      const bool active = g.ActiveId == id;
      if (active) {
        const int button = static_cast<int>(theme::memory().get<unsigned>(button_key).value_or(0));
        const bool shift = io.KeyShift;
        // True only once the pointer has moved past the library's drag threshold, so a small
        // tremble during a press still counts as a click.
        if (!editor.drag && ImGui::IsMouseDragging(button)) {
          // Stores the band's starting values and the plot's range. The right button, Ctrl or
          // Super selects the Q mode here once; changing those keys later does not switch a
          // running drag.
          editor.drag =
              DragState{i, {}, plot.range, band, button == 1 || io.KeyCtrl || io.KeySuper, shift};
          editor.pending_selection = i;
        }
        if (editor.drag && editor.drag->band == i && ImGui::IsMouseDown(button)) {
          DragState& d = *editor.drag;
          const Point delta{io.MousePos.x - io.MouseClickedPos[button].x,
                            io.MousePos.y - io.MouseClickedPos[button].y};
          // Each frame is computed from the stored start and the whole offset, not from the last
          // frame's result, so rounding and limits do not add up along the way.
          Point offset{delta.x - d.origin.x, delta.y - d.origin.y};
          // Pressing or releasing Shift starts a new reference at the current values. After 50 px,
          // Shift and 10 more px give an offset of 10 * 0.2 = 2 px; without the new origin the
          // first 50 px would be rescaled too and the point would jump.
          if (shift != d.fine) {
            d.start = band;
            d.origin = delta;
            d.fine = shift;
            offset = {};
          }
          const float k = shift ? 0.2f : 1.0f;
          const Plot frozen{plot.rect, d.range};
          // The Q mode uses only the vertical movement; the other one uses both directions and
          // receives the frequency span of the band's model.
          Band next = d.q_mode ? drag_q(d.start, shift, offset.y * k)
                               : drag_freq_gain(d.start, frozen, shift, span_of(groups, i / BANDS),
                                                offset.x * k, offset.y * k);
          // Moving a band that is off switches it on, but only once its values differ from the
          // start, so a drag without effect leaves it off.
          if (next != d.start) next.enabled = true;
          if (next != band) {
            band = next;
            changed = true;
          }
        }
        // A release ends either a drag or a plain click. Only the click can open the menu, so a
        // right-button drag that sets Q does not end in a popup.
        if (ImGui::IsMouseReleased(button)) {
          if (editor.drag && editor.drag->band == i) {
            editor.drag.reset();
          } else {
            editor.pending_selection = i;
            if (button == 1) ImGui::OpenPopup("eq_band_menu");
          }
          // The id was made active by hand, so it must be released by hand too; otherwise no other
          // item could be pressed.
          ImGui::ClearActiveID();
          theme::memory().remove(button_key);
        }
      }
      // A band already at 0 dB is left out, so that the double click is not reported as a change.
      if (over && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && band.gain_db != 0.0) {
        band.gain_db = 0.0;
        changed = true;
      }
      // Asked for every point in every frame, because a popup stays open only while it is
      // submitted again under the id that opened it.
      if (ImGui::BeginPopup("eq_band_menu")) {
        if (band_menu(band, i, groups)) changed = true;
        ImGui::EndPopup();
      }
      // The active point counts as hovered even when the pointer has left its square, which
      // happens as soon as a drag is held back by a limit.
      if (over || active) hovered = i;
      const bool dragging_other = editor.drag && editor.drag->band != i;
      if (!editor.drag || dragging_other) {
        if (over)
          ImGui::SetMouseCursor(io.KeyCtrl || io.KeySuper ? ImGuiMouseCursor_ResizeNS
                                                          : ImGuiMouseCursor_Hand);
      } else if (editor.drag->band == i) {
        ImGui::SetMouseCursor(editor.drag->q_mode ? ImGuiMouseCursor_ResizeNS
                                                  : ImGuiMouseCursor_ResizeAll);
      }
    }
    // Ends a drag whose release no point handled, for instance when its band is no longer offered
    // and its loop pass does not run.
    if (editor.drag && !ImGui::IsAnyMouseDown()) editor.drag.reset();
    // Runs after all points are handled, so the limits see the complete edit of the frame against
    // the state before it.
    if (changed) hold(editor, bands, before, limits);
  if (const auto typed = std::exchange(editor.typed_gain, std::nullopt)) hold_typed_gain(editor, bands, *typed);
  }

  // The first that applies wins: the dragged band, the one under the pointer, the row pointed at
  // in the table, the selection. The table's row comes from the previous frame, since the table is
  // drawn after the curve.
  std::optional<BandIndex> highlighted = editor.drag          ? std::optional(editor.drag->band)
                                         : hovered            ? hovered
                                         : editor.table_hover ? editor.table_hover
                                                              : editor.selected;
  const Tokens& tokens = theme::tokens_of();
  Picture p{
      tokens,     ImGui::GetWindowDrawList(), widget, plot, bands, groups, emphasised, compare,
      highlighted};
  paint_grid(p);
  paint_curves(p);
  paint_legend(p, shown);

  // Placed again because a drag, the menu or the limits may have changed values since the first
  // placing; the old positions would lag a frame behind.
  const auto now =
      placed(editor.drag ? std::optional(editor.drag->band) : std::nullopt, bands, plot, shown,
             editor.selected);
  const auto order =
      on_top(editor.drag ? std::optional(editor.drag->band) : editor.selected, shown);
  // The margin lets a point at the plot's edge show whole: its radius of up to 9.5 px plus the
  // selection ring 3 px further out.
  const ImRect clip = im(plot.rect.grown(13.0f));
  p.dl->PushClipRect(clip.Min, clip.Max, true);
  // A point moved up or down to make room stays tied to where its values put it: a thin line
  // from it to a dot at its frequency and gain, under the points.
  for (BandIndex i : order) {
    const Band& band = band_at(bands, i);
    const ImVec2 natural(plot.x(band.freq_hz), plot.y(band.gain_db));
    // Less than a pixel apart means the point sits where its values put it, so it needs no tie.
    if (std::hypot(now[i].x - natural.x, now[i].y - natural.y) < 1.0f) continue;
    const ImU32 colour = ink(theme::scaled(band_colour(i, tokens.dark), 0.8f));
    p.dl->AddLine(im(now[i]), natural, colour, 1.0f);
    p.dl->AddCircleFilled(natural, 2.5f, colour);
  }
  for (BandIndex i : order) {
    paint_point(p.dl, tokens, i, shown_number(i, groups), band_at(bands, i).enabled,
                highlighted == i, editor.selected == i, im(now[i]));
    theme::probe::note(band_title(i, groups), "eq_point",
                       ImRect(now[i].x - 12, now[i].y - 12, now[i].x + 12, now[i].y + 12));
  }
  p.dl->PopClipRect();
  // The bubble comes last and outside the points' clip, so it covers the points and may reach
  // beyond the plot.
  if (editor.drag)
    paint_bubble(p, editor, editor.drag->band, true, editor.drag->q_mode, now, shown);
  else if (hovered)
    paint_bubble(p, editor, *hovered, false, false, now, shown);
  return changed;
}

// ---- band controls ------------------------------------------------------------------------------

theme::Response band_badge(BandIndex index, const Groups* groups, bool on, bool selected) {
  // An invisible button takes the clicks and paint_point draws over it, so the badge looks like
  // the band's point on the curve. The caller decides what a click does.
  ImGui::PushID("eq_badge");
  ImGui::PushID(static_cast<int>(index));
  theme::Response r;
  r.clicked = ImGui::InvisibleButton("badge", ImVec2(26.0f, 24.0f));
  r.hovered = ImGui::IsItemHovered();
  r.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  r.id = ImGui::GetItemID();
  const std::string title = band_title(index, groups);
  theme::probe::note(title, "badge", r.rect, r.id);
  paint_point(ImGui::GetWindowDrawList(), theme::tokens_of(), index, shown_number(index, groups),
              on, false, selected, r.rect.GetCenter());
  if (r.hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", title.c_str());
  }
  ImGui::PopID();
  ImGui::PopID();
  return r;
}

theme::Response band_switch(Band& band, std::size_t shown) {
  // The same sentence names the switch and serves as its tooltip, so a switch without a visible
  // caption can still be identified.
  const std::string tip = i18n::format_current(BAND_N_ON, std::to_string(shown));
  auto r = widgets::toggle_ui(tip, band.enabled);
  if (r.hovered) ImGui::SetTooltip("%s", tip.c_str());
  return r;
}

// Wide enough for the longest kind's name in the current language ("Kuhschwanz tief").
float kind_combo_width() {
  using K = ampwire::eq::EqBandType;
  float widest = 0.0f;
  for (K kind : {K::BoostCut, K::ShelfLo, K::ShelfHi}) {
    const std::string_view name = kind_name(kind);
    widest = std::max(widest, ImGui::CalcTextSize(name.data(), name.data() + name.size()).x);
  }
  // The frame height leaves room for the arrow button and the padding for both sides of the text;
  // short names still get 112 px.
  return std::max(112.0f, widest + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x);
}

std::pair<bool, theme::Response> kind_combo(Band& band, BandIndex index) {
  using K = ampwire::eq::EqBandType;
  bool changed = false;
  ImGui::PushID("eq_kind");
  ImGui::PushID(static_cast<int>(index));
  ImGui::SetNextItemWidth(kind_combo_width());
  const std::string preview(kind_name(band.kind));
  const bool open = ImGui::BeginCombo("##kind", preview.c_str());
  // Read before the options are drawn, since each of them replaces the library's last item.
  theme::Response r;
  r.rect = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  r.hovered = ImGui::IsItemHovered();
  r.id = ImGui::GetItemID();
  theme::probe::note(preview, "combo", r.rect, r.id);
  if (open) {
    for (K kind : {K::BoostCut, K::ShelfLo, K::ShelfHi}) {
      const std::string label(kind_name(kind));
      // Choosing the kind already set closes the list without counting as a change.
      if (ImGui::Selectable(label.c_str(), band.kind == kind) && band.kind != kind) {
        band.kind = kind;
        changed = true;
      }
      theme::probe::note_last(label, "option");
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
  r.changed = changed;
  return {changed, r};
}

FieldResponse band_field(EqEditor& editor, Band& band, std::pair<double, double> span,
                         BandIndex index, Field field, const ColumnTexts* column) {
  // The control's range always holds the stored value, so that a band set beyond the usual limits
  // is shown as it is; a change is then held to the limits.
  struct Spec {
    // Points into the band itself, so the control edits the stored value directly.
    double* value;
    std::pair<double, double> range;
    double speed;
    std::string (*text)(double);
    std::optional<double> (*parser)(std::string_view);
    std::string_view suffix;
    // band_panel repeats these widths to decide whether a field fits on the line; both places must
    // be changed together.
    float width;
    const char* id;
  };
  // Gain is handled after the switch, so the lambda returns a complete Spec on every path.
  const auto spec = [&]() -> Spec {
    switch (field) {
      case Field::Frequency:
        // With a span of 20 to 200 Hz and a stored 250 Hz, the control runs from 20 to 250. The
        // drag speed grows with the frequency, 4 at 1000 Hz, and stops shrinking at 0.05, reached
        // at 12.5 Hz.
        return {&band.freq_hz,
                {std::fmin(span.first, band.freq_hz), std::fmax(span.second, band.freq_hz)},
                std::fmax(0.004 * band.freq_hz, 0.05),
                freq_field,
                text::parse_hz,
                "\u00a0Hz",
                92.0f,
                "freq"};
      case Field::Q:
        // The speed follows the value here too: 0.05 at a Q of 10, and no less than 0.001, which
        // is reached at 0.2.
        return {&band.q,
                {std::fmin(band.q, 0.05), std::fmax(band.q, 65.0)},
                std::fmax(0.005 * band.q, 0.001),
                q_field,
                text::parse_number,
                "",
                62.0f,
                "q"};
      case Field::Gain:
        break;
    }
    return {&band.gain_db,
            {std::fmin(band.gain_db, -30.0), std::fmax(band.gain_db, 30.0)},
            0.05,
            gain_field,
            text::parse_number,
            "\u00a0dB",
            80.0f,
            "gain"};
  }();
  FieldResponse out;
  ImGui::PushID(static_cast<int>(index));
  // Taken before the control runs, because the control writes straight into the band.
  const double before = *spec.value;
  ImGui::SetNextItemWidth(spec.width);
  const auto text = spec.text;
  // Uses the texts prepared for a whole column. It reads column without a check, so it is
  // installed below only when column is not null.
  const auto in_column = [column, field](double v) {
    switch (field) {
      case Field::Frequency: return column->freq(v);
      case Field::Q: return column->q(v);
      case Field::Gain: break;
    }
    return column->gain(v);
  };
  widgets::DragCustom::Formatter formatter = [text](double v, widgets::Decimals) { return text(v); };
  if (column) formatter = [in_column](double v, widgets::Decimals) { return in_column(v); };
  // What was typed, before any limit: a number that changed on its way in is said, not swallowed.
  std::optional<double> typed;
  const auto parser = spec.parser;
  const theme::Response r = widgets::DragCustom(*spec.value)
                                .range(spec.range.first, spec.range.second)
                                .speed(spec.speed)
                                .custom_formatter(std::move(formatter))
                                .parser([&typed, parser](std::string_view t) { return typed = parser(t); })
                                .suffix(spec.suffix)
                                .ui(spec.id);
  // Whatever was typed or dragged, a frequency stays within its group's span.
  if (field == Field::Frequency && band.freq_hz != before) {
    // The control's own range may be wider than the span to show an outlying value, so the limit
    // is applied here, and only after a change: an untouched value outside the span stays as
    // stored.
    band.freq_hz = std::clamp(band.freq_hz, span.first, span.second);
    // Typing 500 with a span of 20 to 200 Hz stores 200 and leaves a note. A later change of the
    // same band that is not typed outside the span clears it; notes of other bands are not
    // touched.
    if (typed && (*typed < span.first || *typed > span.second))
      editor.held_frequency = HeldFrequency{index, span, band.freq_hz};
    else if (editor.held_frequency && editor.held_frequency->band == index)
      editor.held_frequency.reset();
  }
  // The gain only records what was typed and the range that cut it; show() passes it on to
  // hold_typed_gain once the fields are done.
  if (field == Field::Gain && typed && (*typed < spec.range.first || *typed > spec.range.second))
    editor.typed_gain = TypedGain{index, *typed, spec.range};
  // Compared after the clamp, so an entry that ends at the old value is not reported as a change.
  out.changed = *spec.value != before;
  if (field == Field::Gain && r.hovered && editor.held_note && editor.held_note->standing &&
      editor.held_note->band == index)
    ImGui::SetTooltip("%s", std::string(editor.held_note->reason.message().text()).c_str());
  out.hovered = r.hovered || ImGui::IsItemHovered();
  // While typing, the last item is the text field that replaced the drag area.
  out.focused = ImGui::GetItemID() != r.id && ImGui::IsItemActive();
  ImGui::PopID();
  return out;
}

// ---- the editor ---------------------------------------------------------------------------------

namespace {

// Shows the band's title, kind and frequency, with a marker for a band that is off, so that it can
// be found without opening it.
std::string picker_entry(BandIndex i, const Band& band, const Groups* groups) {
  std::string t = band_title(i, groups) + " — " + std::string(kind_name(band.kind)) + " " +
                  text::hz_value(band.freq_hz) + std::string(NBSP) + "Hz";
  if (!band.enabled) t += i18n::pick(OFF);
  return t;
}

// The picker, the help hint and, for a selected band, its controls. True when a band changed.
bool band_panel(EqEditor& editor, std::span<EqModel> bands, const Groups* groups,
                std::optional<BandIndex> valid) {
  bool changed = false;
  const std::string preview = valid ? band_title(*valid, groups) : std::string(i18n::pick(CHOOSE));
  ImGui::SetNextItemWidth(170.0f);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 420.0f));
  // The largest height lets the list use the 420 px set just above instead of the library's
  // shorter default.
  const bool open =
      ImGui::BeginCombo("##eq_band_pick", preview.c_str(), ImGuiComboFlags_HeightLargest);
  theme::probe::note_last(preview, "combo");
  if (open) {
    for (BandIndex i : offered(groups, bands.size())) {
      const std::string entry = picker_entry(i, band_at(bands, i), groups);
      ImGui::PushID(static_cast<int>(i));
      // The choice waits until the end of the frame, since valid and the id scope around this
      // panel were already fixed from the old selection.
      if (ImGui::Selectable(entry.c_str(), editor.selected == i)) editor.pending_selection = i;
      theme::probe::note_last(entry, "option");
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  theme::info_hint(i18n::pick(HELP));
  // With no usable selection the panel consists of the picker and the hint alone.
  if (!valid) return false;

  const BandIndex i = *valid;
  Band& band = band_at(bands, i);
  const std::size_t number = shown_number(i, groups);
  const auto span = span_of(groups, i / BANDS);
  theme::same_line_if_fits(26.0f);
  band_badge(i, groups, band.enabled, true);
  theme::same_line_if_fits(ImGui::GetFrameHeight() * 1.8f);
  if (band_switch(band, number).changed) changed = true;
  // The switch stays outside the disabled part, or a band that is off could not be switched on
  // again. As it runs first, a click on it enables the fields in the same frame.
  ImGui::BeginDisabled(!band.enabled);
  theme::same_line_if_fits(kind_combo_width());
  if (kind_combo(band, i).first) changed = true;
  struct Labelled {
    std::string_view label;
    Field field;
    float width;
  };
  for (const Labelled& f : {Labelled{i18n::pick(FREQUENCY), Field::Frequency, 92.0f},
                            Labelled{"Q", Field::Q, 62.0f}, Labelled{"Gain", Field::Gain, 80.0f}}) {
    const float label_w = ImGui::CalcTextSize(f.label.data(), f.label.data() + f.label.size()).x;
    theme::same_line_if_fits(6.0f + label_w + ImGui::GetStyle().ItemSpacing.x + f.width);
    // Together with the spacing that SameLine adds, this makes a gap of 6 px: with a spacing of 4,
    // the dummy is 2 px wide.
    ImGui::Dummy(ImVec2(6.0f - ImGui::GetStyle().ItemSpacing.x, 0.0f));
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    theme::form_label(f.label);
    ImGui::SameLine();
    if (band_field(editor, band, span, i, f.field).changed) changed = true;
    ImGui::EndGroup();
  }
  ImGui::EndDisabled();
  return changed;
}

// A value typed or dragged beyond a limit is said by the fields, not only in the point's bubble
// and the field's hover text: the number the user typed changed without a word otherwise.
struct Held {
  BandIndex band = 0;
  std::string text;
  // Refers to the flag in the editor's note, so that scrolling to a new line happens once and not
  // in every frame.
  bool* brought_into_view = nullptr;
};

std::vector<Held> held_texts(EqEditor& editor, std::span<const EqModel> bands, const Groups* groups) {
  // A note may name a band that the models no longer have or that the groups keep out; such a band
  // has no row, and band_at would read past the end for the former.
  const auto shown = [&](BandIndex i) { return i < bands.size() * BANDS && !(groups && groups->keeps_out(i)); };
  std::vector<Held> out;
  if (auto& f = editor.held_frequency; f && f->standing && shown(f->band)) {
    const auto hz = [](double v) { return text::hz_value(v) + std::string(NBSP) + "Hz"; };
    out.push_back({f->band,
                   i18n::format_current(FREQUENCY_HELD_AT, band_title(f->band, groups),
                                        hz(band_at(bands, f->band).freq_hz), hz(f->span.first), hz(f->span.second)),
                   &f->brought_into_view});
  }
  // Independent of the frequency note above, so one band can have two lines, the frequency first.
  if (auto& n = editor.held_note; n && n->standing && shown(n->band)) {
    const std::string gain = gain_field(band_at(bands, n->band).gain_db) + std::string(NBSP) + "dB";
    out.push_back({n->band,
                   i18n::format_current(HELD_AT, band_title(n->band, groups), gain,
                                        std::string(n->reason.message().text())),
                   &n->brought_into_view});
  }
  return out;
}

// The panel's right edge in view: the equaliser's panel scrolls sideways under a wide table, and
// the line wraps where the user can read it.
float visible_right() { return ImGui::GetCurrentWindow()->InnerClipRect.Max.x; }

ImU32 warning_colour() { return ink(theme::colour_of(theme::tokens_of(), theme::Tone::Warning)); }

// The line under the selected band's fields.
void held_line(const std::string& text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(theme::colour_of(theme::tokens_of(), theme::Tone::Warning)));
  // The region's right edge moves left as the window scrolls sideways; adding the scroll back
  // cancels that shift.
  theme::wrapped_text(text, ImGui::GetWindowContentRegionMax().x + ImGui::GetScrollX());
  ImGui::PopStyleColor();
  theme::probe::note(text, "status", ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

struct TableState {
  std::optional<BandIndex> hovered;
  // The band whose field is being typed in, which keeps it highlighted on the curve when the
  // pointer has left its row.
  std::optional<BandIndex> focused;
  bool changed = false;
};

// The held line's place: a row of the table under its band's row, the text drawn once the table
// is done so that it runs across the columns rather than inside the first.
struct HeldRow {
  std::string text;
  // The text as wrapped for the current width, kept so that the drawing uses as many lines as the
  // row has reserved.
  std::vector<std::string> lines;
  ImVec2 at;
};

// Reserves the row under the held band for its line; the panel scrolls once to show a new line
// cut at its bottom, since the user is typing just above it. A line that comes while a point is
// dragged on the curve is never scrolled to: the panel would pull the curve from under the
// pointer, and the point's bubble already says it.
HeldRow held_row(std::string text, bool& brought_into_view, bool dragging) {
  ImGui::TableNextRow();
  ImGui::TableSetColumnIndex(0);
  HeldRow row{std::move(text), {}, ImGui::GetCursorScreenPos()};
  // At least 40 px are kept for wrapping, even when the row starts near or beyond the visible
  // edge. The lines are copied because the views refer to row.text, whose buffer may move when the
  // row does.
  for (const std::string_view line : theme::wrap_lines(row.text, std::max(visible_right() - row.at.x, 40.0f)))
    row.lines.emplace_back(line);
  // The width of zero reserves only height, so a long text does not widen the first column.
  ImGui::Dummy(ImVec2(0.0f, ImGui::GetTextLineHeight() * static_cast<float>(row.lines.size())));
  // The flag is set the first time the row is drawn, during a drag as well, so the panel does not
  // jump once the drag ends.
  if (!std::exchange(brought_into_view, true) && !dragging &&
      ImGui::GetItemRectMax().y > ImGui::GetCurrentWindow()->InnerClipRect.Max.y)
    ImGui::SetScrollHereY(1.0f);
  return row;
}

void paint_held_row(const HeldRow& row) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float line = ImGui::GetTextLineHeight();
  float right = row.at.x;
  for (std::size_t k = 0; k < row.lines.size(); ++k) {
    const auto& l = row.lines[k];
    const ImVec2 at(row.at.x, row.at.y + line * static_cast<float>(k));
    dl->AddText(at, warning_colour(), l.data(), l.data() + l.size());
    // The widest line bounds the noted rectangle; the drawing itself does not depend on it.
    right = std::max(right, at.x + ImGui::CalcTextSize(l.data(), l.data() + l.size()).x);
  }
  theme::probe::note(row.text, "status",
                     ImRect(row.at, ImVec2(right, row.at.y + line * static_cast<float>(row.lines.size()))));
}

// Lays out a heading, then a row for each band not kept out, with held lines below their bands.
// Edits go straight into the bands; the returned state tells show() which row is pointed at or
// typed in and whether to apply the limits.
TableState band_table(EqEditor& editor, std::span<EqModel> bands, const Groups* groups) {
  TableState state;
  // Collected before the fields run, so a note that arises in this frame gets its line in the next
  // one.
  const auto held = held_texts(editor, bands, groups);
  std::vector<HeldRow> held_at;
  const Tokens& tokens = theme::tokens_of();
  // The column texts are built from all visible bands together, so each column can be formatted as
  // a whole and not cell by cell.
  std::vector<Band> shown;
  for (BandIndex i = 0; i < bands.size() * BANDS; ++i)
    if (!(groups && groups->keeps_out(i))) shown.push_back(band_at(bands, i));
  const ColumnTexts column = column_texts(shown);
  theme::table("eq_bands", 7, [&] {
    ImGui::TableNextRow();
    for (std::string_view h :
         {i18n::pick(BAND), i18n::pick(ON), i18n::pick(TYPE), i18n::pick(FREQUENCY),
          std::string_view("Q"), std::string_view("Gain")}) {
      ImGui::TableNextColumn();
      theme::styled_label(h, tokens.text_muted, 11.0f);
    }
    // The seventh column has no heading and its cells stay empty.
    ImGui::TableNextColumn();
    for (BandIndex i = 0; i < bands.size() * BANDS; ++i) {
      // Tested before bands are skipped, so a model's name still appears when its first band is
      // kept out.
      if (i % BANDS == 0 && groups)
        if (const std::string* name = groups->name_of(i / BANDS)) {
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          theme::styled_label(*name, tokens.text, 12.5f);
          for (int c = 1; c < 7; ++c) ImGui::TableNextColumn();
        }
      if (groups && groups->keeps_out(i)) continue;
      Band& band = band_at(bands, i);
      ImGui::TableNextRow();
      // Several rows hold the same kinds of controls; the band's index keeps their ids apart.
      ImGui::PushID(static_cast<int>(i));
      bool hovered = false, focused = false;
      ImGui::TableNextColumn();
      const auto badge = band_badge(i, groups, band.enabled, editor.selected == i);
      if (badge.clicked) editor.selected = i;
      hovered |= badge.hovered;
      ImGui::TableNextColumn();
      const auto sw = band_switch(band, shown_number(i, groups));
      hovered |= sw.hovered;
      state.changed |= sw.changed;
      // The badge and the switch come before this, so a band that is off can still be selected and
      // switched on.
      ImGui::BeginDisabled(!band.enabled);
      ImGui::TableNextColumn();
      const auto [kind_changed, kind] = kind_combo(band, i);
      hovered |= kind.hovered;
      state.changed |= kind_changed;
      const auto span = span_of(groups, i / BANDS);
      for (Field f : {Field::Frequency, Field::Q, Field::Gain}) {
        ImGui::TableNextColumn();
        const auto r = band_field(editor, band, span, i, f, &column);
        hovered |= r.hovered;
        focused |= r.focused;
        state.changed |= r.changed;
      }
      ImGui::EndDisabled();
      ImGui::TableNextColumn();
      ImGui::PopID();
      if (hovered) state.hovered = i;
      if (focused) state.focused = i;
      // Added after the band's own cells, as each held line starts a new table row.
      for (const Held& h : held)
        if (h.band == i) held_at.push_back(held_row(h.text, *h.brought_into_view, editor.drag.has_value()));
    }
  });
  for (const HeldRow& row : held_at) paint_held_row(row);
  return state;
}

}  // namespace

// Runs one frame of the editor: the curve first, then the table or the panel of the selected band.
// Each half is held to the limits separately, and the result is true when either changed a band.
// The selection is settled at the end.
bool show(EqEditor& editor, std::span<EqModel> bands, const Groups* groups, bool fields,
          bool emphasised, std::optional<std::span<const EqModel>> compare,
          std::span<const eqlimits::Limits> limits) {
  if (editor.selected && groups && groups->keeps_out(*editor.selected)) editor.selected.reset();
  follow_held(editor, bands);
  const float height = fields ? 170.0f : 260.0f;
  // Without a table nothing would renew this value, and a stale row would stay highlighted on the
  // curve.
  if (!fields) editor.table_hover.reset();
  const bool curve_changed = curve(editor, bands, groups, emphasised, compare, limits, height);
  ImGui::Dummy(ImVec2(0.0f, 4.0f - ImGui::GetStyle().ItemSpacing.y));
  // Taken after the curve, whose own changes are already held, so the second hold() compares only
  // what the fields did.
  const std::vector<EqModel> before(bands.begin(), bands.end());
  bool changed = false;
  if (fields) {
    const TableState t = band_table(editor, bands, groups);
    // A click on any control of a row also selects its band, not only one on the badge.
    if (t.hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) ||
                      ImGui::IsMouseClicked(ImGuiMouseButton_Right)))
      editor.selected = *t.hovered;
    // Used by the curve in the next frame; the pointer takes precedence over the field being typed
    // in.
    editor.table_hover = t.hovered ? t.hovered : t.focused;
    changed = t.changed;
  } else {
    // The selection may come from a larger set of models, so its index is checked before the panel
    // reads the band.
    std::optional<BandIndex> valid;
    if (editor.selected && *editor.selected < bands.size() * BANDS &&
        !(groups && groups->keeps_out(*editor.selected)))
      valid = editor.selected;
    // The panel's widgets keep their state per band.
    ImGui::PushID("eq_band");
    ImGui::PushID(valid ? static_cast<int>(*valid) : -1);
    changed = band_panel(editor, bands, groups, valid);
    ImGui::PopID();
    ImGui::PopID();
  }
  if (changed) hold(editor, bands, before, limits);
  // Taking the value out of the slot makes sure a typed gain is handled once. It follows hold(),
  // so the gain has already been through the general limits.
  if (const auto typed = std::exchange(editor.typed_gain, std::nullopt)) hold_typed_gain(editor, bands, *typed);
  // The table says it under the band's own row.
  if (!fields)
    for (const Held& h : held_texts(editor, bands, groups)) held_line(h.text);
  // Applied last, so the whole frame was drawn with one selection; a choice on the curve or in the
  // picker replaces one made by a click in the table.
  if (editor.pending_selection) editor.selected = editor.pending_selection;
  editor.pending_selection.reset();
  return curve_changed || changed;
}

}  // namespace app::eq_editor
