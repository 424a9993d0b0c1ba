/*
 * Computes sampled exponential sine sweeps and chirps in double precision and converts their
 * parameters to and from JSON. Both waveforms take their phase from the integral of an
 * exponentially rising frequency, but differ in frequency margins, fades and minimum length.
 * Sweeps are built at unit amplitude and scaled afterwards, while chirps apply the amplitude as
 * they are generated. Nothing is kept between calls, so equal parameters and rate give the same
 * samples again.
 */
#include "measure/signals.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "measure/json.hpp"

namespace measure::signals {

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr double SIXTH_OCTAVE_UP = 1.122462048309373;     // 2^(1/6)
constexpr double TWENTY_FOURTH_DOWN = 0.9715319411536059;  // 2^(−1/24)

// The first out.size() samples of the unit sweep (at most its length).
void write_unit(const SweepSpec& spec, double rate, std::span<double> out) {
  const double f1 = spec.f1;
  const double f2 = spec.f2;
  const double fs = f1 / std::numbers::sqrt2;
  const double fe = base::min(f2 * SIXTH_OCTAVE_UP, rate * 0.95 * 0.5);
  // With f2 = 20000, a rate of 48000 gives fe ≈ 22449 and fo = 20000; at 32000 the cap makes fe =
  // 15200, so the fade-out starts at about 14767 instead.
  const double fo = base::min(f2, fe * TWENTY_FOURTH_DOWN);
  // Timing follows the full length, not out.size(), so a shorter buffer receives an exact prefix
  // of the sweep.
  const std::size_t n = spec.length(rate);
  // Time of the last sample, where the frequency reaches fe; the minimum of 2 samples in `length`
  // keeps it above zero.
  const double last = static_cast<double>(n - 1) / rate;
  const double l = last / std::log(fe / fs);
  const double t_in = l * std::log(f1 / fs);
  const double t_out = l * std::log(fo / fs);

  for (std::size_t i = 0; i < std::min(n, out.size()); ++i) {
    const double t = static_cast<double>(i) / rate;
    double w = 1.0;
    if (t < t_in) {
      const double s = std::sin(std::numbers::pi / 2.0 * t / t_in);
      w = s * s;
    } else if (t > t_out) {
      const double c = std::cos(std::numbers::pi / 2.0 * (t - t_out) / (last - t_out));
      w = c * c;
    }
    // The frequency at t is fs·e^(t/l); integrating it gives this phase, which starts at 0. expm1
    // keeps precision while t/l is small.
    out[i] = w * std::sin(TWO_PI * fs * l * std::expm1(t / l));
  }
}

}  // namespace

std::vector<double> SweepSpec::unit(double rate) const {
  std::vector<double> out(length(rate));
  write_unit(*this, rate, out);
  return out;
}

std::size_t SweepSpec::length(double rate) const {
  return std::max<std::size_t>(base::round_saturate<std::size_t>(rate * seconds), 2);
}

std::size_t chirp_length(const SweepSpec& spec, double rate) {
  // Unlike `SweepSpec::length` there is no minimum, so a duration that rounds to zero samples
  // yields an empty chirp.
  return base::round_saturate<std::size_t>(rate * spec.seconds);
}

std::string SweepSpec::debug() const {
  // Also how a refusal of a stored sweep names it: an absurd value stays short.
  return fmt::format("SweepSpec {{ f1: {}, f2: {}, seconds: {} }}", base::brief(f1), base::brief(f2),
                     base::brief(seconds));
}

std::vector<double> chirp(const SweepSpec& spec, double rate, double amplitude) {
  const std::uint64_t n = chirp_length(spec, rate);
  const double l = spec.seconds / std::log(spec.f2 / spec.f1);
  const auto fade = std::max<std::uint64_t>(1, base::saturate<std::uint64_t>(rate * 0.005));
  std::vector<double> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Distance to the nearer end, which makes the fades symmetric: at 48000 Hz the fade is 240
    // samples, so d = 0 gives 0, d = 120 gives 0.5 and d = 240 full level.
    const std::uint64_t d = std::min(i, n - 1 - i);
    const double w =
        d < fade ? 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(d) / static_cast<double>(fade)) : 1.0;
    const double t = static_cast<double>(i) / rate;
    out[i] = w * amplitude * std::sin(TWO_PI * spec.f1 * l * std::expm1(t / l));
  }
  return out;
}

std::vector<double> sweep(const SweepSpec& spec, double rate, double amplitude) {
  auto out = spec.unit(rate);
  for (double& x : out) x *= amplitude;
  return out;
}

json::Json to_json(const SweepSpec& spec) {
  json::Json j = json::Json::object();
  j["f1"] = json::number(spec.f1);
  j["f2"] = json::number(spec.f2);
  j["seconds"] = json::number(spec.seconds);
  return j;
}

std::expected<SweepSpec, std::string> sweep_spec_from_json(const json::Json& j) {
  if (auto ok = json::expect_object(j, "struct SweepSpec"); !ok) return std::unexpected(ok.error());
  SweepSpec spec;
  // The first missing or unconvertible field ends the read with its error, so a partly filled spec
  // is never returned.
  for (auto [key, field] : {std::pair{"f1", &spec.f1}, std::pair{"f2", &spec.f2}, std::pair{"seconds", &spec.seconds}}) {
    auto value = json::required(j, key, json::to_f64);
    if (!value) return std::unexpected(value.error());
    *field = *value;
  }
  return spec;
}

}  // namespace measure::signals
