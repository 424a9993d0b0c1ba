// Complex frequency responses as every calculation of the program shares them: the complex type,
// logarithmic grids, and filters evaluated exactly as the amplifier holds them (biquads as 8.24
// words, a delay in DSP samples, an FIR, the input equaliser), up to the responses of a stored
// preset's outputs and their sum. Amplifier management compares units that feed one driver with
// these; the measurement and equaliser threads use them too. Pure.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ampwire/fir.hpp"
#include "ampwire/iir.hpp"
#include "text/i18n.hpp"

namespace response {

inline constexpr double SAMPLE_RATE_HZ = 93750.0;  // every biquad, delay and FIR here
inline constexpr double TWO_PI = 6.283185307179586;

struct C64 {
  double re = 0.0;
  double im = 0.0;

  friend C64 operator+(C64 a, C64 b) { return {a.re + b.re, a.im + b.im}; }
  friend C64 operator-(C64 a, C64 b) { return {a.re - b.re, a.im - b.im}; }
  friend C64 operator*(C64 a, C64 b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
  friend C64 operator*(C64 a, double k) { return {a.re * k, a.im * k}; }
  friend C64 operator*(double k, C64 a) { return a * k; }
  C64& operator+=(C64 b) { return *this = *this + b; }
  C64& operator*=(C64 b) { return *this = *this * b; }
  // The quotient as (a·conj(b)) / |b|², as the equaliser's swaps of one band out of a product
  // expect: a band's response is never near zero on the grid.
  friend C64 operator/(C64 a, C64 b) {
    const double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
  }
  C64 conj() const { return {re, -im}; }
  // This value turned by a unit phasor (cos φ, sin φ) given as its two parts.
  C64 turned(double cos_phi, double sin_phi) const {
    return {re * cos_phi - im * sin_phi, re * sin_phi + im * cos_phi};
  }
  double norm() const;  // the magnitude

  friend bool operator==(const C64&, const C64&) = default;
};

// n copies of one value, to start accumulations.
inline std::vector<C64> filled(std::size_t n, C64 value) { return std::vector<C64>(n, value); }

// n frequencies evenly spaced on a logarithmic scale from f_lo to f_hi, both included (the last
// exactly f_hi). Empty when n is 0, f_lo is not above 0, f_hi is not finite or f_lo > f_hi; the
// single value f_lo when n is 1.
std::vector<double> log_frequencies(std::size_t n, double f_lo, double f_hi);

// One biquad as the amplifier stores it: five signed 8.24 words b2, b1, b0, a2, a1.
using StoredBiquad = std::array<std::int32_t, 5>;

// The cascade's response at each grid frequency (1 everywhere for no biquads).
std::vector<C64> words_response(std::span<const StoredBiquad> biquads, std::span<const double> freqs);
// The response delayed by `seconds`; as long as the shorter of the two inputs. The phase is
// reduced to a fraction of a turn first, so long delays stay exact at high frequencies.
std::vector<C64> shift(std::span<const C64> values, std::span<const double> freqs, double seconds);
// The response of an FIR's taps at one frequency, and at each grid frequency (0 for no taps).
C64 fir_at(std::span<const double> taps, double freq_hz);
std::vector<C64> fir_response(std::span<const double> taps, std::span<const double> freqs);
// One stored output: its 15 biquads, then its delay (the low 16 bits of the record's delay, in
// samples), then the FIR when one is given and enabled.
std::vector<C64> way_response(const ampwire::iir::ChannelRecord& record, const ampwire::fir::FirFilter* fir,
                              std::span<const double> freqs);

// The responses of the preset an amplifier plays, on one grid.
struct Responses {
  std::vector<double> freqs;
  std::array<std::vector<C64>, 3> outputs;  // outputs 1 to 3; zeros for one not played
  std::vector<C64> total;                   // the sum of the three
  std::optional<std::vector<C64>> eq;       // the input equaliser alone, when its words were given

  // Outputs without a record give zeros; the equaliser multiplies every output that has one.
  static Responses from_records(const std::array<std::optional<ampwire::iir::ChannelRecord>, 3>& records,
                                const std::array<std::optional<ampwire::fir::FirFilter>, 3>& firs,
                                std::optional<std::span<const StoredBiquad>> eq_words, std::span<const double> freqs);
  // From the 1536-byte preset sector of a ZEV3-213 as read from the amplifier. Refuses another
  // length ("Preset image of {} bytes instead of 1536") and a played output whose record is
  // erased ("Output {}: the preset record is unreadable (erased?)").
  static std::expected<Responses, i18n::Message> from_played(
      std::span<const std::uint8_t> image, const std::array<bool, 3>& played,
      const std::array<std::optional<ampwire::fir::FirFilter>, 3>& firs,
      std::optional<std::span<const StoredBiquad>> eq_words, std::span<const double> freqs);
};

}  // namespace response
