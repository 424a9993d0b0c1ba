/*
 * Works out what the measurement graphs show from plain values, without drawing. For the bass
 * zoom, a crossover taken from the results or estimated from the curves feeds bass_range, and
 * zoom_on_bass compares that range with the one last shown to decide between zooming in and going
 * back. The other functions settle names, colours, the side shown, plot heights and the scale of
 * the time responses.
 */
#include "window/graphs/graph_area.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "window/graphs/graph_area_texts.hpp"

namespace app::measure_view {
namespace {

using namespace graph_area_texts;

std::optional<theme::Color> fixed_colour(Curve curve) {
  switch (curve) {
    case Curve::Sub:
      return theme::rgb(0xEE843A);
    case Curve::Speaker:
      return theme::rgb(0x4A8CF0);
    case Curve::WholeRaw:
      return theme::rgb(0x34BA8A);
    case Curve::Final:
      return theme::rgb(0xB866E4);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string curve_name(Curve curve, Prediction prediction) {
  if (curve == Curve::Predicted && prediction == Prediction::Proposal)
    return std::string(i18n::pick(PROPOSAL));
  if (curve == Curve::Predicted && prediction == Prediction::LastPosition)
    return std::string(i18n::pick(LAST));
  // The enum value is the index, so CURVE_NAMES must follow the order of Curve.
  return std::string(i18n::pick(CURVE_NAMES[static_cast<std::size_t>(curve)]));
}

theme::Color curve_colour(Curve curve, const theme::Tokens& tokens) {
  if (auto c = fixed_colour(curve)) return tokens.dark ? *c : theme::lerp(*c, theme::BLACK, 0.3f);
  switch (curve) {
    case Curve::PredictedSum:
      return tokens.text;
    case Curve::Target:
      return tokens.text_muted;
    default:
      return tokens.accent;
  }
}

bool curve_dashed(Curve curve) { return curve == Curve::Target; }

std::string anechoic_name(Curve curve) { return i18n::format_current(ANECHOIC_NAME, curve_name(curve)); }

theme::Color anechoic_colour(Curve curve, const theme::Tokens& tokens) {
  return theme::scaled(curve_colour(curve, tokens), 0.8f);
}

std::optional<std::size_t> side_shown(std::size_t graph_side, std::size_t sides) {
  // Recordings whose targets have no side leave no tab to show, and no index to take one from.
  if (sides == 0) return std::nullopt;
  return std::min(graph_side, sides - 1);
}

std::size_t plot_count(bool expert, bool response, bool phases, bool time, bool phase_data) {
  // Outside expert mode there is one plot whatever the switches say; in expert mode the count can
  // be 0, which both height functions accept.
  if (!expert) return 1;
  return static_cast<std::size_t>(response) + static_cast<std::size_t>(phases && phase_data) +
         static_cast<std::size_t>(time && phase_data);
}

float plot_height(float available, float item_spacing, std::size_t plots, float least) {
  if (plots == 0) return 0.0f;
  const float n = static_cast<float>(plots);
  // n plots have n - 1 gaps: 500 px with a spacing of 4 and three plots gives (500 - 20) / 3 = 160
  // px each. plots_least_height must use the same gap of 6 px plus the spacing.
  return std::max((available - (item_spacing + 6.0f) * (n - 1.0f)) / n, least);
}

float plots_least_height(float item_spacing, std::size_t plots, float least) {
  if (plots == 0) return 0.0f;
  const float n = static_cast<float>(plots);
  return n * least + (item_spacing + 6.0f) * (n - 1.0f);
}

double crossover_estimate(std::optional<double> from_results, std::span<const double> freqs,
                          std::span<const double> sub, std::span<const double> speaker) {
  if (from_results) return *from_results;
  const std::size_t n = std::min({freqs.size(), sub.size(), speaker.size()});
  for (std::size_t i = 1; i < n; ++i) {
    const double f0 = freqs[i - 1];
    if (f0 < 30.0 || f0 >= 500.0) continue;
    // The first crossing wins, placed at the geometric mean of its two points: 80 and 125 Hz give
    // 100 Hz. A NaN level fails the comparisons and is passed over.
    if (sub[i - 1] >= speaker[i - 1] && sub[i] < speaker[i]) return std::sqrt(f0 * freqs[i]);
  }
  return 150.0;
}

std::pair<double, double> bass_range(bool subs_alone, std::optional<double> product_crossover,
                                     double estimate) {
  if (subs_alone) return {10.0, 500.0};
  if (product_crossover) {
    // r is the ratio of the range's ends. A crossover of 80 Hz gives r = 20, hence 20 to 400 Hz;
    // the limit on lo keeps the top within 20 kHz.
    const double r = std::clamp(5.0 * *product_crossover / 20.0, 1.5, 2000.0);
    const double lo = std::min(20000.0 / r, 20.0);
    return {lo, r * lo};
  }
  // Written as a negation so that NaN is replaced too.
  if (!(estimate > 0.0 && std::isfinite(estimate))) estimate = 150.0;
  const double r = std::clamp(6.0 * estimate / (estimate / 6.0), 1.5, 2000.0);
  // 150 Hz gives 25 to 900 Hz. Below 60 Hz the floor of 10 Hz takes over and the range is no
  // longer centred on the estimate: 45 Hz gives 10 to 360 Hz.
  const double lo = std::min(std::max(estimate / 6.0, 10.0), 20000.0 / r);
  return {lo, r * lo};
}

void zoom_on_bass(GraphView& view, std::pair<double, double> bass, bool subs_alone,
                  std::optional<double> flight_ms) {
  if (shows_bass(view.last_response_range, bass)) {
    // A new generation makes the plots forget their zoom; a system of subs alone has its own
    // default framing, so it is asked for.
    ++view.graph_generation;
    view.frequency_request = subs_alone ? std::optional(std::pair{10.0, 20000.0}) : std::nullopt;
    view.time_request.reset();
    return;
  }
  view.frequency_request = bass;
  // A flight time of 10 ms frames 5 to 27.5 ms; without one, the time request is left as it was.
  if (flight_ms) view.time_request = std::pair{*flight_ms - 5.0, *flight_ms + 17.5};
}

void scale_to_sum(std::span<std::vector<double>> series, std::span<const double> sum) {
  double peak = 0.0;
  for (double v : sum)
    if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
  // One factor for all series keeps their relative sizes, so a series larger than the sum can
  // exceed ±1. It is fixed before any scaling, so the sum may itself be one of the series.
  const double k = peak > 0.0 ? 1.0 / peak : 1.0;
  for (auto& s : series)
    for (double& v : s) v *= k;
}

bool shows_bass(std::optional<std::pair<double, double>> last_range,
                std::pair<double, double> bass) {
  if (!last_range) return false;
  // Compares ratios, as on a logarithmic axis: 0.005 decade is about 1.2 %, so 20.2 Hz still
  // matches 20 Hz.
  return std::fabs(std::log10(last_range->first / bass.first)) < 0.005 &&
         std::fabs(std::log10(last_range->second / bass.second)) < 0.005;
}

}  // namespace app::measure_view
