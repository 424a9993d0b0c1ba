// One output chain as a base channel, and the magnitude measures that recognise and protect the
// tweeter and give an output's low corner.
#include <algorithm>
#include <cmath>

#include "base/numbers.hpp"
#include "design/hfd/base.hpp"
#include "design/hfd/base_channel_texts.hpp"
#include "response/response.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace hfd::base {

using namespace base_channel_texts;

namespace {

// Ratios below this count as this, so a response with no level at all in the low band gives
// 20·log10(1e-30) = −600 dB instead of minus infinity.
constexpr double ATTENUATION_FLOOR = 1e-30;
// Each step halves the bracket on a logarithmic scale, so 40 steps shrink one grid interval by a
// factor of about 10^12.
constexpr int CORNER_STEPS = 40;

std::string num(double v) { return ::base::plain(v); }

double peak_on(std::span<const double> grid, const OutputResponse& response) {
  double peak = 0.0;
  for (double f : grid) peak = ::base::max(peak, response.magnitude(f));
  return peak;
}

}  // namespace

std::uint32_t samples_of(double us) {
  const double x = us * SAMPLES_PER_US;
  // Infinity and NaN have to leave here, before anything rounds or converts them. An ordinary
  // value such as 1000 µs gives 93.75 and rounds to 94.
  if (!std::isfinite(x)) return MAX_SAMPLES;
  const double r = std::round(x);
  if (r > static_cast<double>(MAX_SAMPLES)) return MAX_SAMPLES;
  return ::base::saturate<std::uint32_t>(r);
}

double OutputResponse::magnitude(double freq_hz) const {
  double m = ampwire::iir::cascade_magnitude(sections, freq_hz);
  // No taps means a factor of 1, not silence.
  if (!taps.empty()) m *= response::fir_at(taps, freq_hz).norm();
  return m;
}

parse::Loc out_loc(std::uint8_t output) {
  const unsigned n = output;
  return {i18n::format(OUTPUT, n)};
}

// A reason does not stop the work: the channel is filled in and returned even when it is refused,
// so the caller must look at `reasons` and not at the result.
model::BaseChannel base_channel(const HfdChannel& chain, std::uint32_t global_samples, std::uint32_t longest_samples,
                                std::string_view label, std::vector<i18n::Message>& reasons,
                                std::vector<model::Diagnostic>& notes) {
  const auto loc = out_loc(chain.output);
  const auto reason = [&](const i18n::Message& m) { reasons.push_back(loc.wrap(m)); };
  const auto warn = [&](const i18n::Message& m) { notes.push_back(model::Diagnostic::warn(loc.wrap(m))); };

  model::BaseChannel channel;
  std::size_t number = 0;
  for (const auto& q : chain.biquads) {
    ++number;
    const ampwire::iir::Biquad s{q.b0, q.b1, q.b2, q.a1, q.a2};
    // A disabled section keeps its place as a pass-through, so later section numbers still match
    // the file. Its coefficients are not tested for stability, so they can give a note but no
    // refusal.
    if (!q.enabled) {
      if (!s.is_pass_through()) {
        warn(i18n::format(SECTION_DISABLED, number));
      }
      channel.sections.push_back(ampwire::iir::Biquad::pass_through());
      continue;
    }
    // A section that is both unstable and silent is reported as unstable only.
    if (!s.stable()) {
      reason(i18n::format(SECTION_UNSTABLE, number, num(s.a1), num(s.a2)));
    } else if (s.b0 == 0.0 && s.b1 == 0.0 && s.b2 == 0.0) {
      reason(i18n::format(SECTION_SILENT, number));
    }
    // Ignores the case of ASCII letters, so "ftUnity" matches. The length test comes first because
    // std::equal reads as many characters of the literal as the type name has.
    const bool unity_type = q.filter_type.size() == 7 &&
                            std::equal(q.filter_type.begin(), q.filter_type.end(), "ftunity", [](char a, char b) {
                              return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
                            });
    if (unity_type && !s.is_pass_through()) {
      warn(i18n::format(SECTION_NOT_UNITY, number));
    }
    channel.sections.push_back(s);
  }

  // After this step the channel has exactly SECTIONS entries: with a limit of 15, 17 are cut with
  // a reason and 10 get 5 pass-throughs with a note. The front() further down relies on it.
  const std::size_t count = channel.sections.size();
  if (count > ampwire::iir::SECTIONS) {
    reason(i18n::format(TOO_MANY_SECTIONS, count, ampwire::iir::SECTIONS));
    channel.sections.resize(ampwire::iir::SECTIONS);
  } else if (count < ampwire::iir::SECTIONS) {
    warn(i18n::format(SECTIONS_PADDED, count));
    channel.sections.resize(ampwire::iir::SECTIONS, ampwire::iir::Biquad::pass_through());
  }
  channel.active_sections = static_cast<std::size_t>(std::count_if(
      channel.sections.begin(), channel.sections.end(), [](const auto& s) { return !s.is_pass_through(); }));

  // The chain's own delay counts; the global block is only checked here, since the preset's
  // common global delay stands for it.
  const auto check_delay = [&](std::string_view name, double us, bool enabled) -> std::uint32_t {
    // Tested before `enabled`, so a negative delay is refused even when its block is switched off.
    if (us < 0.0) {
      reason(i18n::format(NEGATIVE_DELAY, name, num(us)));
      return 0;
    }
    if (!enabled) {
      if (us != 0.0) {
        warn(i18n::format(DELAY_DISABLED, name, num(us)));
      }
      return 0;
    }
    const double x = us * SAMPLES_PER_US;
    const auto rounded = samples_of(us);
    // 16 µs is 1.5 samples: it becomes 2, and the note says that 1 was just as near.
    if (std::fabs(x - std::floor(x) - 0.5) < HALF_WAY_TOLERANCE) {
      warn(i18n::format(DELAY_HALF_WAY, name, num(us), num(x), rounded));
    }
    return rounded;
  };
  const auto own = check_delay("Delay", chain.delay_us, chain.delay_enabled);
  if (chain.global_delay) (void)check_delay("GlobalDelay", chain.global_delay->us, chain.global_delay->enabled);

  // Added in 64 bits, because in 32 bits MAX_SAMPLES plus one more sample would wrap to 0 and pass
  // the limit.
  const std::uint64_t total = std::uint64_t{global_samples} + own;
  channel.delay_samples = total > MAX_SAMPLES ? MAX_SAMPLES : static_cast<std::uint32_t>(total);
  // A negative own delay already has its reason and gets no second one here. The limit is also
  // shown in milliseconds, at 93.75 samples each: 9375 samples read as 100 ms.
  if (chain.delay_us >= 0.0 && channel.delay_samples > longest_samples) {
    reason(i18n::format(DELAY_TOO_LONG, channel.delay_samples, label, longest_samples,
                        num(longest_samples / (DSP_RATE_HZ / 1000.0))));
  }

  if (chain.mute) {
    reason(OUTPUT_MUTED);
  }

  if (chain.gain_enabled && chain.additional_gain_db != 0.0) {
    const auto extra = num(chain.additional_gain_db);
    const auto sum = num(chain.gain_db + chain.additional_gain_db);
    // This looks at the section as it will be used, so a section 1 that is disabled in the file
    // counts as pass-through too.
    if (channel.sections.front().is_pass_through()) {
      warn(i18n::format(EXTRA_GAIN_UNLIKE_HFD, extra, sum));
    } else {
      warn(i18n::format(EXTRA_GAIN, extra, sum));
    }
  }
  if (!chain.gain_enabled && (chain.gain_db != 0.0 || chain.additional_gain_db != 0.0 || chain.invert)) {
    warn(GAIN_DISABLED);
  }

  channel.name = chain.output_name;
  // With the block enabled, −3 dB and an additional 2 dB give −1 dB; disabled, both are dropped,
  // and so is the inversion below.
  channel.gain_db = chain.gain_enabled ? chain.gain_db + chain.additional_gain_db : 0.0;
  // The microsecond fields keep the file's unrounded values; delay_samples alone holds the rounded
  // sum with `global_samples`.
  channel.delay_us = chain.delay_enabled ? chain.delay_us : 0.0;
  channel.global_delay_us = chain.global_delay && chain.global_delay->enabled ? chain.global_delay->us : 0.0;
  channel.invert = chain.gain_enabled && chain.invert;
  // Set to Sub whatever the output is, since this function is not told the roles.
  channel.role = model::Role::Sub;
  channel.output = chain.output;
  return channel;
}

std::vector<double> log_grid(double lo, double hi, std::size_t n) {
  std::vector<double> out(n + 1);
  for (std::size_t i = 0; i <= n; ++i) {
    out[i] = lo * std::pow(hi / lo, static_cast<double>(i) / static_cast<double>(n));
  }
  // The power can miss `hi` by a rounding error, so the end point is set outright.
  out.back() = hi;
  return out;
}

std::optional<double> tweeter_attenuation_db(const OutputResponse& response) {
  static const auto high = log_grid(2000.0, 20000.0, 80);
  static const auto low = log_grid(20.0, 200.0, 80);
  const double reference = peak_on(high, response);
  // A peak under 1e-9 counts as no level, which also keeps the division below away from zero.
  if (reference < HALF_WAY_TOLERANCE) return std::nullopt;
  // Peak against peak: a single resonance below 200 Hz is enough to spoil the result. Peaks of
  // 0.01 low and 1 high give −40 dB.
  const double level = peak_on(low, response);
  return 20.0 * std::log10(::base::max(level / reference, ATTENUATION_FLOOR));
}

bool tweeter_check(std::uint8_t output, std::optional<double> attenuation_db, const std::optional<TweeterDetail>& detail,
                   std::vector<i18n::Message>& reasons) {
  const auto loc = out_loc(output);
  if (!attenuation_db) {
    reasons.push_back(loc.wrap(TWEETER_SILENT));
    return false;
  }
  // Exactly −30 dB still passes.
  if (*attenuation_db <= TWEETER_MIN_ATTENUATION_DB) return true;
  const auto signed_level = app::text::number_each(1, true, *attenuation_db);
  const auto hz = ::base::fixed(TWEETER_LOW_HZ, 0);
  // Negated to a plain 30 because the text brings its own minus sign.
  const auto limit = ::base::fixed(-TWEETER_MIN_ATTENUATION_DB, 0);
  auto m = i18n::format(TWEETER_UNPROTECTED, hz, signed_level, limit);
  if (detail) {
    const unsigned t = detail->tweeter;
    const unsigned o = detail->other;
    const auto tc = ::base::fixed(detail->tweeter_corner_hz, 0);
    const auto oc = ::base::fixed(detail->other_corner_hz, 0);
    // Joined language by language before the output's name is wrapped around the whole, so both
    // parts stay one message.
    const auto more = i18n::format(TWEETER_CHOSEN, t, tc, o, oc);
    m.fr += more.fr;
    m.en += more.en;
    m.de += more.de;
    m.nb += more.nb;
  }
  reasons.push_back(loc.wrap(m));
  return false;
}

double low_corner(std::span<const double> grid, const OutputResponse& response) {
  constexpr double NONE = std::numeric_limits<double>::infinity();
  std::vector<double> levels(grid.size());
  double peak = 0.0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    levels[i] = response.magnitude(grid[i]);
    peak = ::base::max(peak, levels[i]);
  }
  // Written as a negation so that a NaN peak also ends here.
  if (!(peak > 0.0)) return NONE;
  const double threshold = peak * MINUS_6_DB;
  const auto k = static_cast<std::size_t>(
      std::find_if(levels.begin(), levels.end(), [&](double m) { return m >= threshold; }) - levels.begin());
  if (k == levels.size()) return NONE;
  // The level is already within 6 dB of the peak at the first point, so the corner lies there or
  // lower and there is nothing to bisect.
  if (k == 0) return grid[0];
  double lo = grid[k - 1];
  double hi = grid[k];
  for (int step = 0; step < CORNER_STEPS; ++step) {
    // `lo` stays below the threshold and `hi` at or above it, so the returned `hi` meets it. The
    // geometric mean is the middle on a logarithmic scale.
    const double mid = std::sqrt(lo * hi);
    if (response.magnitude(mid) >= threshold) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

std::optional<double> low_corner_hz(std::span<const ampwire::iir::Biquad> sections, std::span<const double> taps) {
  // About 24 points per octave, built once on the first call.
  static const auto grid = log_grid(10.0, 40000.0, 288);
  const double corner = low_corner(grid, OutputResponse{sections, taps});
  // A corner of exactly 10 Hz is the first grid point, which means that no low cut was found
  // within the range.
  if (std::isfinite(corner) && corner > 10.0) return corner;
  return std::nullopt;
}

}  // namespace hfd::base
