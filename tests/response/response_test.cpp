/*
 * Checks computed frequency responses against values worked out separately here, at 93750 samples
 * per second. Filter designs are rounded to fixed-point words first, and the expected response is
 * evaluated from those same words, so coefficient rounding does not count as error. The tests
 * build up from the frequency grid through biquads, delays and FIR taps to whole preset images,
 * where these are combined per output and summed. Empty, disabled, erased and wrongly sized inputs
 * are covered along the way.
 */
#include "response/response.hpp"

#include <gtest/gtest.h>

#include "test_support/designs.hpp"

#include <cmath>
#include <complex>
#include <numbers>

namespace {

using response::C64;
using response::StoredBiquad;

// 1.0 in 8.24 form, that is 16777216, with 24 fractional bits.
constexpr std::int32_t ONE = 1 << 24;

// Rounds to the nearest step, so 0.5 becomes 8388608. The value must lie from -128 to just under
// 128 to fit the 32-bit word.
std::int32_t word(double x) { return static_cast<std::int32_t>(std::lround(x * ONE)); }

// A peaking and a low-pass section as 8.24 words (b2, b1, b0, a2, a1), amplifier sign convention.
std::vector<StoredBiquad> cascade() {
  const auto stored = [](const test_support::Section& s) {
    return StoredBiquad{word(s.b2), word(s.b1), word(s.b0), word(s.a2), word(s.a1)};
  };
  const auto peak = [&](double f, double q, double gain_db) { return stored(test_support::peak(f, q, gain_db)); };
  const auto low_pass = [&](double f) { return stored(test_support::butterworth(false, f)); };
  return {peak(1000, 2, 6), low_pass(5000), peak(80, 0.7, -4)};
}

// The textbook evaluation, independent of the code under test.
std::complex<double> closed_form(const std::vector<StoredBiquad>& biquads, double f) {
  // One sample of delay at frequency f; at 46875 Hz, half the sample rate, it is -1.
  const auto z1 = std::polar(1.0, -2 * std::numbers::pi * f / 93750.0);
  std::complex<double> h = 1.0;
  for (const auto& w : biquads) {
    const double b2 = w[0] / double(ONE), b1 = w[1] / double(ONE), b0 = w[2] / double(ONE);
    const double a2 = w[3] / double(ONE), a1 = w[4] / double(ONE);
    // The feedback terms are subtracted because the stored a1 and a2 have the sign with which they
    // are added in the recursion.
    h *= (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 - a1 * z1 - a2 * z1 * z1);
  }
  return h;
}

// The error is scaled by the expected magnitude, so want must not be zero.
double relative(C64 got, std::complex<double> want) {
  return std::abs(std::complex<double>(got.re, got.im) - want) / std::abs(want);
}

TEST(Response, LogFrequencies) {
  const auto grid = response::log_frequencies(360, 5, 20000);
  ASSERT_EQ(grid.size(), 360u);
  EXPECT_EQ(grid.front(), 5.0);
  EXPECT_EQ(grid.back(), 20000.0);
  const double ratio = grid[1] / grid[0];
  // Equal ratios between neighbours are what makes the spacing logarithmic; both ends were
  // compared exactly above.
  for (std::size_t i = 1; i < grid.size(); ++i) EXPECT_NEAR(grid[i] / grid[i - 1], ratio, 1e-12) << i;

  // A single point takes the lower end, and equal ends repeat the same frequency.
  EXPECT_EQ(response::log_frequencies(1, 100, 200), std::vector<double>{100.0});
  EXPECT_EQ(response::log_frequencies(3, 50, 50), (std::vector<double>{50.0, 50.0, 50.0}));
  // Each call breaks one condition: ends in reverse order, no points, a start of zero, a NaN start
  // and an infinite end.
  for (const auto& empty : {response::log_frequencies(1, 100, 50), response::log_frequencies(0, 1, 2),
                            response::log_frequencies(5, 0, 100), response::log_frequencies(5, NAN, 100),
                            response::log_frequencies(5, 1, INFINITY)}) {
    EXPECT_TRUE(empty.empty());
  }
}

TEST(Response, CascadeMatchesTheClosedForm) {
  const auto biquads = cascade();
  const auto grid = response::log_frequencies(360, 5, 20000);
  const auto got = response::words_response(biquads, grid);
  ASSERT_EQ(got.size(), grid.size());
  for (std::size_t i = 0; i < grid.size(); ++i) {
    EXPECT_LT(relative(got[i], closed_form(biquads, grid[i])), 1e-9) << grid[i];
  }
  // A pass-through section and an empty cascade are 1 everywhere.
  for (const auto& h : response::words_response(std::vector<StoredBiquad>{{0, 0, ONE, 0, 0}}, grid)) {
    EXPECT_EQ(h, (C64{1.0, 0.0}));
  }
  // With no sections the product has no factors, so it stays at 1.
  EXPECT_EQ(response::words_response({}, grid), response::filled(grid.size(), {1.0, 0.0}));
}

TEST(Response, DelaysTurnThePhase) {
  const std::vector<double> f = {100.0, 250.0};
  const std::vector<C64> v = {{0.5, -2.0}, {1.0, 1.0}};
  // At 100 Hz, 1/100 s is a full turn and gives the value back, while 1/200 s below is half a turn
  // and negates it.
  const auto whole = response::shift(v, f, 1.0 / 100.0);
  EXPECT_NEAR(whole[0].re, 0.5, 1e-15);
  EXPECT_NEAR(whole[0].im, -2.0, 1e-15);
  const auto half = response::shift(v, f, 1.0 / 200.0);
  EXPECT_NEAR(half[0].re, -0.5, 1e-15);
  EXPECT_NEAR(half[0].im, 2.0, 1e-15);
  // Two values with one frequency give one result.
  EXPECT_EQ(response::shift(v, std::vector<double>{100.0}, 0.0).size(), 1u);

  // A record delay of 46 875 samples (0.5 s) negates 1 Hz and leaves 2 Hz alone; 0 changes nothing.
  ampwire::iir::ChannelRecord record;
  // Word 2 of each group of five is b0, so every section passes the signal through and only the
  // delay shapes the result.
  for (std::size_t s = 0; s < ampwire::iir::SECTIONS; ++s) record.words[5 * s + 2] = ONE;
  record.delay_samples = 46875;
  const auto delayed = response::way_response(record, nullptr, std::vector<double>{1.0, 2.0});
  EXPECT_NEAR(delayed[0].re, -1.0, 1e-12);
  EXPECT_NEAR(delayed[0].im, 0.0, 1e-12);
  EXPECT_NEAR(delayed[1].re, 1.0, 1e-12);
  // Only the low 16 bits are the delay.
  record.delay_samples = 0x0001'0000;
  EXPECT_EQ(response::way_response(record, nullptr, f), response::filled(2, {1.0, 0.0}));
}

TEST(Response, FirMatchesTheDirectSum) {
  std::vector<double> taps(3000);
  // A decaying sine makes each tap different, so a misplaced or dropped tap would change the sum.
  for (std::size_t k = 0; k < taps.size(); ++k) taps[k] = std::sin(0.37 * double(k)) * std::exp(-double(k) / 900.0);
  const auto grid = response::log_frequencies(40, 5, 46000);
  const auto got = response::fir_response(taps, grid);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    std::complex<double> want = 0.0;
    for (std::size_t k = 0; k < taps.size(); ++k) {
      want += taps[k] * std::polar(1.0, -2 * std::numbers::pi * grid[i] * double(k) / 93750.0);
    }
    // The error is absolute here, which stays meaningful where the response comes close to zero.
    EXPECT_LT(std::abs(std::complex<double>(got[i].re, got[i].im) - want), 1e-10) << grid[i];
  }
  // An empty sum is zero, whereas way_response below treats a disabled FIR as a factor of 1.
  EXPECT_EQ(response::fir_response({}, grid), response::filled(grid.size(), {}));

  // A disabled FIR counts as none.
  ampwire::iir::ChannelRecord record;
  for (std::size_t s = 0; s < ampwire::iir::SECTIONS; ++s) record.words[5 * s + 2] = ONE;
  ampwire::fir::FirFilter fir{{0.5, 0.5}, std::nullopt, false};
  EXPECT_EQ(response::way_response(record, &fir, grid), response::filled(grid.size(), {1.0, 0.0}));
  fir.enabled = true;
  // At half the sample rate the second tap is negated: 0.5 - 0.5 = 0. This shows that the enabled
  // flag brings the taps in.
  EXPECT_NEAR(response::way_response(record, &fir, std::vector<double>{46875.0})[0].norm(), 0.0, 1e-12);
}

// Builds three 512-byte slots, one per output, all with the same delay and words. Sections beyond
// the given biquads pass the signal through, and biquads beyond SECTIONS are ignored. An erased
// second slot keeps its 0xFF fill.
std::vector<std::uint8_t> image_with(const std::vector<StoredBiquad>& biquads, std::uint32_t delay, bool erase_second) {
  ampwire::iir::Words words{};
  for (std::size_t s = 0; s < ampwire::iir::SECTIONS; ++s) {
    const StoredBiquad b = s < biquads.size() ? biquads[s] : StoredBiquad{0, 0, ONE, 0, 0};
    for (std::size_t k = 0; k < 5; ++k) words[5 * s + k] = b[k];
  }
  std::vector<std::uint8_t> image(1536, 0xFF);
  for (std::size_t o = 0; o < 3; ++o) {
    if (o == 1 && erase_second) continue;
    const auto record = ampwire::iir::encode_channel_record(delay, words);
    std::copy(record.begin(), record.end(), image.begin() + static_cast<std::ptrdiff_t>(512 * o));
  }
  return image;
}

TEST(Response, StoredPresetResponses) {
  const auto grid = response::log_frequencies(360, 5, 20000);
  const auto biquads = cascade();
  const auto image = image_with(biquads, 10, true);
  const std::array<std::optional<ampwire::fir::FirFilter>, 3> no_firs{};

  // Output 2 is erased: accepted while it is not played, its share zero.
  const std::vector<StoredBiquad> eq = {cascade()[0]};
  auto r = response::Responses::from_played(image, {true, false, true}, no_firs, eq, grid);
  ASSERT_TRUE(r.has_value()) << r.error().en;
  EXPECT_EQ(r->freqs, grid);
  ASSERT_TRUE(r->eq);
  EXPECT_EQ(r->outputs[1], response::filled(grid.size(), {}));
  // A step of 37 samples ten of the 360 points, from index 0 to 333.
  for (std::size_t i = 0; i < grid.size(); i += 37) {
    // The expected output is the cascade times the 10-sample delay times the equaliser. At 9375 Hz
    // that delay is exactly one full turn.
    const auto want = closed_form(biquads, grid[i]) * std::polar(1.0, -2 * std::numbers::pi * grid[i] * 10 / 93750.0) *
                      closed_form(eq, grid[i]);
    EXPECT_LT(relative(r->outputs[0][i], want), 1e-9) << grid[i];
    // Outputs 1 and 3 hold identical records and output 2 adds nothing, so the total is twice one
    // output.
    EXPECT_LT(relative(r->total[i], 2.0 * want), 1e-9) << grid[i];
  }

  // The same image is refused once the erased output is among those played.
  auto refused = response::Responses::from_played(image, {true, true, false}, no_firs, std::nullopt, grid);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().en, "Output 2: the preset record is unreadable (erased?)");
  EXPECT_EQ(refused.error().fr, "Sortie 2\u00a0: l'enregistrement du préréglage est illisible (effacé\u00a0?)");

  // Without equaliser words there is no equaliser response and the outputs carry none.
  auto plain = response::Responses::from_played(image, {true, false, false}, no_firs, std::nullopt, grid);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->eq);
  EXPECT_LT(relative(plain->outputs[0][100], closed_form(biquads, grid[100]) *
                                                 std::polar(1.0, -2 * std::numbers::pi * grid[100] * 10 / 93750.0)),
            1e-9);

  // One byte too few and one too many are both refused, with the actual size in the message.
  for (std::size_t n : {1535u, 1537u}) {
    std::vector<std::uint8_t> wrong(n, 0);
    auto e = response::Responses::from_played(wrong, {true, true, true}, no_firs, std::nullopt, grid);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().en, fmt::format("Preset image of {} bytes instead of 1536", n));
  }
}

}  // namespace
