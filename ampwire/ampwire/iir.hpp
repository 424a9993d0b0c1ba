// The IIR preset sector: per output channel a delay and fifteen 8.24 biquads, one flash sector
// per preset, with its EEPROM delay block and the CRC values of its slots. Decodes images read
// from an amplifier and provides the response arithmetic at the DSP clock that the quantiser
// (iir_quantise.hpp), the preset encoder (iir_encode.hpp) and the response views rely on. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/storage.hpp"

namespace ampwire::iir {

inline constexpr double SAMPLE_RATE_HZ = 93750.0;
inline constexpr std::size_t SECTIONS = 15;       // biquads per channel
inline constexpr std::size_t WORDS = 5 * SECTIONS;  // 8.24 words per channel
inline constexpr std::size_t RECORD_LEN = 304;    // delay word + 75 coefficient words
inline constexpr std::size_t SLOT_LEN = 512;      // a record's slot in the sector image
inline constexpr std::size_t DELAY_BLOCK_LEN = 12;
inline constexpr std::uint16_t DELAY_BLOCK_TAG = 0x6463;
inline constexpr std::int32_t UNITY_WORD = 16777216;  // 1.0 in 8.24

// A channel's 75 words in record order: per section b2, b1, b0, a2, a1.
using Words = std::array<std::int32_t, WORDS>;

// ---- 8.24 words -------------------------------------------------------------------------------

// x · 2^24 rounded half away from zero; nothing when the result is not finite or outside the
// i32 range (never saturated: callers refuse with their own text).
std::optional<std::int32_t> to_word(double x);
// w · 2^−24, exact.
constexpr double from_word(std::int32_t w) { return static_cast<double>(w) / 16777216.0; }

// One second-order section: H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (1 − a1·z⁻¹ − a2·z⁻²), so a1 and a2
// carry the sign with which past outputs are added.
struct Biquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;

  static constexpr Biquad pass_through() { return {}; }
  bool is_pass_through() const { return *this == Biquad{}; }
  // |a2| < 1 and |a1| < 1 − a2 (false for NaN).
  bool stable() const;
  // "Biquad { b0: 1.0, b1: 0.0, b2: 0.0, a1: 0.0, a2: 0.0 }".
  std::string debug() const;

  friend bool operator==(const Biquad&, const Biquad&) = default;
};

// A complex number.
struct Cx {
  double re = 0.0;
  double im = 0.0;
  friend bool operator==(const Cx&, const Cx&) = default;
};

// ---- records ----------------------------------------------------------------------------------

// One output channel as a sector stores it.
struct ChannelRecord {
  std::uint32_t delay_samples = 0;
  Words words{};
  std::uint16_t crc = 0;  // of the 304 stored bytes, computed when decoded; not stored

  // Nothing when fewer than 304 bytes are given or the slot is empty (byte 2 or 3 of the delay
  // word is 0xFF, as in an erased slot).
  static std::optional<ChannelRecord> parse(std::span<const std::uint8_t> bytes);
  // The fifteen sections, decoded.
  std::array<Biquad, SECTIONS> biquads() const;
  std::array<std::uint8_t, RECORD_LEN> to_bytes() const;

  friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};

// The record layout: the delay, then the 75 words unchanged.
std::array<std::uint8_t, RECORD_LEN> encode_channel_record(std::uint32_t delay_samples, const Words& words);

// The EEPROM delay block that newer firmware reads a preset's delays from.
struct DelayBlock {
  std::array<std::uint16_t, 4> channel_samples{};  // channels 1..4 (the fourth 0 on a ZEV3-213)
  std::uint16_t global_samples = 0;

  // Nothing when fewer than 12 bytes are given or the tag is not 0x6463.
  static std::optional<DelayBlock> parse(std::span<const std::uint8_t> bytes);
  std::array<std::uint8_t, DELAY_BLOCK_LEN> to_bytes() const;

  friend bool operator==(const DelayBlock&, const DelayBlock&) = default;
};

// ---- the encoder's input ----------------------------------------------------------------------

struct ChannelEncoding;  // iir_encode.hpp
struct PresetImage;      // iir_encode.hpp
struct DelayLimits;      // iir_encode.hpp

// One channel as the encoder takes it.
struct IirChannel {
  std::vector<Biquad> biquads;  // designed sections in signal order, at most 15
  double gain_db = 0.0;         // folded into the coefficients
  std::uint32_t delay_samples = 0;
  bool invert = false;          // folded into the coefficients

  // The channel's record with the given delay, and what the quantisation did (plain rounding
  // when `verbatim`, the optimising search otherwise). Refuses what the quantiser refuses, with
  // its text. Declared here, defined with the encoder (iir_encode.hpp).
  error::Result<ChannelEncoding> encode(std::uint32_t delay_samples, bool verbatim) const;

  friend bool operator==(const IirChannel&, const IirChannel&) = default;
};

// A whole preset for the encoder.
struct IirPreset {
  std::vector<IirChannel> channels;  // 3 (ZEV3-213) or 4 (ZEV3-224), channel 1 first
  std::uint32_t global_delay_samples = 0;
  // The coefficients already are exact 8.24 values (a sector read back): rounded plainly, so the
  // words pass through unchanged. Otherwise the optimising quantiser is used.
  bool verbatim = false;

  // The sector image, its CRCs and delay block, and the warnings (iir_encode.hpp). On a
  // ZEV3-213 whose firmware has no global delay, the global delay is added to every channel
  // delay, with a warning. Refuses, before anything is built: a channel count other than the
  // platform's ("the {} needs exactly {} IIR channels ({} given); a preset sector is written
  // whole"), a global delay above the limit ("global delay of {} samples exceeds {} ({:.2} ms)"),
  // and per channel ("IIR channel {}: {}") a delay above the limit or a design the quantiser
  // refuses. Delays that a delay block cannot hold (above 65 535 samples) are refused the same
  // way rather than cut to 16 bits.
  error::Result<PresetImage> encode(model::Model model, const DelayLimits& limits) const;

  friend bool operator==(const IirPreset&, const IirPreset&) = default;
};

// ---- the sector -------------------------------------------------------------------------------

// The image length of a platform: 1536 (ZEV3-213) or 2560 (ZEV3-224).
std::size_t sector_len(model::Model model);
// Where channel n (from 1) starts: (n − 1)·512 on a ZEV3-213, n·512 on a ZEV3-224 (slot 0 holds
// the global-delay header).
std::size_t channel_offset(model::Model model, std::size_t n);
// 3 or 4.
std::size_t channel_count(model::Model model);

// The delays a sector applies.
struct SectorDelays {
  std::uint32_t global_samples = 0;
  std::vector<std::optional<std::uint32_t>> channel_samples;  // none for a channel without record
  friend bool operator==(const SectorDelays&, const SectorDelays&) = default;
};

// A decoded sector image.
struct PresetSector {
  model::Model model = model::Model::Zev3_213;
  std::vector<std::uint8_t> image;  // exactly the platform's length
  std::optional<std::uint32_t> global_delay_samples;  // ZEV3-224 header; absent when erased
  std::vector<std::optional<ChannelRecord>> channels;  // 3 or 4; absent for an empty slot
  std::optional<DelayBlock> delay_block;  // filled in by the read-back, absent after `parse`

  // Refuses an image shorter than the platform's length (InvalidArgument "preset-sector image
  // too short"); extra bytes are ignored. Empty slots and an erased header are read as absent.
  static error::Result<PresetSector> parse(model::Model model, std::span<const std::uint8_t> bytes);
  // Every channel present and, on a ZEV3-224, the header too.
  bool is_complete() const;
  // The delay block's values where it has plausible ones (channel ≤ 1000, global ≤ 14 000),
  // otherwise the records' (the low 16 bits when a block is present) and the header's.
  SectorDelays delays() const;
  // The sector as an encoder input that reproduces its words (`verbatim`, 0 dB, not inverted);
  // nothing when it is not complete.
  std::optional<IirPreset> to_iir_preset() const;
};

// One CRC value to put into a CRC slot after the sector is written.
struct CrcWrite {
  storage::CrcSlot slot;
  std::uint16_t crc = 0;
  friend bool operator==(const CrcWrite&, const CrcWrite&) = default;
};

// The CRCs of the image's fixed ranges, in the order they are written: channels 1, 2, 3 on a
// ZEV3-213; the header's delay word, channel 4, then 1, 2, 3 on a ZEV3-224. Refuses a short image
// (InvalidArgument "preset-sector image too short").
error::Result<std::vector<CrcWrite>> sector_crcs(model::Model model, std::span<const std::uint8_t> image);
// The slots to invalidate before the sector is written.
std::vector<storage::CrcSlot> invalidated_slots(model::Model model);

// ---- responses at the DSP clock ---------------------------------------------------------------

// 1026 frequencies: 0, then 5 Hz to 46 875 Hz logarithmically, then 46 875 exactly.
std::vector<double> analysis_grid();

// The response of a cascade at one frequency (an empty cascade gives 1).
Cx cascade_response(std::span<const Biquad> biquads, double freq_hz);
double cascade_magnitude(std::span<const Biquad> biquads, double freq_hz);

// A list of frequencies prepared for fast evaluation: per point e^−jω and e^−j2ω.
class Grid {
 public:
  struct Point {
    Cx z1;  // (cos ω, −sin ω)
    Cx z2;  // (cos 2ω, −sin 2ω)
  };

  explicit Grid(std::span<const double> freqs_hz);
  // The analysis grid, built once and shared (immutable).
  static const Grid& analysis();

  std::span<const double> freqs() const { return freqs_; }
  std::span<const Point> points() const { return points_; }
  std::size_t size() const { return freqs_.size(); }

  // The cascade's magnitude at every point (1 everywhere for no sections).
  std::vector<double> magnitudes(std::span<const Biquad> biquads) const;

 private:
  std::vector<double> freqs_;
  std::vector<Point> points_;
};

// The numerator and denominator of one section at a grid point, as the response formulas give
// them; shared by every evaluation so that all of them agree to the last bit.
inline void section_terms(const Biquad& s, const Grid::Point& p, Cx& num, Cx& den) {
  num.re = s.b0 + s.b1 * p.z1.re + s.b2 * p.z2.re;
  num.im = s.b1 * p.z1.im + s.b2 * p.z2.im;
  den.re = 1.0 - s.a1 * p.z1.re - s.a2 * p.z2.re;
  den.im = -(s.a1 * p.z1.im + s.a2 * p.z2.im);
}

}  // namespace ampwire::iir
