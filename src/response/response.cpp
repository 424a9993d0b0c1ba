/*
 * Evaluates biquad cascades, delays and FIR filters at given frequencies and multiplies them into
 * complex responses. `from_played` checks and parses a preset image, picks the records of the
 * played outputs and hands them to `from_records`, which runs `way_response` on each, applies the
 * equaliser and adds the outputs up. The functions share no state. Results match the frequency
 * list index by index, so responses may be combined only when they were computed on the same list.
 */
#include "response/response.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "response/response_texts.hpp"
#include "text/i18n_format.hpp"

namespace response {

using namespace response_texts;

namespace {

// A multiple of 4, so the tap-by-tap loop in `fir_at` has work only in the last block.
constexpr std::size_t RESEED_TAPS = 256;
constexpr std::size_t IMAGE_LEN = 1536;

// e^(−j·2π·x) with x first reduced to its fractional part (sign kept).
C64 turn(double x) {
  // Whole turns do not change the result, and dropping them keeps the angle small. For x = -2.25
  // the fraction is -0.25, the angle +π/2 and the result about (0, 1).
  const double phi = -TWO_PI * (x - std::trunc(x));
  return {std::cos(phi), std::sin(phi)};
}

std::vector<ampwire::iir::Biquad> decoded(std::span<const StoredBiquad> biquads) {
  using ampwire::iir::from_word;
  std::vector<ampwire::iir::Biquad> out;
  out.reserve(biquads.size());
  // Stored words run b2, b1, b0, a2, a1 while the biquad takes b0, b1, b2, a1, a2, hence the
  // indices 2, 1, 0, 4, 3. A wrong order would still compile and describe another filter.
  for (const auto& w : biquads) out.push_back({from_word(w[2]), from_word(w[1]), from_word(w[0]), from_word(w[4]), from_word(w[3])});
  return out;
}

std::vector<StoredBiquad> stored(const ampwire::iir::Words& words) {
  std::vector<StoredBiquad> out(ampwire::iir::SECTIONS);
  for (std::size_t s = 0; s < out.size(); ++s) {
    // The words lie flat, five to a section: the last word of section 2 is words[14]. Their order
    // is kept, since `decoded` does the reordering.
    for (std::size_t k = 0; k < 5; ++k) out[s][k] = words[5 * s + k];
  }
  return out;
}

}  // namespace

// `hypot` avoids the overflow or underflow that squaring the parts could cause.
double C64::norm() const { return std::hypot(re, im); }

std::vector<double> log_frequencies(std::size_t n, double f_lo, double f_hi) {
  // Written as a negation so that a NaN `f_lo` is refused too.
  if (n == 0 || !(f_lo > 0.0) || !std::isfinite(f_hi) || f_lo > f_hi) return {};
  if (n == 1) return {f_lo};
  const double span = std::log(f_hi / f_lo);
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Equal steps in the logarithm: 3 points from 10 to 1000 give 10, 100, 1000. The division by n
    // - 1 is why n = 1 returns earlier.
    out[i] = f_lo * std::exp(static_cast<double>(i) * span / static_cast<double>(n - 1));
  }
  // The exponential may miss the upper end by a rounding error.
  out.back() = f_hi;
  return out;
}

std::vector<C64> words_response(std::span<const StoredBiquad> biquads, std::span<const double> freqs) {
  const auto sections = decoded(biquads);
  std::vector<C64> out;
  out.reserve(freqs.size());
  for (double f : freqs) {
    const auto h = ampwire::iir::cascade_response(sections, f);
    out.push_back({h.re, h.im});
  }
  return out;
}

std::vector<C64> shift(std::span<const C64> values, std::span<const double> freqs, double seconds) {
  const std::size_t n = std::min(values.size(), freqs.size());
  std::vector<C64> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Frequency times seconds is a number of turns: 1000 Hz delayed by 0.25 ms is a quarter turn,
    // about (0, -1). Negative seconds advance the response.
    const auto p = turn(freqs[i] * seconds);
    out[i] = values[i].turned(p.re, p.im);
  }
  return out;
}

// Sums taps[k]·e^(j·b·k), where b is the rotation per tap. Taps {1, 1} at 46875 Hz give b = -π, so
// the two cancel up to rounding.
C64 fir_at(std::span<const double> taps, double freq_hz) {
  const double b = -TWO_PI * freq_hz / SAMPLE_RATE_HZ;
  const double step_re = std::cos(b);
  const double step_im = std::sin(b);
  // Four phasors, one tap apart, each advanced by four taps' rotation: four independent chains
  // instead of one, so a long filter is not bound by the latency of a single recurrence.
  const double step2_re = step_re * step_re - step_im * step_im;
  const double step2_im = 2.0 * step_re * step_im;
  // Squaring the two-tap rotation gives the four-tap one without another sine or cosine.
  const double step4_re = step2_re * step2_re - step2_im * step2_im;
  const double step4_im = 2.0 * step2_re * step2_im;
  double sum_re[4] = {0.0, 0.0, 0.0, 0.0};
  double sum_im[4] = {0.0, 0.0, 0.0, 0.0};
  // The phasors are seeded again from an exact sine and cosine every 256 taps, so the rounding
  // drift of long filters stays bounded.
  for (std::size_t start = 0; start < taps.size(); start += RESEED_TAPS) {
    const double seed = b * static_cast<double>(start);
    double p_re[4];
    double p_im[4];
    p_re[0] = std::cos(seed);
    p_im[0] = std::sin(seed);
    // After this, p[j] is the phasor of tap start + j.
    for (int j = 1; j < 4; ++j) {
      p_re[j] = p_re[j - 1] * step_re - p_im[j - 1] * step_im;
      p_im[j] = p_re[j - 1] * step_im + p_im[j - 1] * step_re;
    }
    const std::size_t end = std::min(taps.size(), start + RESEED_TAPS);
    std::size_t k = start;
    for (; k + 4 <= end; k += 4) {
      for (int j = 0; j < 4; ++j) {
        sum_re[j] += taps[k + j] * p_re[j];
        sum_im[j] += taps[k + j] * p_im[j];
        // Held apart because the next line still needs the old real part.
        const double next_re = p_re[j] * step4_re - p_im[j] * step4_im;
        p_im[j] = p_re[j] * step4_im + p_im[j] * step4_re;
        p_re[j] = next_re;
      }
    }
    // At most three taps are left, and p[0] already stands at tap k. With 258 taps the second
    // block has two, both handled here. Adding them to the first sum is fine, as the four are
    // joined at the end.
    for (int j = 0; k < end; ++k, ++j) {
      sum_re[0] += taps[k] * p_re[j];
      sum_im[0] += taps[k] * p_im[j];
    }
  }
  return {(sum_re[0] + sum_re[1]) + (sum_re[2] + sum_re[3]), (sum_im[0] + sum_im[1]) + (sum_im[2] + sum_im[3])};
}

std::vector<C64> fir_response(std::span<const double> taps, std::span<const double> freqs) {
  std::vector<C64> out(freqs.size());
  for (std::size_t i = 0; i < freqs.size(); ++i) out[i] = fir_at(taps, freqs[i]);
  return out;
}

std::vector<C64> way_response(const ampwire::iir::ChannelRecord& record, const ampwire::fir::FirFilter* fir,
                              std::span<const double> freqs) {
  auto out = words_response(stored(record.words), freqs);
  // Delays never reach 65 536 samples; the upper half of the field is not the delay.
  const double samples = static_cast<double>(record.delay_samples & 0xFFFFu);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Samples over the rate are seconds: 375 samples at 1000 Hz make 4 whole turns, which leave
    // the value unchanged.
    const auto p = turn(freqs[i] * samples / SAMPLE_RATE_HZ);
    out[i] = out[i].turned(p.re, p.im);
  }
  // A missing or disabled FIR counts as 1. An enabled one without taps gives 0 at each frequency.
  if (fir && fir->enabled) {
    const auto h = fir_response(fir->taps, freqs);
    for (std::size_t i = 0; i < out.size(); ++i) out[i] *= h[i];
  }
  return out;
}

Responses Responses::from_records(const std::array<std::optional<ampwire::iir::ChannelRecord>, 3>& records,
                                  const std::array<std::optional<ampwire::fir::FirFilter>, 3>& firs,
                                  std::optional<std::span<const StoredBiquad>> eq_words,
                                  std::span<const double> freqs) {
  Responses r;
  r.freqs.assign(freqs.begin(), freqs.end());
  // Computed once for all outputs. An empty list of words still sets `eq`, to 1 everywhere.
  if (eq_words) r.eq = words_response(*eq_words, freqs);
  for (std::size_t o = 0; o < 3; ++o) {
    if (!records[o]) {
      // Full-length zeros let the sum below index all three outputs without a check.
      r.outputs[o] = filled(freqs.size(), {});
      continue;
    }
    r.outputs[o] = way_response(*records[o], firs[o] ? &*firs[o] : nullptr, freqs);
    if (r.eq) {
      for (std::size_t i = 0; i < freqs.size(); ++i) r.outputs[o][i] *= (*r.eq)[i];
    }
  }
  r.total = filled(freqs.size(), {});
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    // The outputs already contain the equaliser, so `eq` must not be multiplied into the total
    // again.
    r.total[i] = r.total[i] + r.outputs[0][i] + r.outputs[1][i] + r.outputs[2][i];
  }
  return r;
}

std::expected<Responses, i18n::Message> Responses::from_played(
    std::span<const std::uint8_t> image, const std::array<bool, 3>& played,
    const std::array<std::optional<ampwire::fir::FirFilter>, 3>& firs, std::optional<std::span<const StoredBiquad>> eq_words,
    std::span<const double> freqs) {
  const auto wrong_length = [&] {
    const auto n = image.size();
    return i18n::format(WRONG_IMAGE_LENGTH, n, IMAGE_LEN);
  };
  if (image.size() != IMAGE_LEN) return std::unexpected(wrong_length());
  auto sector = ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image);
  if (!sector) return std::unexpected(wrong_length());
  std::array<std::optional<ampwire::iir::ChannelRecord>, 3> records;
  for (std::size_t o = 0; o < 3; ++o) {
    // An unreadable record on an output that is not played is no error; the output gets zeros and
    // its FIR is ignored.
    if (!played[o]) continue;
    if (o >= sector->channels.size() || !sector->channels[o]) {
      const auto n = o + 1;
      return std::unexpected(i18n::format(RECORD_UNREADABLE, n));
    }
    records[o] = sector->channels[o];
  }
  return from_records(records, firs, eq_words, freqs);
}

}  // namespace response
