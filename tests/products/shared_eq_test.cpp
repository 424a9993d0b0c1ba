#include "products/shared_eq.hpp"

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "products/product.hpp"
#include "products/speaker_system/products.hpp"

namespace {

using namespace shared_eq;
using speaker_system::EqGroup;
using speaker_system::GroupCrossover;
using speaker_system::System;

// A WAV file of interleaved samples: integers of `bits` bits given as their integer values, or
// IEEE floats of 32 or 64 bits.
std::vector<std::uint8_t> wav(std::uint16_t bits, bool floating, std::uint16_t channels, std::uint32_t rate,
                              const std::vector<double>& samples) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto text = [&](const char* t) { out.insert(out.end(), t, t + 4); };
  const std::uint32_t block = channels * bits / 8u;
  const auto data = static_cast<std::uint32_t>(samples.size() * bits / 8);
  text("RIFF");
  put(36 + data, 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(floating ? 3 : 1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * block, 4);
  put(block, 2);
  put(bits, 2);
  text("data");
  put(data, 4);
  for (double s : samples) {
    if (floating && bits == 32) {
      const float f = static_cast<float>(s);
      std::uint32_t u;
      std::memcpy(&u, &f, 4);
      put(u, 4);
    } else if (floating) {
      std::uint64_t u;
      std::memcpy(&u, &s, 8);
      put(u, 8);
    } else {
      put(static_cast<std::uint64_t>(static_cast<std::int64_t>(s)), bits / 8);
    }
  }
  return out;
}

TEST(SharedEqWav, SamplesOfEveryKind) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::vector<double> samples;
  };
  const std::vector<Case> cases = {
      {"16-bit", wav(16, false, 1, 48000, {16384, -32768, 1}), {0.5, -1.0, 1.0 / 32768}},
      {"24-bit", wav(24, false, 1, 48000, {4194304, -8388608}), {0.5, -1.0}},
      {"32-bit integers", wav(32, false, 1, 48000, {1073741824}), {0.5}},
      {"32-bit floats are only widened", wav(32, true, 1, 48000, {0.1, 0.25}), {static_cast<double>(0.1f), 0.25}},
      {"64-bit floats", wav(64, true, 1, 48000, {0.1, 3.5}), {0.1, 3.5}},
      {"stereo keeps its first channel", wav(16, false, 2, 48000, {16384, 1, -16384, 2}), {0.5, -0.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto read = read_wav(c.bytes);
    ASSERT_TRUE(read.has_value()) << read.error().en;
    EXPECT_EQ(read->samples, c.samples);
    EXPECT_EQ(read->sample_rate, 48000u);
  }
}

TEST(SharedEqWav, Refusals) {
  EXPECT_EQ(read_wav(wav(16, false, 1, 48000, {})).error(),
            i18n::Message("Réponse impulsionnelle illisible (empty or not finite)",
                          "Unreadable impulse response (empty or not finite)",
                          "Unlesbare Impulsantwort (empty or not finite)", "Uleselig impulsrespons (empty or not finite)"));
  for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    EXPECT_EQ(read_wav(wav(32, true, 1, 48000, {0.5, bad})).error().en, "Unreadable impulse response (empty or not finite)");
  // A NaN in the second channel is dropped with the channel.
  EXPECT_TRUE(read_wav(wav(64, true, 2, 48000, {0.5, std::numeric_limits<double>::quiet_NaN()})).has_value());

  // A rate of 0 would turn every response into NaN.
  EXPECT_EQ(read_wav(wav(16, false, 1, 0, {16384})).error(),
            i18n::Message("Réponse impulsionnelle illisible (sample rate 0)", "Unreadable impulse response (sample rate 0)",
                          "Unlesbare Impulsantwort (sample rate 0)", "Uleselig impulsrespons (sample rate 0)"));

  const std::string garbage = "RIFF this is not a wave file at all";
  for (std::span<const std::uint8_t> bytes :
       {std::span<const std::uint8_t>(), std::span(reinterpret_cast<const std::uint8_t*>(garbage.data()), garbage.size())}) {
    auto r = read_wav(bytes);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(r.error().en.starts_with("Unreadable impulse response (")) << r.error().en;
    EXPECT_TRUE(r.error().de.starts_with("Unlesbare Impulsantwort (")) << r.error().de;
  }
  // A file cut inside its samples keeps what is there; one cut inside its header is refused.
  auto whole = wav(16, false, 1, 48000, {16384, 16384, 16384});
  EXPECT_EQ(read_wav(std::span(whole).first(whole.size() - 2))->samples.size(), 2u);
  EXPECT_FALSE(read_wav(std::span(whole).first(30)).has_value());
}

std::complex<double> closed(C64 v) { return {v.re, v.im}; }

TEST(SharedEqResponse, ImpulseResponsesAgainstClosedForms) {
  const auto grid = response::log_frequencies(527, 10, 20000);
  const double fs = 48000;
  for (C64 v : response_at(std::vector<double>{1.0}, fs, grid)) EXPECT_EQ(v, (C64{1, 0}));
  for (C64 v : response_at(std::vector<double>{}, fs, grid)) EXPECT_EQ(v, (C64{0, 0}));

  // A pure delay far past the first block of 1024 samples.
  std::vector<double> delay(3001, 0.0);
  delay.back() = 0.5;
  const auto delayed = response_at(delay, fs, grid);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const auto expected = 0.5 * std::exp(std::complex<double>(0, -2 * std::numbers::pi * grid[i] * 3000 / fs));
    EXPECT_LT(std::abs(closed(delayed[i]) - expected), 1e-12) << grid[i];
  }

  // A peaking biquad's impulse response against its transfer function.
  const double w0 = 2 * std::numbers::pi * 1000 / fs;
  const double a = std::pow(10.0, 6.0 / 40);
  const double alpha = std::sin(w0) / (2 * 2.0);
  const double a0 = 1 + alpha / a;
  const double b0 = (1 + alpha * a) / a0, b1 = -2 * std::cos(w0) / a0, b2 = (1 - alpha * a) / a0;
  const double a1 = -2 * std::cos(w0) / a0, a2 = (1 - alpha / a) / a0;
  std::vector<double> h(8192);
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t n = 0; n < h.size(); ++n) {
    const double x = n == 0 ? 1.0 : 0.0;
    h[n] = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = h[n];
  }
  EqGroup group;
  group.response = wav(64, true, 1, 48000, h);
  auto section = section_response(group, grid);
  ASSERT_TRUE(section.has_value() && section->has_value());
  const auto& r = **section;
  EXPECT_EQ(r.freqs, grid);
  double peak_hz = 0, peak = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    const auto z = std::exp(std::complex<double>(0, -w0 * grid[i] / 1000));
    const auto expected = (b0 + b1 * z + b2 * z * z) / (1.0 + a1 * z + a2 * z * z);
    EXPECT_LT(std::abs(closed(r.response[i]) - expected), 1e-9) << grid[i];
    if (std::abs(expected) > peak) peak = std::abs(expected), peak_hz = grid[i];
  }
  EXPECT_NEAR(20 * std::log10(peak), 6.0, 0.01);
  EXPECT_NEAR(peak_hz, 1000, 20);
  // Its band is where it stays within 3 dB of its 6 dB peak: around 1 kHz, not the whole grid.
  group.band_limit_db = -3;
  section = section_response(group, grid);
  EXPECT_GT((*section)->lo_hz, 400);
  EXPECT_LT((*section)->hi_hz, 2500);
}

TEST(SharedEqResponse, PlateauContinuation) {
  const std::vector<double> grid = {10, 20, 40, 80, 160};
  // A magnitude that changes and a phase that falls linearly with frequency, past half a turn.
  std::vector<C64> h;
  for (double f : grid) {
    const double phase = -2 * std::numbers::pi * f * 0.004;
    h.push_back(C64{std::cos(phase), std::sin(phase)} * (f / 10));
  }
  const std::vector<C64> two = {h[0], h[1]};
  EXPECT_EQ(continue_plateau(std::span(grid).first(2), two, 15.0, 15.0), two);
  EXPECT_EQ(continue_plateau(grid, h, 5.0, 200.0), h);
  EXPECT_EQ(continue_plateau(grid, h, std::nullopt, std::nullopt), h);

  // The points at the plateau frequencies keep their values and continue them outwards, both from
  // the response as given.
  const auto c = continue_plateau(grid, h, 40.0, 80.0);
  EXPECT_EQ(c[2], h[2]);
  EXPECT_EQ(c[3], h[3]);
  for (std::size_t i : {0u, 1u, 4u}) {
    const double m = i < 2 ? 4.0 : 8.0;
    const double phase = -2 * std::numbers::pi * grid[i] * 0.004;
    EXPECT_NEAR(c[i].re, m * std::cos(phase), 1e-9) << i;
    EXPECT_NEAR(c[i].im, m * std::sin(phase), 1e-9) << i;
  }
  // Between grid points the next one up supplies the continuation.
  const auto below = continue_plateau(grid, h, 30.0, std::nullopt);
  EXPECT_NEAR(below[0].norm(), 4.0, 1e-12);
  EXPECT_EQ(below[2], h[2]);
}

TEST(SharedEqResponse, SmoothedLevelsAndBands) {
  const std::vector<double> sparse = {100, 1000, 10000};
  const std::vector<C64> levels = {{1, 0}, {0, 10}, {0, 0}};
  EXPECT_EQ(smoothed_db(sparse, levels, 1.0 / 12), (std::vector<double>{0.0, 20.0, -300.0}));
  // Close points share a window, cut at the grid's ends.
  const std::vector<double> close = {100, 102, 104, 200};
  const std::vector<C64> one = {{1, 0}, {0, 0}, {0, 0}, {1, 0}};
  const auto s = smoothed_db(close, one, 1.0 / 12);
  EXPECT_NEAR(s[0], 10 * std::log10(1.0 / 3), 1e-12);
  EXPECT_NEAR(s[2], 10 * std::log10(1.0 / 3), 1e-12);
  EXPECT_EQ(s[3], 0.0);

  const auto grid = response::log_frequencies(240, 10, 20000);
  EXPECT_EQ(band_range(grid, std::vector<C64>(240, C64{2, 0}), -10), std::pair(10.0, 20000.0));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(band_range(grid, std::vector<C64>(240, C64{nan, 0}), -10), std::pair(10.0, 20000.0));
  // A dip inside the band does not split it.
  std::vector<C64> dipped(240, C64{});
  for (std::size_t i = 50; i < 150; ++i) dipped[i] = C64{1, 0};
  for (std::size_t i = 90; i < 110; ++i) dipped[i] = C64{};
  const auto [lo, hi] = band_range(grid, dipped, -10);
  EXPECT_GT(lo, grid[45]);
  EXPECT_LE(lo, grid[50]);
  EXPECT_GE(hi, grid[149]);
  EXPECT_LT(hi, grid[155]);
}

const std::vector<std::uint8_t> UNREADABLE = {'n', 'o'};

EqGroup with_crossover(bool high_pass) {
  EqGroup g;
  g.crossover = GroupCrossover{80, 24, high_pass};
  return g;
}

EqGroup unreadable() {
  EqGroup g;
  g.response = UNREADABLE;
  return g;
}

TEST(SharedEqSections, OfASystem) {
  const auto grid = response::log_frequencies(527, 10, 20000);
  System none;
  EXPECT_EQ(Sections::of(none, grid).value(), std::nullopt);

  struct Case {
    std::vector<EqGroup> groups;
    bool error;
  };
  for (const Case& c : {Case{{with_crossover(true), EqGroup{}}, false}, Case{{EqGroup{}, unreadable()}, false},
                        Case{{unreadable(), EqGroup{}}, true}}) {
    System s;
    s.eq_groups = c.groups;
    auto sections = Sections::of(s, grid);
    if (c.error) {
      ASSERT_FALSE(sections.has_value());
      EXPECT_TRUE(sections.error().en.starts_with("Unreadable impulse response (")) << sections.error().en;
    } else {
      ASSERT_TRUE(sections.has_value());
      EXPECT_EQ(*sections, std::nullopt);
    }
  }
}

TEST(SharedEqSections, Weights) {
  // One section: all of the sum, or nothing where it is silent.
  const std::vector<std::vector<C64>> one = {{{0.3, -2}, {0, 0}}};
  const std::vector<std::vector<C64>> unit = {{{1, 0}, {1, 0}}};
  EXPECT_EQ(weights(one, unit), (std::vector<std::vector<C64>>{{{1, 0}, {0, 0}}}));
  EXPECT_TRUE(weights({}, {}).empty());

  // Equal sections, the sub delayed by half a period at 125 Hz, cancel there: power fractions.
  Sections s;
  s.freqs = {62.5, 125, 250};
  const std::vector<C64> flat = {{1, 0}, {1, 0}, {1, 0}};
  s.sections = {SectionResponse{s.freqs, flat, 62.5, 250}, SectionResponse{s.freqs, flat, 62.5, 250}};
  s.subs = {false, true};
  const auto w = s.shares(375, 0.0);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0][1], (C64{0.5, 0}));
  EXPECT_EQ(w[1][1], (C64{0.5, 0}));
  // A quarter period at 62.5 Hz: each weight is X/ΣX and the two add up to 1.
  EXPECT_NEAR(w[0][0].re, 0.5, 1e-12);
  EXPECT_NEAR(w[0][0].im, 0.5, 1e-12);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(w[0][i].re + w[1][i].re, 1.0, 1e-12);
    EXPECT_NEAR(w[0][i].im + w[1][i].im, 0.0, 1e-12);
  }
  // The sub gain scales the sub's share: +6.02 dB makes it two thirds in phase.
  const auto louder = s.shares(0, 20 * std::log10(2.0));
  EXPECT_NEAR(louder[1][2].re, 2.0 / 3, 1e-12);
  // A long delay is cut to a fraction of a turn before the phase is taken.
  const auto far = s.shares(375 + 93750 * 40, 0.0);
  EXPECT_NEAR(far[1][1].re, 0.5, 1e-9);
}

}  // namespace
