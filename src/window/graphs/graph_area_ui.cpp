/*
 * Draws the measurement graphs and the controls above them with Dear ImGui, once per pass. Two
 * rows of controls come first and write the user's choices into GraphView; the plots below then
 * read those choices in the same pass. The range shown by the response plot goes back into
 * GraphView, where the bass zoom button reads it on the next pass. Zoom requests travel the other
 * way: they are taken out of GraphView once and handed to the plots. The measured data is never
 * modified, and the height needed is left in the toolkit memory for the surrounding layout.
 */
#include "window/graphs/graph_area_ui.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/graphs/graph_area_ui_texts.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::measure_view {
namespace {

using namespace graph_area_ui_texts;

using T = i18n::Texts;

bool has(const GraphData& d, Curve c) { return !d.curves[static_cast<std::size_t>(c)].empty(); }

// After a SameLine: goes to the next line when an item `width` wide would not fit.
void wrap_for(float width) {
  // GetWindowContentRegionMax is relative to the window, so the window position is added before
  // comparing with a screen position.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  if (ImGui::GetCursorScreenPos().x + width > right) ImGui::NewLine();
}

// Adds up what ImGui lays out for a checkbox: a square as high as a frame, the inner spacing, then
// the label. The end pointer is passed because a string_view need not end in a null character.
float checkbox_width(std::string_view label) {
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
         ImGui::CalcTextSize(label.data(), label.data() + label.size()).x;
}

// A checkbox whose label is in the curve's colour.
void curve_box(GraphView& view, const GraphData& data, Curve c, const theme::Tokens& tokens) {
  const std::size_t i = static_cast<std::size_t>(c);
  const std::string name = curve_name(c, data.prediction);
  wrap_for(checkbox_width(name));
  // A curve without samples keeps its box, greyed out, so the stored choice is kept until data
  // arrives.
  ImGui::BeginDisabled(!has(data, c));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(curve_colour(c, tokens)));
  ImGui::Checkbox(name.c_str(), &view.curves_on[i]);
  ImGui::PopStyleColor();
  theme::probe::note_last(name, "checkbox");
  ImGui::EndDisabled();
  // Leaves the cursor on the row, which wrap_for expects when the next item is placed. Whoever
  // draws the last box must therefore end the row.
  ImGui::SameLine();
}

// The status as a tinted information sign; a click opens the details.
void status_icon(GraphView& view, const GraphData& data, const theme::Tokens& tokens) {
  if (data.status.empty()) return;
  const float h = ImGui::GetFrameHeight();
  // Taken before the button, which moves the cursor; the circle and the letter are placed from
  // this corner.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The invisible button takes the clicks and the room in the layout. What follows goes straight
  // to the draw list and moves nothing.
  if (ImGui::InvisibleButton("status", ImVec2(h, h))) view.info_open = true;
  const bool hovered = ImGui::IsItemHovered();
  theme::probe::note(data.status, "status", ImRect(at, ImVec2(at.x + h, at.y + h)));
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const theme::Color c = theme::colour_of(tokens, data.status_tone);
  const ImVec2 centre(at.x + h / 2, at.y + h / 2);
  dl->AddCircleFilled(centre, h * 0.36f, theme::u32(theme::scaled(c, hovered ? 0.3f : 0.18f)));
  dl->AddCircle(centre, h * 0.36f, theme::u32(c), 0, 1.2f);
  const ImVec2 ts = ImGui::CalcTextSize("i");
  dl->AddText(ImVec2(centre.x - ts.x / 2, centre.y - ts.y / 2), theme::u32(c), "i");
  if (hovered) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    // The status goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::SetTooltip("%s", data.status.c_str());
  }
}

// Starts with what was measured: a fixed label for something measured alone, tabs for two or more
// sides, or the plain name of a single side. The curve checkboxes and the status icon follow,
// wrapping when the row is full.
void first_row(GraphView& view, const GraphData& data, const theme::Tokens& tokens) {
  if (data.alone_label) {
    ImGui::AlignTextToFramePadding();
    theme::styled_label(i18n::format_current(ALONE, *data.alone_label), tokens.text);
  } else if (data.sides.size() >= 2) {
    // Read once, so the last segment is still drawn with the choice from the start of the pass
    // when a click on a side has just cleared both_sides.
    const bool both = view.both_sides;
    theme::segmented([&] {
      for (std::size_t i = 0; i < data.sides.size(); ++i)
        if (theme::segment(data.sides[i], !both && view.graph_side == i).clicked) {
          view.graph_side = i;
          view.both_sides = false;
        }
      if (theme::segment(i18n::pick(BOTH), both).clicked) view.both_sides = true;
    });
  } else if (!data.sides.empty()) {
    ImGui::AlignTextToFramePadding();
    theme::styled_label(data.sides[0], tokens.text);
  }
  ImGui::SameLine(0.0f, 8.0f + ImGui::GetStyle().ItemSpacing.x);
  if (data.expert) {
    for (Curve c :
         {Curve::Sub, Curve::Speaker, Curve::WholeRaw, Curve::PredictedSum, Curve::Target})
      curve_box(view, data, c, tokens);
  } else {
    for (Curve c : {Curve::WholeRaw, Curve::Target}) curve_box(view, data, c, tokens);
  }
  // Unlike the boxes above, these two appear only once their curve has samples, rather than being
  // shown disabled.
  if (has(data, Curve::Predicted)) curve_box(view, data, Curve::Predicted, tokens);
  if (has(data, Curve::Final)) curve_box(view, data, Curve::Final, tokens);
  if (data.expert && data.system_has_anechoic) {
    const std::string label(i18n::pick(ANECHOIC));
    wrap_for(checkbox_width(label));
    ImGui::Checkbox(label.c_str(), &view.anechoic_shown);
    theme::probe::note_last(label, "checkbox");
    if (ImGui::IsItemHovered()) {
      ImGui::BeginTooltip();
      theme::wrapped_text(i18n::pick(ANECHOIC_HELP), theme::pt(320.0f));
      ImGui::EndTooltip();
    }
    ImGui::SameLine();
  }
  wrap_for(ImGui::GetFrameHeight());
  status_icon(view, data, tokens);
  // The last checkbox left a SameLine pending. The icon's button ends the row by itself; without
  // an icon, the second row would continue on this one.
  if (data.status.empty()) ImGui::NewLine();
}

void second_row(GraphView& view, const GraphData& data) {
  if (data.expert) {
    // Three independent toggles: several may be on, or none, in which case graph_area may have no
    // plot to draw.
    theme::segmented([&] {
      if (theme::segment(i18n::pick(RESPONSE), view.show_response).clicked)
        view.show_response = !view.show_response;
      if (theme::segment(i18n::pick(PHASES), view.show_phases).clicked)
        view.show_phases = !view.show_phases;
      if (theme::segment(i18n::pick(TIME), view.show_time).clicked)
        view.show_time = !view.show_time;
    });
    ImGui::SameLine();
    // An exclusive choice, unlike the toggles before it: time_step is 0 for impulse and 1 for
    // step.
    theme::segmented([&] {
      if (theme::segment(i18n::pick(IMPULSE), view.time_step == 0).clicked) view.time_step = 0;
      if (theme::segment(i18n::pick(STEP), view.time_step == 1).clicked) view.time_step = 1;
    });
    ImGui::SameLine();
  }
  const double estimate =
      crossover_estimate(data.crossover_hz, data.freqs, data.curves[0], data.curves[1]);
  const auto bass = bass_range(data.subs_alone, data.product_crossover_hz, estimate);
  // Carried out of the lambda so that the tooltip opens after the segmented group is finished.
  bool hovered = false;
  theme::segmented([&] {
    // The plots are drawn after this row, so the highlight reflects the range seen on the previous
    // pass. With no range stored there was no response plot.
    const auto r = theme::segment(i18n::pick(ZOOM), shows_bass(view.last_response_range, bass));
    hovered = r.hovered;
    if (r.clicked) zoom_on_bass(view, bass, data.subs_alone, data.flight_ms);
  });
  if (hovered) {
    ImGui::BeginTooltip();
    theme::wrapped_text(i18n::pick(ZOOM_HELP), theme::pt(340.0f));
    ImGui::EndTooltip();
  }
}

}  // namespace

void graph_area(GraphView& view, const GraphData& data) {
  const ImGuiID least_key = theme::global_id(LEAST_HEIGHT_KEY);
  if (!data.has_recordings) {
    // Without recordings there are no rows or plots to make room for, and a height from an earlier
    // pass must not linger.
    theme::memory().set<float>(least_key, 0.0f);
    theme::hint(i18n::pick(data.cards_shown ? EMPTY : EMPTY_UNTIL_IDENTIFIED));
    return;
  }
  const float top = ImGui::GetCursorPosY();
  const theme::Tokens& tokens = theme::tokens_of();
  // Scopes the ids of both rows, so that short ones such as "status" do not clash with the rest of
  // the window. It must be matched by the PopID below.
  ImGui::PushID("measure graph area");
  first_row(view, data, tokens);
  second_row(view, data);
  ImGui::PopID();

  // Without the expert view, the sub, the speaker and the predicted sum stay hidden.
  auto on = [&](Curve c) {
    const bool expert_only = c == Curve::Sub || c == Curve::Speaker || c == Curve::PredictedSum;
    return view.curves_on[static_cast<std::size_t>(c)] && (data.expert || !expert_only) &&
           has(data, c);
  };
  // Must agree with the conditions under which the plots are drawn below: the height is shared
  // among n plots, and gap() uses n to recognise the last one.
  const std::size_t n = plot_count(data.expert, view.show_response, view.show_phases,
                                   view.show_time, data.phase_data);
  ImGui::Dummy(ImVec2(0.0f, std::max(4.0f - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  // The least height follows the text, as the axes' labels and the caption do.
  const float least = theme::pt(LEAST_PLOT_HEIGHT);
  // The height used so far, rows included, plus that of n plots at their least. It is stored
  // before the early return, so that the rows still get their room when no plot is chosen.
  theme::memory().set<float>(least_key, ImGui::GetCursorPosY() - top + plots_least_height(spacing, n, least));
  if (n == 0) {
    view.last_response_range.reset();
    return;
  }
  const float height = plot_height(ImGui::GetContentRegionAvail().y, spacing, n, least);
  // ImGui hides what follows "##" but counts it in the id. A new generation thus gives a new id,
  // and state kept under the old one is not picked up.
  const std::string id = "measure graphs##" + std::to_string(view.graph_generation);
  // Emptying the request makes it act for one pass; otherwise it would hold the view in place
  // against the user's dragging. The local copy serves both the response and the phase plot. With
  // no plot to draw, the return above leaves the request waiting.
  const graphs::Request frequency = std::exchange(view.frequency_request, std::nullopt);
  const graphs::Request time_request = std::exchange(view.time_request, std::nullopt);
  const std::string suffix_of_caption = data.caption_suffix;
  auto captioned = [&](std::string caption) {
    return suffix_of_caption.empty() ? caption : caption + " · " + suffix_of_caption;
  };
  // Plots are 6 px apart; nothing follows the last, so that the area scrolls only when the plots
  // are at their least height.
  std::size_t drawn = 0;
  auto gap = [&] {
    if (++drawn < n) ImGui::Dummy(ImVec2(0.0f, std::max(6.0f - spacing, 0.0f)));
  };

  if (view.show_response || !data.expert) {
    std::vector<graphs::ResponseCurve> curves;
    auto add = [&](Curve c) {
      if (on(c))
        curves.push_back({curve_name(c, data.prediction), curve_colour(c, tokens), curve_dashed(c),
                          data.curves[static_cast<std::size_t>(c)]});
    };
    for (Curve c : {Curve::Sub, Curve::Speaker, Curve::WholeRaw, Curve::PredictedSum}) add(c);
    // A free-field curve accompanies its measured one: hiding the sub or the speaker hides its
    // dashed counterpart too.
    if (data.expert && view.anechoic_shown) {
      if (on(Curve::Sub) && !data.anechoic_sub.empty())
        curves.push_back({anechoic_name(Curve::Sub), anechoic_colour(Curve::Sub, tokens), true,
                          data.anechoic_sub});
      if (on(Curve::Speaker) && !data.anechoic_speaker.empty())
        curves.push_back({anechoic_name(Curve::Speaker), anechoic_colour(Curve::Speaker, tokens),
                          true, data.anechoic_speaker});
    }
    for (Curve c : {Curve::Target, Curve::Predicted, Curve::Final}) add(c);
    // The frequency axis runs from 10 Hz to 20 kHz, or to 500 Hz when subs are measured alone.
    const graphs::View v{frequency, 10.0, data.subs_alone ? 500.0 : 20000.0};
    view.last_response_range =
        graphs::response(id, data.freqs, curves, v, i18n::pick(RESPONSE_CAPTION), height);
    gap();
  } else {
    view.last_response_range.reset();
  }
  if (!data.expert || !data.phase_data) return;

  // The order is a contract: k also indexes data.phases, data.impulses and data.steps, where place
  // 2 holds the sum.
  const std::array<Curve, 3> ways = {Curve::Sub, Curve::Speaker, Curve::PredictedSum};
  if (view.show_phases) {
    std::vector<graphs::PhaseCurve> curves;
    // Tests the checkbox directly instead of calling on(), because what counts here is whether
    // phases exist, not whether the level curve has samples. Expert view is already certain at
    // this point.
    for (std::size_t k = 0; k < ways.size(); ++k)
      if (view.curves_on[static_cast<std::size_t>(ways[k])] &&
          (!data.phases[k].primary.empty() || !data.phases[k].secondary.empty()))
        curves.push_back({curve_name(ways[k]), curve_colour(ways[k], tokens),
                          data.phases[k].primary, data.phases[k].secondary});
    const std::string flight = text::number(2, false, data.flight_ms.value_or(0.0));
    graphs::phases(id, data.freqs, curves, frequency,
                   captioned(i18n::format_current(PHASE_CAPTION, flight)), height);
    gap();
  }
  if (view.show_time) {
    const auto& source = view.time_step == 0 ? data.impulses : data.steps;
    // A copy, since the scaling works in place. The reference is the untouched source[2], so it
    // cannot change while the curves are being scaled.
    std::array<std::vector<double>, 3> scaled = source;
    scale_to_sum(scaled, source[2]);
    std::vector<graphs::TimeCurve> curves;
    for (std::size_t k = 0; k < ways.size(); ++k)
      if (view.curves_on[static_cast<std::size_t>(ways[k])] && !scaled[k].empty())
        curves.push_back({curve_name(ways[k]), curve_colour(ways[k], tokens), scaled[k]});
    // Frames the arrival: a flight of 8 ms shows 3 to 43 ms. An unknown flight counts as 0 and
    // shows -5 to 35 ms.
    const double t = data.flight_ms.value_or(0.0);
    graphs::time(
        id, data.times, curves, time_request, t - 5.0, t + 35.0,
        captioned(std::string(i18n::pick(view.time_step == 0 ? IMPULSE_CAPTION : STEP_CAPTION))),
        height);
    gap();
  }
}

}  // namespace app::measure_view
