// The amplifier's input equaliser: nine bands as the user sets them, the biquad each band
// becomes at the DSP clock, and the 256-byte block a preset stores, in both directions.
// The single definition of that block: the client writes it, the emulator stores it, the
// equaliser model and the session journal build and read it through these functions. Pure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ampwire/error.hpp"

namespace ampwire::eq {

// The DSP clock the sections run at.
inline constexpr double SAMPLE_RATE_HZ = 93750.0;
inline constexpr std::size_t BANDS = 9;
inline constexpr std::size_t BLOCK_LEN = 256;
// The coefficient words end here; the EEPROM CRC slot of the block guards bytes 0..179 only.
inline constexpr std::size_t WORDS_LEN = 180;

// The shape of a band; the value is the one stored in bits 0–6 of its record.
enum class EqBandType : std::uint8_t { BoostCut = 0, ShelfLo = 1, ShelfHi = 2 };

// "BoostCut", "ShelfLo", "ShelfHi" (also the JSON form).
std::string_view name(EqBandType kind);
// The JSON form is the variant name as a string; any other value gives nothing. Never throws.
nlohmann::json band_type_to_json(EqBandType kind);
std::optional<EqBandType> band_type_from_json(const nlohmann::json& j);
// Hooks for nlohmann::json; `from_json` throws nlohmann::json::other_error on an unknown
// variant, to be caught at the caller's boundary.
void to_json(nlohmann::json& j, const EqBandType& kind);
void from_json(const nlohmann::json& j, EqBandType& kind);

// One section's coefficients, with the amplifier's sign on the feedback:
// H(z) = (b0 + b1·z⁻¹ + b2·z⁻²) / (1 − a1·z⁻¹ − a2·z⁻²).
struct EqBiquad {
  double b0 = 1.0;
  double b1 = 0.0;
  double b2 = 0.0;
  double a1 = 0.0;
  double a2 = 0.0;

  static constexpr EqBiquad pass_through() { return {}; }

  // The five words in block order (b2, b1, b0, a2, a1): coefficient × 2^24, ties to even.
  // Refuses a non-finite coefficient or one outside the i32 range (OutOfRange "8.24 value" with
  // the first such coefficient, in block order).
  error::Result<std::array<std::int32_t, 5>> words() const;
  // The gain in dB at `freq_hz`, at the DSP clock.
  double magnitude_db(double freq_hz) const;
  // |a2| < 1 and |a1| < 1 − a2 (false for NaN).
  bool stable() const;
  // "EqBiquad { b0: 1.0, b1: 0.0, b2: 0.0, a1: 0.0, a2: 0.0 }".
  std::string debug() const;

  friend bool operator==(const EqBiquad&, const EqBiquad&) = default;
};

// One band as the user sets it.
struct EqBand {
  EqBandType kind = EqBandType::BoostCut;
  double freq_hz = 1000.0;  // 1 to 46 000 Hz
  double q = 0.7;           // 0.05 to 65
  double gain_db = 0.0;     // −30 to +30 dB
  bool enabled = true;      // a disabled band is a pass-through section

  // Refuses, in this order, a frequency, Q or gain outside its limits or not finite
  // (OutOfRange "EQ frequency (Hz)", "EQ Q", "EQ gain (dB)" with the value).
  error::Result<void> validate() const;
  // The matched-z section, scaled to the analog magnitude at 2 kHz; a disabled band gives the
  // pass-through section. Refuses what `validate` refuses.
  error::Result<EqBiquad> design() const;
  // The 8-byte record packed as a u64: kind, enabled, frequency in 0.01 Hz, Q in 0.001 and gain
  // in 0.001 dB, each rounded ties-to-even from the exact binary value. Refuses what `validate`
  // refuses.
  error::Result<std::uint64_t> record() const;

  friend bool operator==(const EqBand&, const EqBand&) = default;
};

// An empty slot: a pass-through section with a zero record.
struct Bypass {
  friend bool operator==(const Bypass&, const Bypass&) = default;
};
// One of the nine slots: nothing, a designed band, or coefficients given directly (kept from a
// block whose record does not reproduce them, so they are written back unchanged).
using EqSection = std::variant<Bypass, EqBand, EqBiquad>;

// The nine sections of a preset's input equaliser in DSP order, and what to do with the
// preset's equaliser switch: nothing (absent), off before the block is written (false), or on
// after it (true).
struct InputEq {
  std::array<EqSection, BANDS> sections{};
  std::optional<bool> active;

  // The bands fill the first slots, the rest are `Bypass`. Refuses more than nine bands
  // (OutOfRange "EQ band count" with the count).
  static error::Result<InputEq> from_bands(std::span<const EqBand> bands);
  // Nine enabled 0 dB BoostCut bands of Q 0.7 at 50, 100, 200, 500, 1000, 2000, 5000,
  // 10 000 and 16 000 Hz: the filter-design tool's default.
  static InputEq hfd_default();

  // The 256-byte block with its CRC. Refuses a band that fails validation, coefficients that do
  // not fit 8.24 (OutOfRange "8.24 value", before the band's record) and an unstable `EqBiquad`
  // section (InvalidArgument "unstable EQ biquad {:?}").
  error::Result<std::array<std::uint8_t, BLOCK_LEN>> to_block() const;

  friend bool operator==(const InputEq&, const InputEq&) = default;
};

// One decoded band record.
struct EqRecord {
  std::uint64_t raw = 0;
  std::optional<EqBandType> kind;  // absent when bits 0–6 hold a value above 2
  bool enabled = false;
  double freq_hz = 0.0;
  double q = 0.0;
  double gain_db = 0.0;

  friend bool operator==(const EqRecord&, const EqRecord&) = default;
};

// A block as read from an amplifier. Nothing is checked here: callers compare the two CRCs and
// look at `erased`.
struct EqBlock {
  std::array<std::array<std::int32_t, 5>, BANDS> words{};  // per band: b2, b1, b0, a2, a1
  std::array<EqRecord, BANDS> records{};
  std::uint16_t crc_stored = 0;
  std::uint16_t crc_computed = 0;
  bool erased = false;  // all 256 bytes are 0xFF

  // Refuses any length but 256 (InvalidArgument "input-EQ block of {} bytes (expected 256)").
  static error::Result<EqBlock> parse(std::span<const std::uint8_t> bytes);
  // Each slot becomes the band of its record when that band designs exactly the stored words,
  // otherwise the stored coefficients as they are (`Bypass` for the pass-through words).
  // Never fails; `active` is absent.
  InputEq to_input_eq() const;
};

// Which presets an equaliser write goes to.
class EqTarget {
 public:
  static constexpr EqTarget all() { return EqTarget(std::nullopt); }
  static constexpr EqTarget preset(std::uint8_t p) { return EqTarget(p); }

  // All: 1, 2, 3. A preset outside 1..=3 is refused (OutOfRange "preset").
  error::Result<std::vector<std::uint8_t>> presets() const;
  // The preset, or nothing for All.
  constexpr std::optional<std::uint8_t> preset_number() const { return preset_; }

  friend constexpr bool operator==(const EqTarget&, const EqTarget&) = default;

 private:
  explicit constexpr EqTarget(std::optional<std::uint8_t> p) : preset_(p) {}
  std::optional<std::uint8_t> preset_;
};

}  // namespace ampwire::eq
