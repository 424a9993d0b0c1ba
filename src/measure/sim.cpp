/*
 * Designs second-order filter sections from a rate, a frequency and a Q, and builds the simulated
 * drivers out of them. The driver list is then edited in place: the room appends sections, a
 * target replaces the list, and `through` folds a driver's sections into its impulse response.
 * Choosing a target after adding the room discards the room's sections whenever per-target sets
 * exist. The random generator stands apart and depends on its seed alone.
 */
#include "measure/sim.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace measure::sim {

namespace {

constexpr double BUTTERWORTH_Q = 0.7071;

struct Angles {
  double cos_w;
  double alpha;
};
// Neither `rate` nor `q` may be zero. At 48000 Hz with a frequency of 12000 Hz and a Q of 0.5, w
// is π/2, so cos_w is 0 and alpha is 1.
Angles angles(double rate, double freq, double q) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  return {std::cos(w), std::sin(w) / (2.0 * q)};
}

// Dividing by a0 lets Biquad::run leave that coefficient out.
Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  Biquad s;
  s.b0 = b0 / a0;
  s.b1 = b1 / a0;
  s.b2 = b2 / a0;
  s.a1 = a1 / a0;
  s.a2 = a2 / a0;
  return s;
}

std::vector<Biquad> sections(std::initializer_list<Biquad> list) { return {list}; }

}  // namespace

Biquad Biquad::lowpass(double rate, double freq, double q) {
  const auto [c, alpha] = angles(rate, freq, q);
  return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::highpass(double rate, double freq, double q) {
  const auto [c, alpha] = angles(rate, freq, q);
  return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

Biquad Biquad::peaking(double rate, double freq, double q, double gain_db) {
  const auto [c, alpha] = angles(rate, freq, q);
  // The square root of the linear gain: alpha is multiplied by a above and divided by it below, so
  // the centre rises by a². For 6 dB, a is about 1.41 and the peak about 2.
  const double a = std::pow(10.0, gain_db / 40.0);
  return normalised(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a);
}

Biquad Biquad::high_shelf(double rate, double freq, double q, double gain_db) {
  const auto [c, alpha] = angles(rate, freq, q);
  const double a = std::pow(10.0, gain_db / 40.0);
  const double k = 2 * std::sqrt(a) * alpha;
  // The gain is 1 at 0 Hz and a² at half the rate.
  return normalised(a * ((a + 1) + (a - 1) * c + k), -2 * a * ((a - 1) + (a + 1) * c), a * ((a + 1) + (a - 1) * c - k),
                    (a + 1) - (a - 1) * c + k, 2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - k);
}

std::vector<Biquad> lr4(bool high_pass, double rate, double freq) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / std::numbers::sqrt2;
  const double a0 = 1 + alpha;
  Biquad s;
  s.a1 = -2 * c / a0;
  s.a2 = (1 - alpha) / a0;
  if (high_pass) {
    s.b0 = s.b2 = (1 + c) / (2 * a0);
    s.b1 = -(1 + c) / a0;
  } else {
    s.b0 = s.b2 = (1 - c) / (2 * a0);
    s.b1 = (1 - c) / a0;
  }
  // Two copies, each with its own state. Each is 3 dB down at `freq`, so the pair is 6 dB down.
  return {s, s};
}

void Driver::through(std::uint32_t rate, const FilterFn& filter, double gain_db) {
  // Silence after the response gives the filters room to ring out; 32768 frames last about 0.68 s
  // at 48 kHz.
  constexpr std::size_t PAD = 32768;
  std::vector<double> x;
  if (ir) {
    x = *ir;
  } else {
    x.push_back(1.0);
  }
  x.resize(x.size() + PAD, 0.0);
  for (auto& f : filters) f.reset();
  for (double& v : x) {
    for (auto& f : filters) v = f.run(v);
  }
  // The sections are now part of the response; left here, the rig would run them a second time.
  filters.clear();
  ir = std::make_shared<const std::vector<double>>(filter(x, rate));
  gain *= std::pow(10.0, gain_db / 20.0);
}

SimConfig SimConfig::speaker(std::uint64_t seed) {
  constexpr double R = 48000;
  constexpr double Q = BUTTERWORTH_Q;
  SimConfig c;
  c.seed = seed;
  c.drivers = {
      Driver{sections({Biquad::lowpass(R, 90, Q), Biquad::lowpass(R, 90, Q), Biquad::highpass(R, 25, Q)}), 0.5, 0.002,
             nullptr},
      Driver{sections({Biquad::highpass(R, 90, Q), Biquad::highpass(R, 90, Q), Biquad::lowpass(R, 2200, Q),
                       Biquad::lowpass(R, 2200, Q)}),
             0.5, 0.00025, nullptr},
      Driver{sections({Biquad::highpass(R, 2200, Q), Biquad::highpass(R, 2200, Q)}), 0.5, 0.0, nullptr},
  };
  return c;
}

SimConfig SimConfig::probe(std::uint64_t seed) {
  auto c = speaker(seed);
  // Only the filters change; the sub keeps its gain and its 2 ms delay.
  c.drivers[0].filters = {Biquad::highpass(c.out_rate, 25, BUTTERWORTH_Q)};
  return c;
}

// Set `out_rate` and the drivers first, since the sections are designed for that rate. A second
// call appends them again.
void SimConfig::in_a_room() {
  struct Mode {
    double freq, q, gain_db;
  };
  static constexpr Mode MODES[] = {{42, 4, 7}, {68, 5, -6}, {110, 6, 4.5}, {160, 6, 3}, {230, 5, -4}};
  const double rate = out_rate;
  for (std::size_t i = 0; i < std::min<std::size_t>(2, drivers.size()); ++i) {
    drivers[i].delay_s = 0;
    for (const auto& m : MODES) drivers[i].filters.push_back(Biquad::peaking(rate, m.freq, m.q, m.gain_db));
  }
  if (drivers.size() > 2) drivers[2].filters.push_back(Biquad::high_shelf(rate, 5000, BUTTERWORTH_Q, -3));
}

void SimConfig::for_target(std::optional<std::size_t> target) {
  if (targets.empty()) return;
  if (target && *target < targets.size()) {
    drivers = targets[*target];
    return;
  }
  std::size_t count = 0;
  for (const auto& t : targets) count = std::max(count, t.size());
  std::vector<Driver> combined;
  combined.reserve(count);
  // Drivers with the same index are merged across targets. As `count` is the longest set,
  // `members` holds at least one driver for every j.
  for (std::size_t j = 0; j < count; ++j) {
    std::vector<const Driver*> members;
    for (const auto& t : targets) {
      if (j < t.size()) members.push_back(&t[j]);
    }
    const bool any_ir = std::any_of(members.begin(), members.end(), [](const Driver* d) { return d->ir != nullptr; });
    if (!any_ir) {
      combined.push_back(*members.front());
      continue;
    }
    std::vector<double> sum;
    for (const Driver* d : members) {
      if (!d->ir) continue;
      if (sum.size() < d->ir->size()) sum.resize(d->ir->size(), 0.0);
      // Gains are folded in here, so the combined driver has gain 1. With gains of 0.5 and first
      // samples of 1.0 and 0.4, the sum starts at 0.7.
      for (std::size_t i = 0; i < d->ir->size(); ++i) sum[i] += d->gain * (*d->ir)[i];
    }
    combined.push_back(Driver{{}, 1.0, members.front()->delay_s, std::make_shared<const std::vector<double>>(std::move(sum))});
  }
  drivers = std::move(combined);
}

// Unsigned overflow is intended: the state steps by an odd constant modulo 2^64, so it visits
// every value before repeating.
std::uint64_t Random::next() {
  state_ += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::uniform() { return static_cast<double>(next() >> 11) / 9007199254740992.0; }

double Random::gaussian() {
  const double u1 = uniform();
  const double u2 = uniform();
  // A u1 of 0 would make the logarithm infinite; the floor limits the magnitude to about 37.
  return std::sqrt(-2.0 * std::log(std::max(u1, 1e-300))) * std::cos(2.0 * std::numbers::pi * u2);
}

}  // namespace measure::sim
