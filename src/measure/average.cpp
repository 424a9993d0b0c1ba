/*
 * Combines the responses of several positions way by way. Each position's delay against the first
 * is measured once, on a single reference way, and that one delay then aligns all of the
 * position's ways, so the timing between its ways survives the averaging. Responses are first
 * brought to one common rate, that of the first position's first response, because delays, shifts
 * and lengths are counted in samples.
 */
#include "measure/average.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numbers.hpp"
#include "measure/dsp.hpp"
#include "measure/mute_switch.hpp"

namespace measure::average {

namespace {

constexpr std::uint8_t SUB_WAY = 1;
constexpr std::uint8_t WAY_CODES[] = {1, 6, 7};

// The index of the largest magnitude, the last of equal maxima.
std::size_t peak_index(std::span<const double> x) {
  std::size_t at = 0;
  // Starting below zero lets an all-zero input yield its last index; an empty one yields 0, and a
  // NaN sample fails the comparison and is passed over.
  double best = -1.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (std::abs(x[i]) >= best) {
      best = std::abs(x[i]);
      at = i;
    }
  }
  return at;
}

// The pointer leads into `r` and is valid only as long as `r` is; of several responses with the
// code, the first counts.
const analysis::Ir* first_with(const session::Recorded& r, std::uint8_t code) {
  if (!r.analysis) return nullptr;
  for (const auto& ir : r.analysis->irs) {
    if (session::way_code(ir.routing) == code) return &ir;
  }
  return nullptr;
}

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

analysis::Ir at_rate(const analysis::Ir& ir, std::uint32_t rate) {
  if (rate == 0 || ir.rate == 0 || rate == ir.rate) return ir;
  const double f = static_cast<double>(ir.rate) / rate;
  const auto t0 = base::round_saturate<std::size_t>(static_cast<double>(ir.t0) / f);
  // The source position of output sample 0. From 44100 to 48000 Hz with t0 = 100, f is 0.91875,
  // the new t0 is 109 and s is 100 - 100.14375 = -0.14375, so output sample 109 reads source
  // position 100 exactly.
  const double s = static_cast<double>(ir.t0) - f * static_cast<double>(t0);
  const double count = std::floor((static_cast<double>(ir.samples.size()) - s) / f);
  const auto n = base::saturate<std::size_t>(base::max(count, 0.0));
  const double cutoff = std::min(1.0 / f, 1.0);
  analysis::Ir out{{}, ir.segment, t0, ir.routing, rate};
  out.samples.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The factor f makes up for the changed sample count: at half the rate, half as many samples
    // must each be twice as large.
    out.samples.push_back(f * dsp::sinc_at(ir.samples, s + f * static_cast<double>(i), cutoff));
  }
  return out;
}

std::vector<double> around(std::span<const double> x, std::uint32_t rate) {
  const auto g = std::max<std::int64_t>(base::round_saturate<std::int64_t>(0.001 * rate), 4);
  const std::int64_t len = 2 * g + 1;
  // At 48000 Hz len is 97 and the taper 12.125, so indices 0 to 12 fade in, 84 to 96 fade out and
  // the peak sits at 48.
  const double taper = std::max(static_cast<double>(len) / 8.0, 1.0);
  const auto p = static_cast<std::int64_t>(peak_index(x));
  std::vector<double> out(static_cast<std::size_t>(len), 0.0);
  for (std::int64_t i = 0; i < len; ++i) {
    const std::int64_t at = p - g + i;
    double v = (at >= 0 && at < static_cast<std::int64_t>(x.size())) ? x[static_cast<std::size_t>(at)] : 0.0;
    const auto di = static_cast<double>(i);
    if (di < taper) {
      v *= 0.5 - 0.5 * std::cos(std::numbers::pi * di / taper);
    } else if (di > static_cast<double>(len - 1) - taper) {
      v *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(len - 1 - i) / taper);
    }
    out[static_cast<std::size_t>(i)] = v;
  }
  return out;
}

double delay(const analysis::Ir& a, const analysis::Ir& b) {
  const auto pa = static_cast<double>(peak_index(a.samples));
  const auto pb = static_cast<double>(peak_index(b.samples));
  const auto lag = std::max<std::size_t>(base::saturate<std::size_t>(std::ceil(0.0002 * a.rate)), 1);
  // Both excerpts are cut with a's rate to get equal lengths, so b must already be at that rate.
  const double g = dsp::gcc_phat(around(a.samples, a.rate), around(b.samples, a.rate), lag);
  // The excerpts are centred on their own peaks, so g is only the remainder. With peaks 10 and 15
  // samples after their t0 and g = 0.3, the delay is 5.3.
  return g + (pb - static_cast<double>(b.t0)) - (pa - static_cast<double>(a.t0));
}

std::optional<session::Recorded> average_moved(std::span<const session::Recorded> positions,
                                               std::span<const Move> moves, const std::optional<cal::MicCal>& cal) {
  if (positions.empty()) return std::nullopt;
  if (positions.size() == 1 && (moves.empty() || moves.front() == Move{})) return positions.front();
  const auto& first = positions.front();
  if (!first.analysis || first.analysis->irs.empty()) return std::nullopt;
  const std::uint32_t rate = first.analysis->irs.front().rate;
  const double fr = rate;

  const auto all_have = [&](std::uint8_t code) {
    return std::all_of(positions.begin(), positions.end(), [&](const auto& p) { return first_with(p, code) != nullptr; });
  };
  std::optional<std::uint8_t> reference;
  // The order is the preference: the first code that every position has becomes the reference.
  for (const std::uint8_t code : {std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{1}}) {
    if (all_have(code)) {
      reference = code;
      break;
    }
  }
  if (!reference) return std::nullopt;
  const auto ref = at_rate(*first_with(first, *reference), rate);
  std::vector<double> delays;
  for (const auto& p : positions) delays.push_back(delay(ref, at_rate(*first_with(p, *reference), rate)));

  std::vector<analysis::Ir> averaged;
  for (const auto code : WAY_CODES) {
    if (!all_have(code)) continue;
    std::vector<analysis::Ir> members;
    for (const auto& p : positions) members.push_back(at_rate(*first_with(p, code), rate));
    std::size_t min_t0 = members.front().t0;
    double post = INFINITY;
    for (const auto& m : members) {
      min_t0 = std::min(min_t0, m.t0);
      post = std::min(post, static_cast<double>(m.samples.size()) - static_cast<double>(m.t0));
    }
    // At most 0.1 s before and 1 s after time zero are kept, less where the shortest member has
    // less.
    const std::size_t pre = std::min(base::saturate<std::size_t>(std::ceil(0.1 * fr)), min_t0);
    const auto after = base::saturate<std::size_t>(std::min(base::max(post, 0.0), fr));
    const std::size_t len = pre + after;
    const double scale = 1.0 / static_cast<double>(members.size());
    std::vector<double> sum(len, 0.0);
    for (std::size_t k = 0; k < members.size(); ++k) {
      double shift = 0.0;
      double gain = 1.0;
      if (code == SUB_WAY && k < moves.size()) {
        // Delay and gain are checked separately, so a NaN delay still leaves a finite gain in
        // force.
        shift = finite_or_zero(moves[k].delay_s) * fr;
        gain = std::pow(10.0, finite_or_zero(moves[k].gain_db) / 20.0);
      }
      // A positive measured delay reads further on and pulls a late response forward; a positive
      // move reads earlier and pushes it back, 1 ms at 48000 Hz by 48 samples.
      const double base_at = static_cast<double>(members[k].t0) + delays[k] - shift - static_cast<double>(pre);
      for (std::size_t i = 0; i < len; ++i) {
        sum[i] += gain * dsp::sinc_at(members[k].samples, static_cast<double>(i) + base_at, 1.0);
      }
    }
    for (double& v : sum) v *= scale;
    const auto& model = *first_with(first, code);
    averaged.push_back(analysis::Ir{std::move(sum), model.segment, pre, model.routing, rate});
  }
  if (averaged.empty()) return std::nullopt;
  auto analysis = *first.analysis;
  analysis.irs = std::move(averaged);
  // The copied samples would belong to the first position alone, not to the average.
  analysis.samples = std::vector<double>{};
  return session::Recorded::from_analysis(first, std::move(analysis), cal);
}

}  // namespace measure::average
