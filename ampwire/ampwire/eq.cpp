/*
 * Turns equaliser bands into fixed-point biquads and packs them with their parameters into a
 * 256-byte block, then reads such blocks back. Going out, a band passes through validate, design
 * and words, and record stores its settings beside the result. Coming back, parse splits the bytes
 * and to_input_eq repeats the design from each usable record, accepting the band only if the words
 * agree exactly. A change to the design arithmetic or rounding therefore makes existing blocks
 * read back as bare biquads.
 */
#include "ampwire/eq.hpp"

#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ampwire/codec.hpp"
#include "base/bytes.hpp"
#include "base/numbers.hpp"

namespace ampwire::eq {

using error::Error;
using error::fail;
using error::Result;

namespace {

// Indexed by the enum value, which is also the type code stored in a record, so the order must
// follow EqBandType.
constexpr std::array<std::string_view, 3> kTypeNames = {"BoostCut", "ShelfLo", "ShelfHi"};
constexpr double kWordScale = 16777216.0;  // 2^24
constexpr std::int32_t kUnity = 16777216;
// The design matches the analog magnitude here.
constexpr double kNormHz = 2000.0;

// The block is read back by comparing words exactly, so writing and reading must run the same
// arithmetic: a small complex type of our own, with quotients by Smith's method, rather than
// whatever a library's operator/ does.
struct Complex {
  double re = 0.0;
  double im = 0.0;
};
Complex operator+(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }
Complex operator-(Complex a, Complex b) { return {a.re - b.re, a.im - b.im}; }
Complex operator*(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// Scaling by the larger part of the divisor avoids squaring it, which could overflow. For 1 / (3 +
// 4i), r is 0.75 and den 6.25, giving 0.12 - 0.16i. A zero divisor gives NaN.
Complex divide(Complex a, Complex b) {
  if (std::fabs(b.re) >= std::fabs(b.im)) {
    const double r = b.im / b.re;
    const double den = b.re + b.im * r;
    return {(a.re + a.im * r) / den, (a.im - a.re * r) / den};
  }
  const double r = b.re / b.im;
  const double den = b.re * r + b.im;
  return {(a.re * r + a.im) / den, (a.im * r - a.re) / den};
}
double modulus(Complex a) { return std::hypot(a.re, a.im); }

struct RootPair {
  Complex first;
  Complex second;
};

// The roots of s² + (ω/Q)·s + ω².
RootPair roots(double w, double q) {
  const double half = w / (2.0 * q);
  // From Q 0.5 upwards the roots are a conjugate pair, below it two real ones; Q 0.25 gives about
  // -3.73 w and -0.27 w. In both cases their sum and product are real, which design relies on.
  if (4.0 * q * q >= 1.0) {
    const double im = w * std::sqrt(4.0 * q * q - 1.0) / (2.0 * q);
    return {{-half, im}, {-half, -im}};
  }
  const double root = std::sqrt(1.0 - 4.0 * q * q);
  return {{-half * (1.0 + root), 0.0}, {-half * (1.0 - root), 0.0}};
}

// The matched z-transform of one analog root.
Complex matched(Complex s) {
  // Computes exp(s / sample rate). A root with a negative real part gets a magnitude below 1, so
  // the poles of a designed band fall inside the unit circle.
  const double mag = std::exp(s.re / SAMPLE_RATE_HZ);
  const double arg = s.im / SAMPLE_RATE_HZ;
  return {mag * std::cos(arg), mag * std::sin(arg)};
}

// |(x − z1)(x − z2)| / |(x − p1)(x − p2)|.
double ratio_at(Complex x, const RootPair& zeros, const RootPair& poles) {
  const Complex num = (x - zeros.first) * (x - zeros.second);
  const Complex den = (x - poles.first) * (x - poles.second);
  return modulus(divide(num, den));
}

// x·m rounded to the nearest integer, ties to even, decided on the exact product rather than on
// its rounded double (1000.005 Hz lies just below the tie and must stay 100000). Nothing when the
// result is not finite or beyond any 64-bit integer.
std::optional<std::int64_t> round_product_ties_even(double x, double m) {
  const double p = x * m;
  // The bound lies just under 2^63, so the final cast cannot overflow.
  if (!std::isfinite(p) || std::fabs(p) >= 9.2e18) return std::nullopt;
  const double err = std::fma(x, m, -p);  // exact: x·m = p + err
  double r = std::nearbyint(p);           // ties to even under the default rounding mode
  // If p is 2.5, r is 2 and d is 0.5: a positive err means the exact product is above the tie, and
  // r moves up to 3. With a negative or zero err it stays at 2.
  const double d = p - r;                 // exact, |d| ≤ 0.5
  // On a tie of p the discarded low part decides which side the exact product lies.
  if (std::fabs(d) == 0.5 && err != 0.0 && std::signbit(err) == std::signbit(d)) r += d > 0 ? 1.0 : -1.0;
  return static_cast<std::int64_t>(r);
}

// One slot's words (in block order) and record.
struct SlotImage {
  // These defaults pass the signal unchanged, and a slot that is neither a band nor a biquad keeps
  // them along with a zero record.
  std::array<std::int32_t, 5> words{0, 0, kUnity, 0, 0};
  std::uint64_t record = 0;
};

// A band fills both words and record. A biquad given directly has no band settings, so its record
// stays 0, and to_input_eq later skips that record because its frequency is 0.
Result<SlotImage> encode_slot(const EqSection& section) {
  SlotImage out;
  if (const auto* band = std::get_if<EqBand>(&section)) {
    auto biquad = band->design();
    if (!biquad) return fail(biquad.error());
    auto words = biquad->words();
    if (!words) return fail(words.error());
    auto record = band->record();
    if (!record) return fail(record.error());
    out.words = *words;
    out.record = *record;
  } else if (const auto* given = std::get_if<EqBiquad>(&section)) {
    if (!given->stable()) return fail(Error::invalid_argument("unstable EQ biquad " + given->debug()));
    auto words = given->words();
    if (!words) return fail(words.error());
    out.words = *words;
  }
  return out;
}

}  // namespace

// ---- EqBandType ---------------------------------------------------------------------------------

std::string_view name(EqBandType kind) { return kTypeNames[static_cast<std::size_t>(kind)]; }

nlohmann::json band_type_to_json(EqBandType kind) { return nlohmann::json(std::string(name(kind))); }

// Matches the exact spelling, case included; another string or a non-string gives nothing rather
// than an error.
std::optional<EqBandType> band_type_from_json(const nlohmann::json& j) {
  if (!j.is_string()) return std::nullopt;
  const auto& text = j.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kTypeNames.size(); ++i) {
    if (text == kTypeNames[i]) return static_cast<EqBandType>(i);
  }
  return std::nullopt;
}

void to_json(nlohmann::json& j, const EqBandType& kind) { j = band_type_to_json(kind); }

// The library's conversion hook has no result to return, so failure is an exception; kind is left
// unchanged in that case.
void from_json(const nlohmann::json& j, EqBandType& kind) {
  auto read = band_type_from_json(j);
  if (!read) {
    throw nlohmann::json::other_error::create(
        501, "unknown variant: expected one of \"BoostCut\", \"ShelfLo\", \"ShelfHi\"", &j);
  }
  kind = *read;
}

// ---- EqBiquad -------------------------------------------------------------------------------------

Result<std::array<std::int32_t, 5>> EqBiquad::words() const {
  // The order here is the stored one and must match the reverse mapping in to_input_eq.
  const std::array<double, 5> in = {b2, b1, b0, a2, a1};
  std::array<std::int32_t, 5> out{};
  for (std::size_t i = 0; i < in.size(); ++i) {
    const double w = std::nearbyint(in[i] * kWordScale);
    // Tested while still a double, since casting a value outside the 32-bit range is undefined. A
    // coefficient of -128 just fits, 128 does not.
    if (!std::isfinite(w) || w < -2147483648.0 || w > 2147483647.0) {
      return fail(Error::out_of_range("8.24 value", in[i]));
    }
    out[i] = static_cast<std::int32_t>(w);
  }
  return out;
}

// Evaluates the transfer function on the unit circle. The feedback terms are subtracted in the
// denominator, so a1 and a2 have the sign with which they are added in the difference equation.
double EqBiquad::magnitude_db(double freq_hz) const {
  const double w = 2.0 * std::numbers::pi * freq_hz / SAMPLE_RATE_HZ;
  const Complex z1{std::cos(w), -std::sin(w)};
  const Complex z2{std::cos(2.0 * w), -std::sin(2.0 * w)};
  const Complex num = Complex{b0, 0.0} + Complex{b1, 0.0} * z1 + Complex{b2, 0.0} * z2;
  const Complex den = Complex{1.0, 0.0} - Complex{a1, 0.0} * z1 - Complex{a2, 0.0} * z2;
  return 20.0 * std::log10(modulus(num) / modulus(den));
}

// The stability triangle for that sign convention: a1 = 1.8 with a2 = -0.81, a double pole at 0.9,
// passes because 1.8 < 1.81. A NaN in either coefficient fails.
bool EqBiquad::stable() const { return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 - a2; }

std::string EqBiquad::debug() const {
  return fmt::format("EqBiquad {{ b0: {}, b1: {}, b2: {}, a1: {}, a2: {} }}", base::debug(b0), base::debug(b1),
                     base::debug(b2), base::debug(a1), base::debug(a2));
}

// ---- EqBand ---------------------------------------------------------------------------------------

Result<void> EqBand::validate() const {
  if (!(std::isfinite(freq_hz) && freq_hz >= 1.0 && freq_hz <= 46000.0)) {
    return fail(Error::out_of_range("EQ frequency (Hz)", freq_hz));
  }
  if (!(std::isfinite(q) && q >= 0.05 && q <= 65.0)) return fail(Error::out_of_range("EQ Q", q));
  if (!(std::isfinite(gain_db) && std::fabs(gain_db) <= 30.0)) return fail(Error::out_of_range("EQ gain (dB)", gain_db));
  return {};
}

Result<EqBiquad> EqBand::design() const {
  if (auto ok = validate(); !ok) return fail(ok.error());
  // A disabled band gets pass-through words while its record still holds frequency, Q and gain, so
  // the settings survive being switched off.
  if (!enabled) return EqBiquad::pass_through();

  const double w0 = 2.0 * std::numbers::pi * freq_hz;
  // Zeros and poles start out identical, which is a flat response; the switch moves them apart. h
  // scales the analog target.
  double wz = w0, wp = w0, qz = q, qp = q, h = 1.0;
  switch (kind) {
    case EqBandType::BoostCut:
      // The larger quality is always the given Q, so the peak is as sharp as asked either way.
      if (gain_db > 0.0) {
        // The gain at the centre is qp / qz: +20 dB with Q 10 gives qz = 1 and a ratio of 10. A
        // cut swaps the roles, with qp = 1 and a ratio of 0.1.
        qz = q * std::pow(10.0, -gain_db / 20.0);
      } else {
        qp = q * std::pow(10.0, gain_db / 20.0);
      }
      break;
    case EqBandType::ShelfLo:
      // The gain towards 0 Hz is (wz / wp) squared: at +20 dB the ratio is about 3.16 and its
      // square 10. High frequencies stay at 1, and w0 is the geometric mean of the two corners.
      wz = w0 * std::pow(10.0, gain_db / 80.0);
      wp = w0 * std::pow(10.0, -gain_db / 80.0);
      break;
    case EqBandType::ShelfHi:
      // The corners are swapped, so the low end would fall by the gain; h lifts the whole curve
      // until the low end is back at 1 and the high end has the full gain.
      wz = w0 * std::pow(10.0, -gain_db / 80.0);
      wp = w0 * std::pow(10.0, gain_db / 80.0);
      h = std::pow(10.0, gain_db / 20.0);
      break;
  }

  const RootPair analog_zeros = roots(wz, qz);
  const RootPair analog_poles = roots(wp, qp);
  const RootPair zeros{matched(analog_zeros.first), matched(analog_zeros.second)};
  const RootPair poles{matched(analog_poles.first), matched(analog_poles.second)};

  const double big_omega = 2.0 * std::numbers::pi * kNormHz;
  const double small_omega = big_omega / SAMPLE_RATE_HZ;
  const double analog = ratio_at(Complex{0.0, big_omega}, analog_zeros, analog_poles);
  const double digital = ratio_at(Complex{std::cos(small_omega), std::sin(small_omega)}, zeros, poles);
  // The matched transform places the roots but not the overall level, so k sets the digital gain
  // at 2000 Hz to the analog one. Elsewhere the two curves can differ.
  const double k = h * analog / digital;

  const Complex zsum = zeros.first + zeros.second;
  const Complex zprod = zeros.first * zeros.second;
  const Complex psum = poles.first + poles.second;
  const Complex pprod = poles.first * poles.second;
  // The imaginary parts of the sums and products cancel. The pole sum keeps its sign and the
  // product is negated because the feedback terms are added.
  return EqBiquad{k, -k * zsum.re, k * zprod.re, psum.re, -pprod.re};
}

Result<std::uint64_t> EqBand::record() const {
  if (auto ok = validate(); !ok) return fail(ok.error());
  const auto freq = round_product_ties_even(freq_hz, 100.0);
  const auto qf = round_product_ties_even(q, 1000.0);
  const auto gain = round_product_ties_even(gain_db, 1000.0);
  if (!freq) return fail(Error::out_of_range("value", freq_hz));
  if (!qf) return fail(Error::out_of_range("value", q));
  if (!gain) return fail(Error::out_of_range("value", gain_db));
  // The limits in validate already keep the fields inside these widths (65000 for Q, 30000 for
  // gain), so this matters if those limits are ever widened.
  if (*freq < 0 || *freq > 0xFFFFFF || *qf < 0 || *qf > 0xFFFF || *gain < -32768 || *gain > 32767) {
    return fail(Error::invalid_argument("EQ record field out of range"));
  }
  // Narrowing first keeps the sign bits of a negative gain out of the wider word: -3 dB becomes
  // -3000, stored as 0xF448.
  const auto gain_bits = static_cast<std::uint16_t>(static_cast<std::int16_t>(*gain));
  return static_cast<std::uint64_t>(kind) | (enabled ? 0x80ULL : 0ULL) | (static_cast<std::uint64_t>(*freq) << 8) |
         (static_cast<std::uint64_t>(*qf) << 32) | (static_cast<std::uint64_t>(gain_bits) << 48);
}

// ---- InputEq --------------------------------------------------------------------------------------

Result<InputEq> InputEq::from_bands(std::span<const EqBand> bands) {
  // Fewer bands are accepted, and the remaining slots keep their default sections.
  if (bands.size() > BANDS) return fail(Error::out_of_range("EQ band count", static_cast<double>(bands.size())));
  InputEq out;
  for (std::size_t i = 0; i < bands.size(); ++i) out.sections[i] = bands[i];
  return out;
}

// The bands are enabled at 0 dB, so zeros and poles cancel and the response is flat, yet the
// stored words are not the identity words of a bypassed slot.
InputEq InputEq::hfd_default() {
  constexpr std::array<double, BANDS> freqs = {50, 100, 200, 500, 1000, 2000, 5000, 10000, 16000};
  InputEq out;
  for (std::size_t i = 0; i < BANDS; ++i) out.sections[i] = EqBand{EqBandType::BoostCut, freqs[i], 0.7, 0.0, true};
  return out;
}

Result<std::array<std::uint8_t, BLOCK_LEN>> InputEq::to_block() const {
  std::array<std::uint8_t, BLOCK_LEN> block{};
  for (std::size_t i = 0; i < BANDS; ++i) {
    auto slot = encode_slot(sections[i]);
    if (!slot) return fail(slot.error());
    for (std::size_t w = 0; w < 5; ++w) base::le::write<std::int32_t>(block, 20 * i + 4 * w, slot->words[w]);
    base::le::write<std::uint64_t>(block, WORDS_LEN + 8 * i, slot->record);
  }
  // The two filler bytes are covered by the checksum, so they must be set before it is computed.
  block[252] = 0xFF;
  block[253] = 0xFF;
  base::le::write<std::uint16_t>(block, 254, codec::crc16(std::span(block).first(254)));
  return block;
}

// ---- EqBlock --------------------------------------------------------------------------------------

Result<EqBlock> EqBlock::parse(std::span<const std::uint8_t> bytes) {
  // The exact size is required because the fixed offsets and the checksum range below depend on
  // it.
  if (bytes.size() != BLOCK_LEN) {
    return fail(Error::invalid_argument(fmt::format("input-EQ block of {} bytes (expected 256)", bytes.size())));
  }
  EqBlock out;
  base::le::Reader in(bytes);
  for (auto& band : out.words) {
    for (auto& w : band) w = in.get<std::int32_t>();
  }
  for (auto& rec : out.records) {
    rec.raw = in.get<std::uint64_t>();
    const auto kind = rec.raw & 0x7F;
    // An unknown type code leaves kind empty while the other fields are still decoded.
    if (kind < 3) rec.kind = static_cast<EqBandType>(kind);
    rec.enabled = (rec.raw & 0x80) != 0;
    rec.freq_hz = static_cast<double>((rec.raw >> 8) & 0xFFFFFF) / 100.0;
    rec.q = static_cast<double>((rec.raw >> 32) & 0xFFFF) / 1000.0;
    // Going through the 16-bit signed type restores the sign, so 0xF448 reads as -3.0 dB.
    rec.gain_db = static_cast<double>(static_cast<std::int16_t>(static_cast<std::uint16_t>(rec.raw >> 48))) / 1000.0;
  }
  // A checksum mismatch is not an error here; both values are returned for the caller to compare.
  out.crc_stored = *base::le::read<std::uint16_t>(bytes, 254);
  out.crc_computed = codec::crc16(bytes.first(254));
  out.erased = true;
  for (auto b : bytes) out.erased = out.erased && b == 0xFF;
  return out;
}

// Starts from what the words alone say, a bypass or a bare biquad, and upgrades a slot to a band
// only when its record reproduces those words. The words thus win over a record that disagrees.
InputEq EqBlock::to_input_eq() const {
  InputEq out;
  for (std::size_t i = 0; i < BANDS; ++i) {
    const auto& w = words[i];
    const bool identity = w == std::array<std::int32_t, 5>{0, 0, kUnity, 0, 0};
    const EqSection fallback =
        identity ? EqSection{Bypass{}}
                 : EqSection{EqBiquad{w[2] / kWordScale, w[1] / kWordScale, w[0] / kWordScale, w[4] / kWordScale,
                                      w[3] / kWordScale}};
    out.sections[i] = fallback;

    const auto& rec = records[i];
    // Cheap rejection of records that cannot be a band, such as the zero record of a bypassed
    // slot; other bad values make design fail below.
    if (!rec.kind || rec.freq_hz == 0.0 || rec.q == 0.0) continue;
    const EqBand band{*rec.kind, rec.freq_hz, rec.q, rec.gain_db, rec.enabled};
    auto designed = band.design();
    if (!designed) continue;
    auto redone = designed->words();
    if (redone && *redone == w) out.sections[i] = band;
  }
  return out;
}

// ---- EqTarget -------------------------------------------------------------------------------------

Result<std::vector<std::uint8_t>> EqTarget::presets() const {
  // No preset chosen means all three; a chosen one is range-checked here, when the list is
  // requested.
  if (!preset_) return std::vector<std::uint8_t>{1, 2, 3};
  if (*preset_ < 1 || *preset_ > 3) return fail(Error::out_of_range("preset", *preset_));
  return std::vector<std::uint8_t>{*preset_};
}

}  // namespace ampwire::eq
