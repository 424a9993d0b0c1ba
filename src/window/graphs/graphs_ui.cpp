/*
 * Draws frequency responses, phases and time curves as ImGui plots that can be panned and zoomed.
 * `response`, `phases` and `time` each fill a PlotSpec with default bounds, mark makers and
 * labellers, then hand it to `show_plot` with a callback that draws the curves; the Shown it
 * returns goes to `hover` for the pointer's readout. Bounds live in `theme::memory()` between
 * frames under keys made from ImGui IDs, so a plot keeps its zoom as long as it is called under
 * the same IDs. Input is applied to the bounds before the grid and curves are painted, so a drag
 * shows in the same frame. Frequency plots work in log10 of Hz throughout and turn back to Hz only
 * at their edges.
 */
#include "window/graphs/graphs_ui.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "text/text.hpp"

namespace app::graphs {
namespace {

using theme::Color;
using theme::Tokens;
using theme::u32;

constexpr double LOG_20K = 4.30103;  // log10 of 20 kHz, the frequency plots' right edge
// Labels up to 36 px wide (48 less the 12 px of padding added in `show_plot`) leave the axis at
// this width, so the frame's left edge stays put while the user zooms among them.
constexpr float MIN_Y_AXIS = 48.0f;

// A plain function to hand to `hovered_index`, as `std::log10` by itself names a set of overloads.
double log10_of(double hz) { return std::log10(hz); }

// Marks for a visible span drawn across `pixels`.
using MarksFn = std::vector<Mark> (*)(Span, double pixels);

std::vector<Mark> log_marks_for(Span s, double) { return log_marks(s); }
// Passes on how many decibels 8 pixels cover at this zoom: 60 dB over 120 px gives 60 * 8 / 120 =
// 4 dB.
std::vector<Mark> db_marks_for(Span s, double pixels) {
  return db_marks(s, (s.hi - s.lo) * 8.0 / pixels);
}
std::vector<Mark> degree_marks_for(Span s, double) { return degree_marks(s); }
std::vector<Mark> linear_marks_for(Span s, double pixels) { return linear_marks(s, pixels); }

// The plot's area on screen and the bounds it shows.
struct Canvas {
  ImDrawList* dl = nullptr;
  ImRect frame;
  Box box;

  // With x bounds 1 to 3 and a frame 200 px wide starting at 50, the value 2 has fx = 0.5 and
  // lands at 150; `x_at(150)` gives 2 back. The inverse holds only where the clamp did not act.
  ImVec2 at(double x, double y) const {
    const double fx = (x - box.x.lo) / (box.x.hi - box.x.lo);
    const double fy = (box.y.hi - y) / (box.y.hi - box.y.lo);
    // Far-off points are pulled in so that the draw list never meets an infinite coordinate.
    constexpr double FAR = 1e5;
    return {static_cast<float>(frame.Min.x + std::clamp(fx * frame.GetWidth(), -FAR, FAR)),
            static_cast<float>(frame.Min.y + std::clamp(fy * frame.GetHeight(), -FAR, FAR))};
  }
  double x_at(float sx) const {
    return box.x.lo + (sx - frame.Min.x) / frame.GetWidth() * (box.x.hi - box.x.lo);
  }
  double y_at(float sy) const {
    return box.y.hi - (sy - frame.Min.y) / frame.GetHeight() * (box.y.hi - box.y.lo);
  }
};

// What a plot function asks of `show_plot`. The two mark makers and the two labellers are called
// without a check, so they must be set, and `default_box` must have lo below hi on both axes
// because it is used as it stands when nothing is stored. A `request` is stored again on each
// frame it is present, overriding what the user did before.
struct PlotSpec {
  std::string_view word;  // "response", "phases", "time"
  ImGuiID link = 0;       // the group whose abscissa this plot shares; 0 for none
  float height = 120.0f;
  Box default_box;
  std::optional<Box> request;
  MarksFn x_marks = nullptr;
  MarksFn y_marks = nullptr;
  Labeller x_label;
  Labeller y_label;
  std::string_view caption;
};

// ---- per-id bounds ------------------------------------------------------------------------------

std::optional<Span> stored(ImGuiID key) {
  auto& m = theme::memory();
  auto lo = m.get<double>(theme::combined(key, "lo"));
  auto hi = m.get<double>(theme::combined(key, "hi"));
  if (!lo || !hi) return std::nullopt;
  return Span{*lo, *hi};
}
// Refuses an infinite, NaN, empty or reversed span and leaves the earlier bounds in place. Such a
// span, once remembered, would make the conversions in Canvas divide by zero or mirror the plot on
// later frames.
void store(ImGuiID key, Span s) {
  if (!(std::isfinite(s.lo) && std::isfinite(s.hi) && s.lo < s.hi)) return;
  theme::memory().set<double>(theme::combined(key, "lo"), s.lo);
  theme::memory().set<double>(theme::combined(key, "hi"), s.hi);
}
void forget(ImGuiID key) {
  theme::memory().remove(theme::combined(key, "lo"));
  theme::memory().remove(theme::combined(key, "hi"));
}

// The value `around` keeps its place on screen, as its distances to both ends shrink by the same
// factor. Zooming 0 to 10 around 4 by 0.9 gives 4 - 3.6 = 0.4 and 4 + 5.4 = 9.4.
Span zoomed(Span s, double around, double factor) {
  return {around - (around - s.lo) * factor, around + (s.hi - around) * factor};
}
Span moved(Span s, double by) { return {s.lo + by, s.hi + by}; }

// ---- painting -----------------------------------------------------------------------------------

float text_height() { return ImGui::GetTextLineHeight(); }

// Labels that would touch one already placed are left out, the stronger marks placed first.
struct Placed {
  std::vector<ImRect> rects;
  // Tests against the labels already taken, each grown by 8 px sideways and 2 px up and down, so
  // neighbours keep that much air. It does not record `r`; the caller adds it once the label is
  // accepted.
  bool free(const ImRect& r) const {
    for (const auto& p : rects) {
      ImRect grown = p;
      grown.Expand(ImVec2(8.0f, 2.0f));
      if (grown.Overlaps(r)) return false;
    }
    return true;
  }
};

// Works on its own copy, and the stable sort leaves marks of equal weight in their original order,
// so the same labels win from frame to frame when room is short.
std::vector<Mark> strongest_first(std::vector<Mark> marks) {
  std::stable_sort(marks.begin(), marks.end(),
                   [](const Mark& a, const Mark& b) { return a.weight > b.weight; });
  return marks;
}

// Never returns zero: for no marks, or none with a positive weight, it gives 1 so that
// `grid_colour` can divide by it.
double heaviest(const std::vector<Mark>& marks) {
  double w = 0.0;
  for (const auto& m : marks) w = std::max(w, m.weight);
  return w > 0.0 ? w : 1.0;
}

// The heaviest mark gets the full border colour and a weightless one 0.35 of it; half the heaviest
// weight gives 0.35 + 0.325 = 0.675.
Color grid_colour(const Tokens& t, double weight, double heaviest_weight) {
  return theme::scaled(t.border, static_cast<float>(0.35 + 0.65 * weight / heaviest_weight));
}

// `anchor` is the text's top-left corner, not the plate's: the plate reaches 4 px beyond the text
// at the sides and 2 px above and below. Text of 40 by 11 px gets a plate of 48 by 15. Draw it
// before the text, which it would otherwise cover.
void plate(ImDrawList* dl, const Tokens& tokens, ImVec2 anchor, ImVec2 text_size) {
  const ImVec2 min(anchor.x - 4.0f, anchor.y - 2.0f);
  dl->AddRectFilled(min, ImVec2(min.x + text_size.x + 8.0f, min.y + text_size.y + 4.0f),
                    u32(theme::scaled(tokens.extreme_fill, 0.9f)), 3.0f);
}

// The caption's text size, and how far below the frame's top its text starts.
constexpr float CAPTION_POINTS = 11.0f;
constexpr float CAPTION_TOP = 4.0f;

// The canvas here carries the bounds as they are after this frame's input, so `hover` reads the
// value that is really drawn under the pointer.
struct Shown {
  Canvas canvas;
  ImRect place;  // the plot's whole place: its frame and its axes' labels
  bool hovered = false;  // the pointer is over the frame
  ImVec2 mouse;
};

// The plot widget: allocates its place, follows the user's pan and zoom, draws the frame, the
// grid and the labels, lets `content` draw the curves inside the frame, then the caption.
Shown show_plot(const PlotSpec& spec, const std::function<void(const Canvas&)>& content) {
  const Tokens& tokens = theme::tokens_of();
  ImGui::PushID(spec.word.data(), spec.word.data() + spec.word.size());
  const ImGuiID id = ImGui::GetID("plot");
  const ImGuiID y_key = theme::combined(id, "y");
  // Linked plots share one abscissa key, so a pan, zoom or reset in one is what the other reads.
  // The ordinate key stays the plot's own. Only stored bounds are shared: while nothing is stored,
  // each plot frames its own default.
  const ImGuiID x_key = spec.link ? theme::combined(spec.link, "x") : theme::combined(id, "x");

  const ImVec2 size(std::max(ImGui::GetContentRegionAvail().x - 14.0f, 48.0f), spec.height);
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  const ImRect widget(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  // An abscissa label may reach this far past the right edge, into the margin kept there.
  constexpr float LABEL_OVERHANG = 6.0f;
  const ImRect place(widget.Min, ImVec2(widget.Max.x + LABEL_OVERHANG, widget.Max.y));
  // The strip under the frame that holds the abscissa labels. A plot 120 px high with 13 px text
  // gives it 14 px and the frame 106. The frame keeps at least 1 px, as its height is a divisor in
  // the conversions.
  const float band = std::max(text_height(), 14.0f);
  const float frame_h = std::max(size.y - band, 1.0f);

  // Stored before the bounds are read, so a request shows at once and stays after the caller stops
  // sending it.
  if (spec.request) {
    store(x_key, spec.request->x);
    store(y_key, spec.request->y);
  }
  // Each axis falls back to the default on its own, so a plot linked to a zoomed one can take that
  // abscissa and still have its default ordinate.
  Box box = spec.default_box;
  if (auto x = stored(x_key)) box.x = *x;
  if (auto y = stored(y_key)) box.y = *y;

  // The ordinate labels decide the axis's width.
  const auto y_marks = spec.y_marks(box.y, frame_h);
  std::vector<std::pair<Mark, std::string>> y_labels;
  float y_axis = MIN_Y_AXIS;
  for (const auto& m : y_marks) {
    if (m.value < box.y.lo || m.value > box.y.hi) continue;
    auto label = spec.y_label(m, box.y);
    if (label.empty()) continue;
    // Of the 12 px, 6 separate the label from the frame and 6 remain to its left. A 40 px label
    // widens the axis to 52.
    y_axis = std::max(y_axis, ImGui::CalcTextSize(label.c_str()).x + 12.0f);
    y_labels.emplace_back(m, std::move(label));
  }
  const ImRect frame(ImVec2(widget.Min.x + y_axis, widget.Min.y),
                     ImVec2(widget.Max.x, widget.Min.y + frame_h));

  // Covers the axis labels as well as the frame, so dragging and the wheel work over them too. The
  // right button is included so that a box zoom keeps the item active until it is released.
  ImGui::InvisibleButton("area", size,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // Acts on the item just submitted, so it has to follow the button. It claims the wheel, which
  // would otherwise scroll the window around the plot too.
  ImGui::SetItemUsingMouseWheel();
  const ImGuiIO& io = ImGui::GetIO();
  const bool hovered = ImGui::IsItemHovered();
  const bool active = ImGui::IsItemActive();
  Canvas canvas{ImGui::GetWindowDrawList(), frame, box};

  // Pan and zoom, in the order a user expects them to win.
  const ImGuiID box_key = theme::combined(id, "box");
  // Tested first so that a slight movement during the second click does not count as a drag. The
  // bounds are forgotten rather than set to the default, which lets the plot follow `default_box`
  // again when that changes. On a linked plot this resets the shared abscissa as well.
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
    forget(x_key);
    forget(y_key);
    box = spec.default_box;
  } else if (active && ImGui::IsMouseDown(ImGuiMouseButton_Left) &&
             (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f)) {
    // The content follows the pointer: on a 500 px frame showing a span of 2, a drag of 50 px to
    // the right lowers both bounds by 0.2. The ordinate has the opposite sign because screen y
    // points down.
    box.x = moved(box.x, -io.MouseDelta.x / frame.GetWidth() * (box.x.hi - box.x.lo));
    box.y = moved(box.y, io.MouseDelta.y / frame.GetHeight() * (box.y.hi - box.y.lo));
    store(x_key, box.x);
    store(y_key, box.y);
  } else if (hovered && (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f)) {
    if (io.KeyCtrl) {
      // One notch up shrinks the spans to 0.9 of their width, one notch down widens them by 1 /
      // 0.9. The power makes equal turns up and down cancel out.
      const double f = std::pow(0.9, static_cast<double>(io.MouseWheel));
      box.x = zoomed(box.x, canvas.x_at(io.MousePos.x), f);
      box.y = zoomed(box.y, canvas.y_at(io.MousePos.y), f);
    } else if (io.KeyShift || io.MouseWheelH != 0.0f) {
      // A sideways wheel wins over Shift with the ordinary one. One notch moves the view by a
      // tenth of the visible span.
      const float w = io.MouseWheelH != 0.0f ? io.MouseWheelH : io.MouseWheel;
      box.x = moved(box.x, -0.1 * w * (box.x.hi - box.x.lo));
    } else {
      box.y = moved(box.y, 0.1 * io.MouseWheel * (box.y.hi - box.y.lo));
    }
    store(x_key, box.x);
    store(y_key, box.y);
  }
  // The flag outlives the frame and marks that the press began on this plot; the item being active
  // does not tell, since a left drag activates it too.
  if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    theme::memory().set<bool>(box_key, true);
  std::optional<ImRect> zoom_box;
  if (theme::memory().get<bool>(box_key)) {
    const ImVec2 from = io.MouseClickedPos[ImGuiMouseButton_Right];
    zoom_box = ImRect(ImMin(from, io.MousePos), ImMax(from, io.MousePos));
    // The button has been released: the flag goes whatever the size, and a box under 5 px in
    // either direction counts as a plain click and changes nothing.
    if (!active) {
      theme::memory().remove(box_key);
      if (zoom_box->GetWidth() >= 5.0f && zoom_box->GetHeight() >= 5.0f) {
        box.x = {canvas.x_at(zoom_box->Min.x), canvas.x_at(zoom_box->Max.x)};
        // The box's lower edge on screen has the larger pixel y and the smaller value, so Max.y
        // gives lo.
        box.y = {canvas.y_at(zoom_box->Max.y), canvas.y_at(zoom_box->Min.y)};
        store(x_key, box.x);
        store(y_key, box.y);
      }
      // Keeps the selection rectangle from being painted over the view it has just produced.
      zoom_box.reset();
    }
  }
  // Until here the canvas kept the bounds the user saw while acting, which the pointer conversions
  // above rely on. From here on the new bounds are used for painting.
  canvas.box = box;

  ImDrawList* dl = canvas.dl;
  // Nothing the plot draws leaves its place, whatever the bounds the user left it at.
  dl->PushClipRect(place.Min, place.Max, true);
  dl->AddRectFilled(frame.Min, frame.Max, u32(tokens.extreme_fill));
  const ImU32 label_colour = u32(tokens.text_muted);

  // Grid and labels.
  dl->PushClipRect(frame.Min, frame.Max, true);
  // Made after the input, unlike the ordinate's marks, since nothing in the layout depends on
  // them.
  const auto x_marks = spec.x_marks(box.x, frame.GetWidth());
  const double x_heaviest = heaviest(x_marks);
  for (const auto& m : x_marks) {
    if (m.value < box.x.lo || m.value > box.x.hi) continue;
    // A line one pixel thick is centred on a pixel, so it covers one column sharply instead of two
    // faintly: 100.3 becomes 100.5.
    const float x = std::round(canvas.at(m.value, 0).x) + 0.5f;
    dl->AddLine(ImVec2(x, frame.Min.y), ImVec2(x, frame.Max.y),
                u32(grid_colour(tokens, m.weight, x_heaviest)));
  }
  const double y_heaviest = heaviest(y_marks);
  for (const auto& m : y_marks) {
    if (m.value < box.y.lo || m.value > box.y.hi) continue;
    const float y = std::round(canvas.at(0, m.value).y) + 0.5f;
    dl->AddLine(ImVec2(frame.Min.x, y), ImVec2(frame.Max.x, y),
                u32(grid_colour(tokens, m.weight, y_heaviest)));
  }
  dl->PopClipRect();

  Placed x_placed;
  for (const auto& m : strongest_first(x_marks)) {
    if (m.value < box.x.lo || m.value > box.x.hi) continue;
    const auto label = spec.x_label(m, box.x);
    if (label.empty()) continue;
    const ImVec2 ts = ImGui::CalcTextSize(label.c_str());
    const float cx = canvas.at(m.value, 0).x;
    const ImRect r(ImVec2(std::round(cx - ts.x * 0.5f), frame.Max.y + 2.0f),
                   ImVec2(std::round(cx - ts.x * 0.5f) + ts.x, frame.Max.y + 2.0f + ts.y));
    // Labels are dropped rather than shifted or cut. One centred on the right edge may reach 6 px
    // past it, so it fits up to a width of about 12 px.
    if (r.Min.x < place.Min.x || r.Max.x > place.Max.x || !x_placed.free(r)) continue;
    x_placed.rects.push_back(r);
    dl->AddText(r.Min, label_colour, label.c_str());
  }
  Placed y_placed;
  // Puts labels of equal weight next to each other, which the grouping below needs, and the
  // heavier groups first so that they get the room.
  std::stable_sort(y_labels.begin(), y_labels.end(),
                   [](const auto& a, const auto& b) { return a.first.weight > b.first.weight; });
  // Marks of one weight are labelled all together or not at all, so that an axis never reads
  // lopsided ("−45°" without "+45°") because one label lost a pixel to rounding.
  for (std::size_t first = 0; first < y_labels.size();) {
    // `end` becomes one past the last label of the same weight as `first`, so the group is [first,
    // end).
    std::size_t end = first;
    while (end < y_labels.size() && y_labels[end].first.weight == y_labels[first].first.weight) ++end;
    // The group is tried on a copy that already holds the accepted labels, so its members are
    // checked against those and against one another.
    Placed tier = y_placed;
    for (std::size_t i = first; i < end; ++i) {
      const ImVec2 ts = ImGui::CalcTextSize(y_labels[i].second.c_str());
      const float cy = canvas.at(0, y_labels[i].first.value).y;
      const ImRect r(ImVec2(frame.Min.x - 6.0f - ts.x, std::round(cy - ts.y * 0.5f)),
                     ImVec2(frame.Min.x - 6.0f, std::round(cy - ts.y * 0.5f) + ts.y));
      if (!tier.free(r)) {
        // Back to the accepted labels alone: the loop below then finds nothing to draw, and the
        // whole group is left out.
        tier = y_placed;
        break;
      }
      tier.rects.push_back(r);
    }
    // The rectangles beyond those already accepted belong to this group in label order, so with 3
    // accepted, rectangle 4 is the text of label first + 1.
    for (std::size_t i = y_placed.rects.size(); i < tier.rects.size(); ++i)
      dl->AddText(tier.rects[i].Min, label_colour, y_labels[first + i - y_placed.rects.size()].second.c_str());
    y_placed = std::move(tier);
    first = end;
  }

  dl->PushClipRect(frame.Min, frame.Max, true);
  // Runs right here, before `show_plot` returns, which is why the callbacks may capture the
  // callers' locals by reference. The clip keeps curves off the axis labels; the selection, the
  // border and the caption go on top.
  content(canvas);
  if (zoom_box) {
    dl->AddRectFilled(zoom_box->Min, zoom_box->Max, u32(theme::scaled(tokens.accent, 0.12f)));
    dl->AddRect(zoom_box->Min, zoom_box->Max, u32(tokens.accent));
  }
  dl->PopClipRect();
  dl->AddRect(frame.Min, frame.Max, u32(tokens.border));
  caption(dl, tokens, spec.caption, frame.Min);
  dl->PopClipRect();
  theme::probe::note(spec.caption.empty() ? spec.word : spec.caption, "plot", frame, id);
  theme::probe::note(spec.word, "plot place", place, id);
  ImGui::PopID();
  // Narrows the button's hover to the frame, so no readout appears while the pointer is over the
  // axis labels.
  return {canvas, place, hovered && frame.Contains(io.MousePos), io.MousePos};
}

// The hover line and readout of a plot whose pointer is over its frame.
void hover(const Shown& shown, const std::function<std::vector<ReadoutLine>(double x)>& lines) {
  if (!shown.hovered) return;
  const Tokens& tokens = theme::tokens_of();
  const ImRect& f = shown.canvas.frame;
  const float x = std::round(shown.mouse.x) + 0.5f;
  shown.canvas.dl->PushClipRect(shown.place.Min, shown.place.Max, true);
  shown.canvas.dl->AddLine(ImVec2(x, f.Min.y), ImVec2(x, f.Max.y), u32(tokens.border_strong));
  const auto l = lines(shown.canvas.x_at(shown.mouse.x));
  readout(shown.canvas.dl, tokens, l, f.Min.y, f.Max.x);
  shown.canvas.dl->PopClipRect();
}

// A curve denser than the screen: points within a pixel of the last one kept add nothing to the
// picture but vertices, so they are left out (peaks move a pixel at the most; the last point
// stays).
std::vector<ImVec2> thinned(const std::vector<ImVec2>& points) {
  std::vector<ImVec2> out;
  out.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const bool last = i + 1 == points.size();
    if (!out.empty() && !last && std::fabs(points[i].x - out.back().x) < 1.0f &&
        std::fabs(points[i].y - out.back().y) < 1.0f)
      continue;
    out.push_back(points[i]);
  }
  return out;
}

// A thick joined line grows a spike where it turns back sharply (its miter, up to ten times its
// width: a step response's sawtooth draws one past the frame's edge). The line is cut at every
// turn of more than a right angle, each piece ending on the turning point.
void line(const Canvas& c, const std::vector<ImVec2>& points, Color colour, float width) {
  if (points.size() < 2) return;
  const auto drawn = thinned(points);
  const ImU32 ink = u32(colour);
  std::size_t start = 0;
  auto piece = [&](std::size_t end) {
    // Both ends are included and the next piece starts on this one's last point, so the line has
    // no gap: five points with a sharp turn at index 2 are drawn as 0 to 2 and 2 to 4.
    c.dl->AddPolyline(drawn.data() + start, static_cast<int>(end - start + 1), ink, 0, width);
    start = end;
  };
  for (std::size_t i = 1; i + 1 < drawn.size(); ++i) {
    const ImVec2 in(drawn[i].x - drawn[i - 1].x, drawn[i].y - drawn[i - 1].y);
    const ImVec2 out(drawn[i + 1].x - drawn[i].x, drawn[i + 1].y - drawn[i].y);
    if (in.x * out.x + in.y * out.y < 0.0f) piece(i);
  }
  piece(drawn.size() - 1);
}

}  // namespace

// ---- pieces -------------------------------------------------------------------------------------

void caption(ImDrawList* dl, const Tokens& tokens, std::string_view text, ImVec2 corner) {
  if (text.empty()) return;
  // Must come before the measuring, so that the plate fits the text as it is drawn.
  theme::TextSize size(CAPTION_POINTS);
  const ImVec2 anchor(corner.x + 6.0f, corner.y + CAPTION_TOP);
  const ImVec2 ts = ImGui::CalcTextSize(text.data(), text.data() + text.size());
  plate(dl, tokens, anchor, ts);
  dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), anchor, u32(tokens.text_secondary),
              text.data(), text.data() + text.size());
}

void readout(ImDrawList* dl, const Tokens& tokens, std::span<const ReadoutLine> lines, float top,
             float right) {
  // The pieces are measured first and drawn in a second pass, because the line is aligned to the
  // right and its start depends on the total width. The text ends 6 px before `right`, the plate 2
  // px before it. Nothing is drawn when the pieces hold no text.
  theme::TextSize size(10.5f);
  std::string joined;
  float width = 0.0f, height = 0.0f;
  for (const auto& l : lines) {
    const ImVec2 ts = ImGui::CalcTextSize(l.text.c_str());
    width += ts.x;
    height = std::max(height, ts.y);
    joined += l.text;
  }
  if (joined.empty()) return;
  const ImVec2 anchor(std::round(right - width - 6.0f), top + 4.0f);
  plate(dl, tokens, anchor, ImVec2(width, height));
  float x = anchor.x;
  for (const auto& l : lines) {
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(x, anchor.y), u32(l.colour),
                l.text.c_str());
    x += ImGui::CalcTextSize(l.text.c_str()).x;
  }
  theme::probe::note(joined, "readout",
                     ImRect(anchor, ImVec2(anchor.x + width, anchor.y + height)));
}

void dashed_polyline(ImDrawList* dl, std::span<const ImVec2> points, ImU32 colour, float width,
                     float dash, float gap) {
  // A dash length of zero is refused because, with no gap either, the loop below would take steps
  // of zero and never end.
  if (points.size() < 2 || dash <= 0.0f) return;
  const float period = dash + gap;
  float phase = 0.0f;  // distance travelled within the current period
  std::vector<ImVec2> piece;
  // Draws the dash gathered so far, if it has at least two points, and starts afresh. A dash that
  // runs over a vertex keeps that vertex and bends with the line.
  auto flush = [&] {
    if (piece.size() >= 2)
      dl->AddPolyline(piece.data(), static_cast<int>(piece.size()), colour, 0, width);
    piece.clear();
  };
  for (std::size_t i = 1; i < points.size(); ++i) {
    ImVec2 a = points[i - 1];
    const ImVec2 b = points[i];
    float length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    // Consumes the segment in steps that end at the next change between dash and gap or at the
    // segment's end. With a dash of 6 and a gap of 4, a 15 px segment gives 6 drawn, 4 skipped and
    // 5 drawn; the phase of 5 carries over, so the next segment starts with the dash's last pixel.
    // Segments of no length are passed over.
    while (length > 0.0f) {
      const bool drawing = phase < dash;
      const float left = drawing ? dash - phase : period - phase;
      const float step = std::min(left, length);
      const float t = step / length;
      const ImVec2 next(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
      if (drawing) {
        if (piece.empty()) piece.push_back(a);
        piece.push_back(next);
      }
      phase += step;
      length -= step;
      a = next;
      // With a gap of 0 the phase is back at 0 before the test below, so the dash is not ended and
      // the line comes out whole.
      if (phase >= period) phase = 0.0f;
      if (drawing && phase >= dash) flush();
    }
  }
  // The line may end in the middle of a dash, which is still waiting to be drawn.
  flush();
}

// ---- the three plots
// ------------------------------------------------------------------------------

std::pair<double, double> response(std::string_view id, std::span<const double> freqs_hz,
                                   std::span<const ResponseCurve> curves, const View& view,
                                   std::string_view caption_text, float height) {
  ImGui::PushID(id.data(), id.data() + id.size());
  // `phases` builds the same ID from the same `id`, which links the two plots when both are called
  // under the same ID stack.
  const ImGuiID link = ImGui::GetID("frequency");
  std::vector<std::span<const double>> levels;
  levels.reserve(curves.size());
  for (const auto& c : curves) levels.push_back(c.db);
  // Taken over a fixed 10 Hz to 20 kHz rather than the visible range, so that zooming does not
  // move the level at which curves are cut off.
  const double floor = floor_level(highest_level(freqs_hz, levels, 10.0, 20000.0));
  // The frame's top follows the highest level within the given range and its height is always
  // RESPONSE_WINDOW_DB, so a request for a narrow range also frames that range's own peak.
  auto window = [&](double lo_hz, double hi_hz) {
    const double top = frame_top(highest_level(freqs_hz, levels, lo_hz, hi_hz));
    return Box{{std::log10(lo_hz), std::log10(hi_hz)}, {top - RESPONSE_WINDOW_DB, top}};
  };
  PlotSpec spec{.word = "response",
                .link = link,
                .height = height,
                .default_box = window(view.lo_hz, view.hi_hz),
                .request = view.request
                               ? std::optional(window(view.request->first, view.request->second))
                               : std::nullopt,
                .x_marks = log_marks_for,
                .y_marks = db_marks_for,
                .x_label = [](const Mark& m, Span) { return hz_label(m); },
                .y_label = within_frame(Frame::of(height, text_height()), db_label),
                .caption = caption_text};
  const Shown shown = show_plot(spec, [&](const Canvas& c) {
    std::vector<ImVec2> points;
    for (const auto& curve : curves) {
      points.clear();
      // A curve may be shorter than the grid. Frequencies of zero or below are left out since they
      // have no finite logarithm, and `fmax` draws a NaN or minus infinity at the floor instead of
      // breaking the line.
      const std::size_t n = std::min(freqs_hz.size(), curve.db.size());
      for (std::size_t i = 0; i < n; ++i)
        if (freqs_hz[i] > 0.0)
          points.push_back(c.at(std::log10(freqs_hz[i]), std::fmax(curve.db[i], floor)));
      if (curve.dashed)
        dashed_polyline(c.dl, thinned(points), u32(curve.colour), 1.5f, 6.0f, 4.0f);
      else
        line(c, points, curve.colour, 1.8f);
    }
  });
  hover(shown, [&](double x) {
    const auto i = hovered_index(freqs_hz, x, log10_of);
    std::vector<CurveAt> at;
    for (const auto& curve : curves) {
      // Reads the curve's own value, not the one raised to the floor for drawing. Without a usable
      // level the curve still gets its entry, worded as for NO_LEVEL_DB, so the names stay in the
      // readout.
      std::optional<double> v;
      if (i && *i < curve.db.size() && std::isfinite(curve.db[*i]) && curve.db[*i] > NO_LEVEL_DB)
        v = curve.db[*i];
      at.push_back(
          {curve.name, v, v ? level_readout(*v) : level_readout(NO_LEVEL_DB), curve.colour});
    }
    return readout_lines(theme::tokens_of().text_secondary,
                         i ? frequency_readout(freqs_hz[*i]) : std::string(), at);
  });
  ImGui::PopID();
  // The bounds after this frame's input, from log10 back to Hz: a lower bound of 1 returns 10.
  return {std::pow(10.0, shown.canvas.box.x.lo), std::pow(10.0, shown.canvas.box.x.hi)};
}

void phases(std::string_view id, std::span<const double> freqs_hz,
            std::span<const PhaseCurve> curves, const Request& request,
            std::string_view caption_text, float height) {
  ImGui::PushID(id.data(), id.data() + id.size());
  const ImGuiID link = ImGui::GetID("frequency");
  // The pad leaves room beyond -180 and +180 degrees. A request changes the abscissa and brings
  // the ordinate back to this full range.
  const double reach = 180.0 + phase_pad(height, text_height());
  const Span levels{-reach, reach};
  PlotSpec spec{
      .word = "phases",
      .link = link,
      .height = height,
      .default_box = {{1.0, LOG_20K}, levels},
      .request = request ? std::optional(Box{
                               {std::log10(request->first), std::log10(request->second)}, levels})
                         : std::nullopt,
      .x_marks = log_marks_for,
      .y_marks = degree_marks_for,
      .x_label = [](const Mark& m, Span) { return hz_label(m); },
      .y_label = within_frame(Frame::of(height, text_height()),
                              [](const Mark& m, Span) { return degree_label(m); }),
      .caption = caption_text};
  const Shown shown = show_plot(spec, [&](const Canvas& c) {
    std::vector<ImVec2> points;
    auto series = [&](std::span<const std::optional<double>> values, Color colour, float width) {
      // Each run becomes a line of its own, so missing phases leave gaps. The values are read
      // without a check, which relies on `phase_runs` returning only stretches where they are
      // present.
      for (auto [first, end] : phase_runs(freqs_hz, values)) {
        points.clear();
        for (std::size_t i = first; i < end; ++i)
          points.push_back(c.at(std::log10(freqs_hz[i]), *values[i]));
        line(c, points, colour, width);
      }
    };
    // The faint series of every curve are drawn before the first full one, so none of them covers
    // a primary line.
    for (const auto& curve : curves)
      series(curve.secondary, theme::scaled(curve.colour, 0.35f), 1.2f);
    for (const auto& curve : curves) series(curve.primary, curve.colour, 1.8f);
  });
  hover(shown, [&](double x) {
    const auto i = hovered_index(freqs_hz, x, log10_of);
    std::vector<CurveAt> at;
    for (const auto& curve : curves) {
      std::optional<double> p, s;
      if (i && *i < curve.primary.size()) p = curve.primary[*i];
      if (i && *i < curve.secondary.size()) s = curve.secondary[*i];
      // The primary value stands for the curve where there is one, otherwise the secondary; the
      // text is made from both.
      at.push_back({curve.name, p ? p : s, phase_readout(p, s), curve.colour});
    }
    return readout_lines(theme::tokens_of().text_secondary,
                         i ? frequency_readout(freqs_hz[*i]) : std::string(), at);
  });
  ImGui::PopID();
}

void time(std::string_view id, std::span<const double> times_ms, std::span<const TimeCurve> curves,
          const Request& request, double default_lo, double default_hi,
          std::string_view caption_text, float height) {
  std::vector<std::span<const double>> values;
  values.reserve(curves.size());
  for (const auto& c : curves) values.push_back(c.values);
  // The caption plate's band at the frame's top, as a share of the frame (see `caption`).
  double top_room = 0.0;
  if (!caption_text.empty()) {
    // Worked out before the caption's text size takes effect, as the frame's height depends on the
    // normal text. The text height in the sum below is the caption's: 11 px of text in a 100 px
    // frame gives (4 + 11 + 4) / 100 = 0.19.
    const double frame_height = Frame::of(height, text_height()).height;
    theme::TextSize size(CAPTION_POINTS);
    // The plate reaches 2 px below the text; 2 px more keep the curve clear of it.
    top_room = (CAPTION_TOP + text_height() + 4.0) / frame_height;
  }
  const auto framing = time_frame(times_ms, values, default_lo, default_hi, top_room);
  // Returns before the ID is pushed, which keeps PushID and PopID paired.
  if (!framing) return;
  ImGui::PushID(id.data(), id.data() + id.size());
  // No link is given, so the abscissa is stored under the plot's own ID and does not follow the
  // frequency plots. If no frame can be found for a request, it is passed on as no request and the
  // present bounds stay.
  PlotSpec spec{.word = "time",
                .height = height,
                .default_box = *framing,
                .request = request ? time_frame(times_ms, values, request->first, request->second,
                                                top_room)
                                   : std::nullopt,
                .x_marks = linear_marks_for,
                .y_marks = linear_marks_for,
                .x_label = [](const Mark& m, Span) { return time_label(m); },
                .y_label = within_frame(Frame::of(height, text_height()),
                                        [](const Mark& m, Span) { return unit_label(m); }),
                .caption = caption_text};
  const Shown shown = show_plot(spec, [&](const Canvas& c) {
    std::vector<ImVec2> points;
    for (const auto& curve : curves) {
      points.clear();
      // Values that are not finite are skipped, and the line joins their neighbours directly.
      const std::size_t n = std::min(times_ms.size(), curve.values.size());
      for (std::size_t i = 0; i < n; ++i)
        if (std::isfinite(curve.values[i])) points.push_back(c.at(times_ms[i], curve.values[i]));
      line(c, points, curve.colour, 1.5f);
    }
  });
  hover(shown, [&](double x) {
    const auto i = hovered_index(times_ms, x);
    std::vector<CurveAt> at;
    for (const auto& curve : curves) {
      // Unlike in the frequency plots, a curve that ends before the pointer is left out of the
      // readout altogether.
      if (!i || *i >= curve.values.size()) continue;
      at.push_back({curve.name, curve.values[*i], unit_readout(curve.values[*i]), curve.colour});
    }
    return readout_lines(theme::tokens_of().text_secondary, time_readout(times_ms[*i]), at);
  });
  ImGui::PopID();
}

}  // namespace app::graphs
