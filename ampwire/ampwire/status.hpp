// The amplifier's status report: the one 64-byte report (code 0x05) in which a ZEV3
// module describes its whole running state, its decoder for both platforms, and the change set
// between two reports. The client parses every status it receives; the settings, protection,
// preset and volume operations and the application's number texts read their values from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "ampwire/codec.hpp"
#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"

namespace ampwire::status {

// ---- Source ---------------------------------------------------------------------------------

// An input of the amplifier: nine named inputs with their codes 0..8, and `Unknown` carrying any
// other code as it came from the amplifier. Compared by case and code.
class Source {
 public:
  enum class Kind : std::uint8_t {
    Auto = 0,
    AnalogXlr = 1,
    AnalogRca = 2,
    AnalogSub = 3,
    Spdif = 4,
    Aes = 5,
    Optical = 6,
    InternalSpdif = 7,
    InternalI2s = 8,
    Unknown = 9,
  };

  // The named inputs, usable as `Source::Auto` and so on.
  static const Source Auto, AnalogXlr, AnalogRca, AnalogSub, Spdif, Aes, Optical, InternalSpdif,
      InternalI2s;

  // A named case (Kind::Unknown gives Unknown carrying 0).
  constexpr Source(Kind kind = Kind::Auto)  // NOLINT: implicit on purpose
      : kind_(kind), code_(kind == Kind::Unknown ? 0 : static_cast<std::uint8_t>(kind)) {}
  // The source of a code as the amplifier sends it: 0..8 the named inputs, anything else Unknown.
  static constexpr Source from_code(std::uint8_t code) {
    return code <= 8 ? Source(static_cast<Kind>(code)) : unknown(code);
  }
  // `Unknown` carrying `code`, whatever the code (JSON {"Unknown": n} reads as this).
  static constexpr Source unknown(std::uint8_t code) {
    Source s(Kind::Unknown);
    s.code_ = code;
    return s;
  }

  constexpr Kind kind() const { return kind_; }
  // The wire code: the case's number, or the carried code of `Unknown`.
  constexpr std::uint8_t code() const { return code_; }
  constexpr bool is_unknown() const { return kind_ == Kind::Unknown; }

  // The display text: "Auto detect", "Analogue XLR", … "unknown (11)". The display form of a
  // source is this text.
  std::string name() const;
  // The debug form: the variant name, `Unknown` with its code in parentheses ("Unknown(11)").
  std::string debug() const;

  friend constexpr bool operator==(const Source&, const Source&) = default;

 private:
  Kind kind_;
  std::uint8_t code_;
};

inline constexpr Source Source::Auto{Source::Kind::Auto};
inline constexpr Source Source::AnalogXlr{Source::Kind::AnalogXlr};
inline constexpr Source Source::AnalogRca{Source::Kind::AnalogRca};
inline constexpr Source Source::AnalogSub{Source::Kind::AnalogSub};
inline constexpr Source Source::Spdif{Source::Kind::Spdif};
inline constexpr Source Source::Aes{Source::Kind::Aes};
inline constexpr Source Source::Optical{Source::Kind::Optical};
inline constexpr Source Source::InternalSpdif{Source::Kind::InternalSpdif};
inline constexpr Source Source::InternalI2s{Source::Kind::InternalI2s};

// The JSON form of a source, for records of other subsystems: a named case is the string of its
// variant name ("Auto", "AnalogXlr", …); `Unknown` is {"Unknown": code}.
nlohmann::json source_to_json(Source s);
// Reads exactly those forms; anything else (another name, another key, a code outside 0..255,
// extra keys) gives nothing. Never throws.
std::optional<Source> source_from_json(const nlohmann::json& j);

// The hooks nlohmann::json finds by ADL, for `json j = source` and `j.get<Source>()`.
// `from_json` throws nlohmann::json::other_error on a form `source_from_json` refuses; callers
// catch at their boundary (DESIGN.md "Errors").
void to_json(nlohmann::json& j, const Source& s);
void from_json(const nlohmann::json& j, Source& s);

// ---- the small types of the report ----------------------------------------------------------

// Bits 0-1 of byte 7: 0 Standby, 1 LowPower, 2-3 Other(value).
struct PowerMode {
  enum class Kind : std::uint8_t { Standby, LowPower, Other };
  Kind kind = Kind::Standby;
  std::uint8_t value = 0;  // the 2-bit value

  static constexpr PowerMode from_bits(std::uint8_t v) {
    v &= 0x03;
    return {v == 0 ? Kind::Standby : v == 1 ? Kind::LowPower : Kind::Other, v};
  }
  std::string debug() const;  // "Standby", "LowPower", "Other(2)"
  friend constexpr bool operator==(const PowerMode&, const PowerMode&) = default;
};

// Output mutes: one flag per channel (3 on ZEV3-213, 4 on ZEV3-224), true = muted; `global`
// mutes the whole amplifier.
struct Mutes {
  std::vector<bool> channels;
  bool global = false;
  friend bool operator==(const Mutes&, const Mutes&) = default;
};

// Signal levels as reported: 1 input and 1 output on ZEV3-213, 2 and 4 on ZEV3-224.
struct Levels {
  std::vector<std::uint16_t> inputs;
  std::vector<std::uint16_t> outputs;
  friend bool operator==(const Levels&, const Levels&) = default;
};

struct Health {
  bool sensor_failure = false;
  bool over_temperature = false;
  bool temperature_warning = false;
  std::array<std::uint8_t, 2> raw{};  // the two health bytes as received
  friend bool operator==(const Health&, const Health&) = default;
};

// 0 ShortDelaySharp, 1 ShortDelaySlow, 2 Sharp, 3 Slow, 4 SuperSlow, 5..7 Unknown(value).
struct DacFilter {
  enum class Kind : std::uint8_t { ShortDelaySharp, ShortDelaySlow, Sharp, Slow, SuperSlow, Unknown };
  Kind kind = Kind::ShortDelaySharp;
  std::uint8_t value = 0;

  static constexpr DacFilter from_bits(std::uint8_t v) {
    v &= 0x07;
    return {v <= 4 ? static_cast<Kind>(v) : Kind::Unknown, v};
  }
  std::string debug() const;
  friend constexpr bool operator==(const DacFilter&, const DacFilter&) = default;
};

// The DAC settings of a ZEV3-213 (byte 10).
struct DacConfig {
  DacFilter filter;
  std::uint8_t sound_quality = 1;  // 1..4
  std::uint8_t fir_mode = 0;       // 0..7
  friend constexpr bool operator==(const DacConfig&, const DacConfig&) = default;
};

// 0 Left, 1 Right, 2 LeftPlusRight, 3 User, 4 MixerOff, 5..7 Unknown(value).
struct ChannelSelect {
  enum class Kind : std::uint8_t { Left, Right, LeftPlusRight, User, MixerOff, Unknown };
  Kind kind = Kind::Left;
  std::uint8_t value = 0;

  static constexpr ChannelSelect from_bits(std::uint8_t v) {
    v &= 0x07;
    return {v <= 4 ? static_cast<Kind>(v) : Kind::Unknown, v};
  }
  std::string debug() const;
  friend constexpr bool operator==(const ChannelSelect&, const ChannelSelect&) = default;
};

enum class StandbyLed : std::uint8_t { Off = 0, Full = 1, Half = 2, Quarter = 3 };
std::string_view debug(StandbyLed led);

// Signal-detection levels for switching on and off, each 0..3.
struct DetectionLevels {
  std::uint8_t on = 0;
  std::uint8_t off = 0;
  friend constexpr bool operator==(const DetectionLevels&, const DetectionLevels&) = default;
};

// Display brightness, each 0..15.
struct DisplayBrightness {
  std::uint8_t max = 0;
  std::uint8_t dim = 0;
  friend constexpr bool operator==(const DisplayBrightness&, const DisplayBrightness&) = default;
};

// 0 Global, 1 Channel, any other code Unknown(code).
struct FirApplication {
  enum class Kind : std::uint8_t { Global, Channel, Unknown };
  Kind kind = Kind::Global;
  std::uint8_t code = 0;

  static constexpr FirApplication from_code(std::uint8_t c) {
    return {c == 0 ? Kind::Global : c == 1 ? Kind::Channel : Kind::Unknown, c};
  }
  std::string debug() const;
  friend constexpr bool operator==(const FirApplication&, const FirApplication&) = default;
};

// One preset's byte: bits 0-3 its input source code, bit 4 input equaliser on, bit 5 lock
// volume, bit 6 ADC digital out, bit 7 lock source.
struct PresetByte {
  std::uint8_t value = 0;

  constexpr std::uint8_t source_code() const { return value & 0x0F; }
  constexpr Source source() const { return Source::from_code(source_code()); }
  constexpr bool eq_on() const { return value & 0x10; }
  constexpr bool lock_volume() const { return value & 0x20; }
  constexpr bool adc_digital_out() const { return value & 0x40; }
  constexpr bool lock_source() const { return value & 0x80; }
  friend constexpr bool operator==(PresetByte, PresetByte) = default;
};

// One preset's FIR flags: bits 0-3 FIR enabled for channels 1-4, bits 4-7 FIR loaded.
struct FirFlags {
  std::uint8_t value = 0;

  // Bit c-1 for a channel c of 1..4; false for any other channel.
  constexpr bool channel_enabled(unsigned channel) const {
    return channel >= 1 && channel <= 4 && ((value >> (channel - 1)) & 1);
  }
  // Bit c+3 for a channel c of 1..4; false for any other channel.
  constexpr bool channel_loaded(unsigned channel) const {
    return channel >= 1 && channel <= 4 && ((value >> (channel + 3)) & 1);
  }
  friend constexpr bool operator==(FirFlags, FirFlags) = default;
};

// Bit i set: protected item i may be changed without the password.
struct ProtectionMask {
  std::uint16_t value = 0;

  constexpr bool allows(ProtectedItem item) const { return (value >> static_cast<unsigned>(item)) & 1; }
  friend constexpr bool operator==(ProtectionMask, ProtectionMask) = default;
};

// The option bits of bytes 9-10 (listed with the device settings).
struct Options {
  std::uint16_t value = 0;
  friend constexpr bool operator==(Options, Options) = default;
};

// A report's bytes without what the unit changes on its own, whatever it holds: a ZEV3-213
// inverts bit 6 of byte 60 every second. Two units that hold the same state give the same steady
// bytes.
packet::Bytes steady_bytes(model::Model model, packet::Bytes bytes);

// ---- ChangeSet ------------------------------------------------------------------------------

// Which parts of the state changed between two status reports: 30 flags, bits 0..29.
struct ChangeSet {
  enum Bit : unsigned {
    ForcedInput = 0,
    Preset = 1,
    MasterVolume = 2,
    Mute = 3,
    PowerMode = 4,
    PowerOffMinutes = 5,
    Options = 6,
    Dac = 7,
    ChannelSelect = 8,  // with motion_feedback
    Presets = 9,
    VolumeOffsets = 10,
    StartupVolume = 11,
    ProtectionMask = 12,
    BusIndex = 13,
    DetectionLevels = 14,
    FirFlags = 15,
    FirApplication = 16,
    Display = 17,
    StandbyLed = 18,  // with advanced_option
    SampleRate = 19,
    Levels = 20,
    ActualInput = 21,
    SignalFlags = 22,  // signal_detected, password_set, unlocked, signal_lost
    ActualVolume = 23,
    Fan = 24,
    Temperatures = 25,
    Health = 26,
    StatusWord = 27,
    SignalBits = 28,
    SubinLevel = 29,
  };
  static constexpr std::uint32_t ALL = 0x3FFFFFFF;

  std::uint32_t bits = 0;

  // Every flag set: what the client reports for the first status of an amplifier.
  static constexpr ChangeSet all() { return {ALL}; }
  // The flags of the byte positions 1..63 that differ between two raw reports, by the
  // model's position table, compared as steady bytes; unlisted positions are ignored.
  static ChangeSet between(model::Model model, const packet::Bytes& previous, const packet::Bytes& next);

  constexpr bool empty() const { return bits == 0; }
  constexpr bool has(Bit b) const { return (bits >> b) & 1; }
  constexpr void set(Bit b) { bits |= (1u << b); }
  friend constexpr bool operator==(ChangeSet, ChangeSet) = default;
};

// ---- StatusReport ---------------------------------------------------------------------------

// The decoded status report. Volumes in dB (the wire's signed centi-dB / 100). Cloned freely,
// compared field by field, `raw` included.
struct StatusReport {
  model::Model model = model::Model::Zev3_213;
  Source forced_input;
  std::uint8_t preset = 0;
  double master_volume_db = 0;
  Mutes mute;
  PowerMode power_mode;
  std::uint8_t power_mode_upper_bits = 0;
  std::uint8_t power_off_minutes = 0;
  Options options;
  std::optional<DacConfig> dac;                 // ZEV3-213 only
  std::optional<ChannelSelect> channel_select;  // ZEV3-213 only
  std::optional<bool> motion_feedback;          // ZEV3-213 only
  std::array<PresetByte, 3> presets{};
  std::array<double, 3> volume_offsets_db{};
  std::optional<double> startup_volume_db;  // absent when the raw value is below -9999
  ProtectionMask protection_mask;
  std::uint8_t bus_index = 0;
  DetectionLevels detection_levels;
  std::array<FirFlags, 3> fir_flags{};
  std::array<FirApplication, 3> fir_application{};
  DisplayBrightness display;
  std::uint8_t advanced_option = 0;
  StandbyLed standby_led = StandbyLed::Off;
  std::uint32_t sample_rate_hz = 0;
  Levels levels;
  Source actual_input;
  bool signal_detected = false;
  bool password_set = false;
  bool unlocked = false;
  bool signal_lost = false;
  double actual_volume_db = 0;
  std::uint8_t fan = 0;
  std::vector<codec::Temperature> temperatures;  // 2 on ZEV3-213, 4 on ZEV3-224
  Health health;
  std::uint32_t status_word = 0;
  std::optional<std::uint16_t> signal_bits;   // ZEV3-224 only
  std::optional<double> subin_level_db;       // ZEV3-213 only
  packet::Report raw;

  // Decodes a report for the model that sent it. Refuses only a report whose byte 0 is not 0x05
  // (Protocol "report type 0x{:02X} is not a status report"); out-of-range codes become the
  // Unknown/Other cases.
  static error::Result<StatusReport> parse(model::Model model, const packet::Report& report);

  // The change set from `previous` to this report, judged by this report's model.
  ChangeSet changes_from(const StatusReport& previous) const {
    return ChangeSet::between(model, previous.raw.bytes, raw.bytes);
  }

  friend bool operator==(const StatusReport&, const StatusReport&) = default;
};

}  // namespace ampwire::status
