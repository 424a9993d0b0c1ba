// The curves the measurement graphs draw from a step's results, and the small helpers every
// prediction of the workflow shares: the graphs' frequency grid, the weighted power average of
// curves, a curve anchored to a measured level, the responses of a recording by way, and an impulse
// response shown through the equaliser the user now wants. The operations of `Results` that draw
// on them are defined in curves.cpp; the graphs call them on the UI thread every pass they draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "app/measure/measure.hpp"
#include "app/measure/pick.hpp"
#include "app/measure/predicted.hpp"
#include "autoeq/autoeq.hpp"
#include "autoeq/views.hpp"
#include "measure/analysis.hpp"
#include "measure/recorded.hpp"

namespace app::measurement {

// The equalisers a recorded response is shown through: per way, the one the user now wants and
// the one the amplifier held while recording.
using WaysEq = measure_view::WaysEq;
using WayEq = measure_view::WayEq;

// Which part of a speaker a response covers.
enum class Part : std::uint8_t { Sub, Head, Whole };

inline constexpr std::size_t GRAPH_POINTS = 400;
// 400 frequencies from 10 Hz to exactly 20 kHz, log-spaced.
std::vector<double> graph_grid();

// The first response of the recording that covers `part`; null when it has none.
const measure::analysis::Spectrum* response_of(const measure::session::Recorded& recording, Part part);
// The first impulse response of its analysis that covers `part`; null without one, or without an
// analysis.
const measure::analysis::Ir* ir_of(const measure::session::Recorded& recording, Part part);

// One curve of an average and its weight; a missing curve takes no part.
struct Weighted {
  const std::vector<double>* levels_db = nullptr;
  double weight = 1.0;
};
// The weighted mean of the curves' powers in dB (floor −200 dB), as long as the first present
// curve; none without a present curve or when the weights do not sum above 0.
std::optional<std::vector<double>> power_average(std::span<const Weighted> curves);

// `curve` moved by the upper median of (measured − curve) over the points within [low, high] Hz;
// unchanged when no point lies there. Zipped to the shortest input.
std::vector<double> anchored(std::span<const double> freqs, std::span<const double> measured,
                             std::span<const double> curve, std::pair<double, double> band);

// The band a target is anchored over: a relief target's own band when 0 < low < high, else
// `fallback`.
std::pair<double, double> anchor_band(const autoeq::Target& target, std::pair<double, double> fallback);
inline constexpr std::pair<double, double> GRAPH_ANCHOR{300.0, 2000.0};

// H_now / H_held at each frequency (H_now where H_held vanishes); none when the two equalisers
// are equal, so that callers skip the work.
std::optional<std::vector<response::C64>> eq_ratio(const WayEq& pair, std::span<const double> freqs);

// The impulse response filtered by the pair's wanted equaliser over its held one; a copy when the
// two are equal or the rate is 0.
measure::analysis::Ir apply(const measure::analysis::Ir& ir, const WayEq& pair);

// What `Results::plotted` answers, with the inputs it was made for.
struct Plotted {
  struct Key {
    Pick pick{Pick::Both{}};
    autoeq::Target target;
    double sub_gain_db = 0.0;
    std::int64_t sub_delay_samples = 0;
    std::optional<WaysEq> ways_eq;
    bool operator==(const Key& other) const;
  };
  Key key;
  std::optional<autoeq::Views> views;
  std::vector<double> freqs;
  std::optional<std::vector<double>> sub;
  std::optional<std::vector<double>> head;
  std::optional<std::vector<double>> whole;
  std::optional<std::vector<double>> sum;
  std::optional<std::vector<double>> target_db;
};

// The cache of `Results::last_position_sum`.
struct LastSum {
  std::size_t position = 0;
  std::size_t count = 0;
  double sub_gain_db = 0.0;
  std::int64_t sub_delay_samples = 0;
  std::uint64_t generation = 0;
  std::vector<double> curve;
};

// Whether two picks name the same recordings (the index of `Both` does not count).
bool same_pick(const Pick& a, const Pick& b);

}  // namespace app::measurement
