// Outputs of several amplifiers that feed one physical driver: measuring how far the units'
// responses differ in the driver's band, and the texts the amplifier manager shows about it. The
// system finds them (System::couplings, products/speaker_system/queries.cpp).
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "products/speaker_system/words.hpp"
#include "system/coupling_texts.hpp"
#include "system/system.hpp"
#include "text/i18n_format.hpp"

namespace speaker_system {

using namespace coupling_texts;

namespace {

constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

double magnitude(response::C64 v) { return std::hypot(v.re, v.im); }

// A frequency as the texts write it: one decimal with a comma in every language below 100 Hz,
// whole hertz from there on.
std::string hz_text(double hz) {
  if (hz < 100) {
    std::string text = base::fixed(hz, 1);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
  }
  return std::to_string(base::round_saturate<std::int64_t>(hz));
}

// Whole degrees, rounded as before, written with the window's minus.
std::array<std::string, 4> degrees_text(double degrees) {
  return i18n::decimal(0, static_cast<double>(base::round_saturate<std::int64_t>(degrees)));
}

}  // namespace

std::optional<Difference> coupling_difference(Way way, std::span<const double> freqs,
                                              std::span<const CouplingEntry> entries) {
  if (entries.empty()) return std::nullopt;
  std::vector<double> peaks;
  peaks.reserve(entries.size());
  for (const CouplingEntry& e : entries) {
    double peak = 0;
    for (response::C64 v : e.response) peak = base::max(peak, magnitude(v));
    peaks.push_back(peak);
  }

  // The driver's band: where some unit plays within 20 dB of its own peak. It may hold gaps.
  std::vector<std::size_t> band;
  for (std::size_t k = 0; k < freqs.size(); ++k) {
    for (std::size_t e = 0; e < entries.size(); ++e) {
      if (peaks[e] > 0 && k < entries[e].response.size() && magnitude(entries[e].response[k]) >= 0.1 * peaks[e]) {
        band.push_back(k);
        break;
      }
    }
  }
  if (band.empty() || entries.size() == 1) return std::nullopt;

  // The worst point: the first that reaches the highest score, when that is above 1 (0.5 dB and
  // 5° weigh the same).
  double worst_score = -std::numeric_limits<double>::infinity();
  std::optional<Difference> worst;
  const auto& first = entries.front();
  for (std::size_t e = 1; e < entries.size(); ++e) {
    const auto& other = entries[e];
    for (std::size_t k : band) {
      if (k >= first.response.size() || k >= other.response.size()) continue;
      const response::C64 a = first.response[k];
      const response::C64 b = other.response[k];
      const double ma = magnitude(a);
      const double mb = magnitude(b);
      double level = 0;
      double phase = 0;
      if (ma == 0 && mb == 0) {
        // Two units that both play nothing here play the same.
        level = 0;
      } else if (ma == 0 || mb == 0) {
        level = std::numeric_limits<double>::infinity();
      } else {
        // b / a at one point; a is not zero here.
        const double d = ma * ma;
        const double re = (b.re * a.re + b.im * a.im) / d;
        const double im = (b.im * a.re - b.re * a.im) / d;
        level = base::max(20 * std::log10(std::hypot(re, im)), -200.0);
        phase = std::atan2(im, re) * DEGREES_PER_RADIAN;
      }
      const double score = base::max(2 * std::abs(level), std::abs(phase) / 5);
      if (score > 1 && score > worst_score)
        worst = Difference{first.name, other.name, freqs[band.front()], freqs[band.back()], freqs[k], level, phase, way};
      worst_score = base::max(worst_score, score);
    }
  }
  return worst;
}

i18n::Message Difference::refusal() const {
  const auto& w = words::WAY[static_cast<std::size_t>(way)];
  const auto lo = hz_text(lo_hz);
  const auto hi = hz_text(hi_hz);
  const auto at = hz_text(at_hz);
  const auto deg = degrees_text(degrees);
  // Where one unit plays nothing, a level in dB would read "inf": the texts say so in words.
  const bool silent = std::isinf(db);
  const auto gap = silent ? i18n::format(WOULD_PLAY_NOTHING, at) : i18n::format(WOULD_DIFFER, i18n::decimal(1, db), deg, at);
  return i18n::format(REFUSED, w, first, second, lo, hi, gap);
}

i18n::Message Difference::mismatch() const {
  const auto& w = words::WAY[static_cast<std::size_t>(way)];
  const auto lo = hz_text(lo_hz);
  const auto hi = hz_text(hi_hz);
  const auto at = hz_text(at_hz);
  const auto deg = degrees_text(degrees);
  const bool silent = std::isinf(db);
  const auto gap = silent ? i18n::format(PLAYS_NOTHING, at) : i18n::format(APART, i18n::decimal(1, db), deg, at);
  return i18n::format(NOT_IDENTICAL, w, first, second, gap, lo, hi);
}

i18n::Message records_differ(Way way, const i18n::Message& first, const i18n::Message& second) {
  return i18n::format(RECORDS_DIFFER, first, second, words::WAY[static_cast<std::size_t>(way)]);
}

}  // namespace speaker_system
