/*
 * Turns the bytes of one status report into named values and works out which parts of the state
 * differ between two reports. The decoder reads the positions both platforms share, then branches
 * on the model for the rest, since the same byte can mean different things on each. The comparison
 * does not use decoded values: it runs over the raw bytes and looks up each position in a
 * per-model table, so a field's offset is held in both the decoder and the table and has to be
 * moved in both. The text and JSON forms of the small types come from name tables indexed by their
 * enum values.
 */
#include "ampwire/status.hpp"

#include <array>

#include "base/bytes.hpp"
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace ampwire::status {

namespace {

// Indexed by Source::Kind, so the order must follow the codes 0..8; Unknown is 9, one past the
// end, and has to be handled before a lookup.
constexpr std::array<std::string_view, 9> kSourceNames = {
    "Auto detect", "Analogue XLR", "Analogue RCA",          "Analogue SUB",       "S/PDIF",
    "AES",         "Optical",      "Internal AddOn S/PDIF", "Internal AddOn I2S",
};

// Same order as the display names, but these strings are also the JSON form: after a rename here,
// JSON written with the old name is refused on reading.
constexpr std::array<std::string_view, 9> kSourceVariants = {
    "Auto", "AnalogXlr", "AnalogRca", "AnalogSub", "Spdif", "Aes", "Optical", "InternalSpdif", "InternalI2s",
};

}  // namespace

// ---- Source ---------------------------------------------------------------------------------

std::string Source::name() const {
  if (is_unknown()) return fmt::format("unknown ({})", code_);
  return std::string(kSourceNames[static_cast<std::size_t>(kind_)]);
}

std::string Source::debug() const {
  if (is_unknown()) return fmt::format("Unknown({})", code_);
  return std::string(kSourceVariants[static_cast<std::size_t>(kind_)]);
}

nlohmann::json source_to_json(Source s) {
  if (s.is_unknown()) return nlohmann::json{{"Unknown", s.code()}};
  return nlohmann::json(std::string(kSourceVariants[static_cast<std::size_t>(s.kind())]));
}

// The name match is exact and case-sensitive, and the plain string "Unknown" is refused because it
// isn't in the table. {"Unknown": 3} gives an Unknown carrying 3, which does not compare equal to
// AnalogSub although both have code 3.
std::optional<Source> source_from_json(const nlohmann::json& j) {
  if (j.is_string()) {
    const auto& text = j.get_ref<const std::string&>();
    for (std::size_t i = 0; i < kSourceVariants.size(); ++i) {
      if (text == kSourceVariants[i]) return Source(static_cast<Source::Kind>(i));
    }
    return std::nullopt;
  }
  // The size check is what refuses objects with extra keys beside "Unknown".
  if (j.is_object() && j.size() == 1) {
    auto it = j.find("Unknown");
    if (it == j.end()) return std::nullopt;
    // The library holds a non-negative number from parsed text as unsigned, while one built from a
    // C++ int may be signed, so both are accepted. The range test runs on the 64-bit value before
    // narrowing; otherwise 256 would turn into code 0. A float such as 3.0 matches neither branch.
    if (it->is_number_unsigned()) {
      const auto code = it->get<std::uint64_t>();
      if (code <= 255) return Source::unknown(static_cast<std::uint8_t>(code));
    } else if (it->is_number_integer()) {
      const auto code = it->get<std::int64_t>();
      if (code >= 0 && code <= 255) return Source::unknown(static_cast<std::uint8_t>(code));
    }
  }
  return std::nullopt;
}

void to_json(nlohmann::json& j, const Source& s) { j = source_to_json(s); }

// Throws before assigning, so a refused value leaves the target as it was.
void from_json(const nlohmann::json& j, Source& s) {
  auto read = source_from_json(j);
  if (!read) {
    throw nlohmann::json::other_error::create(
        501, "not an input source (a variant name or {\"Unknown\": code})", &j);
  }
  s = *read;
}

// ---- small types ----------------------------------------------------------------------------

std::string PowerMode::debug() const {
  switch (kind) {
    case Kind::Standby: return "Standby";
    case Kind::LowPower: return "LowPower";
    case Kind::Other: return fmt::format("Other({})", value);
  }
  // Reached only if kind holds a number outside the enumerators.
  return "PowerMode";
}

std::string DacFilter::debug() const {
  static constexpr std::array<std::string_view, 5> names = {"ShortDelaySharp", "ShortDelaySlow", "Sharp", "Slow",
                                                            "SuperSlow"};
  // Must come before the lookup: Unknown is 5, and the table has entries 0..4.
  if (kind == Kind::Unknown) return fmt::format("Unknown({})", value);
  return std::string(names[static_cast<std::size_t>(kind)]);
}

std::string ChannelSelect::debug() const {
  static constexpr std::array<std::string_view, 5> names = {"Left", "Right", "LeftPlusRight", "User", "MixerOff"};
  if (kind == Kind::Unknown) return fmt::format("Unknown({})", value);
  return std::string(names[static_cast<std::size_t>(kind)]);
}

std::string_view debug(StandbyLed led) {
  switch (led) {
    case StandbyLed::Off: return "Off";
    case StandbyLed::Full: return "Full";
    case StandbyLed::Half: return "Half";
    case StandbyLed::Quarter: return "Quarter";
  }
  return "StandbyLed";
}

std::string FirApplication::debug() const {
  switch (kind) {
    case Kind::Global: return "Global";
    case Kind::Channel: return "Channel";
    case Kind::Unknown: return fmt::format("Unknown({})", code);
  }
  return "FirApplication";
}

// ---- parse ----------------------------------------------------------------------------------

namespace {

using model::Model;

// Reads little-endian fields of the 64-byte report; every offset below is a constant inside it.
struct Fields {
  const packet::Bytes& b;
  std::uint8_t u8(std::size_t i) const { return b[i]; }
  // Reads two bytes, so 62 is the highest usable offset in the report.
  std::uint16_t u16(std::size_t i) const {
    return static_cast<std::uint16_t>(b[i] | (static_cast<unsigned>(b[i + 1]) << 8));
  }
  std::int16_t i16(std::size_t i) const { return static_cast<std::int16_t>(u16(i)); }
  // The sign comes from the 16-bit cast: bytes 0x18 0xFC give 0xFC18, read as -1000, hence -10.0
  // dB.
  double centi_db(std::size_t i) const { return static_cast<double>(i16(i)) / 100.0; }
};

// High nibble is the maximum, low nibble the dimmed level: 0xA3 gives 10 and 3.
DisplayBrightness brightness(std::uint8_t b) {
  return {static_cast<std::uint8_t>(b >> 4), static_cast<std::uint8_t>(b & 0x0F)};
}

// The mask leaves 0..3, and each of these is an enumerator, so the cast can't produce an unnamed
// value.
StandbyLed standby_led_of(std::uint8_t b) { return static_cast<StandbyLed>(b & 0x03); }

}  // namespace

// The model has to come from the caller, as nothing here derives it from the bytes. A wrong model
// still decodes without an error: byte 11, for one, would be read as channel select instead of
// standby LED.
error::Result<StatusReport> StatusReport::parse(Model model, const packet::Report& report) {
  const Fields f{report.bytes};
  if (f.u8(0) != 0x05) {
    return error::fail(
        error::Error::protocol(fmt::format("report type 0x{:02X} is not a status report", f.u8(0))));
  }
  const bool is213 = model == Model::Zev3_213;
  StatusReport s;
  s.model = model;
  s.raw = report;

  // Bytes both platforms use alike.
  s.forced_input = Source::from_code(f.u8(1) & 0x0F);
  s.preset = f.u8(2);
  s.master_volume_db = f.centi_db(3);
  const std::size_t channels = is213 ? 3 : 4;
  // Bit i belongs to channel i + 1 and bit 7 is the global mute: 0x85 on a ZEV3-213 mutes channels
  // 1 and 3 and the whole amplifier.
  for (std::size_t i = 0; i < channels; ++i) s.mute.channels.push_back((f.u8(6) >> i) & 1);
  s.mute.global = f.u8(6) & 0x80;
  s.power_mode = PowerMode::from_bits(f.u8(7));
  s.power_mode_upper_bits = f.u8(7) & 0xFC;
  s.power_off_minutes = f.u8(8);
  // Takes both bytes on either model. On a ZEV3-213 the upper one is the DAC byte decoded below,
  // so a DAC change also alters this value, while the change set flags it as Dac and not as
  // Options.
  s.options = Options{f.u16(9)};
  for (std::size_t p = 0; p < 3; ++p) {
    s.presets[p] = PresetByte{f.u8(12 + p)};
    s.volume_offsets_db[p] = f.centi_db(15 + 2 * p);
    s.fir_flags[p] = FirFlags{f.u8(28 + p)};
  }
  // -9999 is still a volume, -99.99 dB; from -10000 down the field stays absent.
  if (f.i16(21) >= -9999) s.startup_volume_db = f.centi_db(21);
  s.protection_mask = ProtectionMask{f.u16(24)};
  s.bus_index = f.u8(26);
  // Bits 0-1 are the on level, bits 2-3 the off level: 0x09 gives on 1, off 2.
  s.detection_levels = {static_cast<std::uint8_t>(f.u8(27) & 0x03), static_cast<std::uint8_t>((f.u8(27) >> 2) & 0x03)};
  s.actual_input = Source::from_code(f.u8(50));
  s.signal_detected = f.u8(51) & 0x01;
  s.password_set = f.u8(51) & 0x02;
  s.unlocked = f.u8(51) & 0x04;
  s.signal_lost = f.u8(51) & 0x08;
  s.actual_volume_db = f.centi_db(52);

  if (is213) {
    const std::uint8_t dac = f.u8(10);
    // Filter in bits 0-2, sound quality less one in bits 3-4, FIR mode in bits 5-7: 0x4A gives
    // Sharp, quality 2, mode 2.
    s.dac = DacConfig{DacFilter::from_bits(dac), static_cast<std::uint8_t>(((dac >> 3) & 0x03) + 1),
                      static_cast<std::uint8_t>(dac >> 5)};
    s.channel_select = ChannelSelect::from_bits(f.u8(11));
    s.motion_feedback = (f.u8(11) & 0x08) != 0;
    // One bit per preset in a single byte, so Unknown can't occur here; the ZEV3-224 spends a
    // whole byte on each preset.
    for (std::size_t p = 0; p < 3; ++p) s.fir_application[p] = FirApplication::from_code((f.u8(31) >> p) & 1);
    s.display = brightness(f.u8(35));
    s.standby_led = standby_led_of(f.u8(36));
    s.advanced_option = f.u8(36);
    s.sample_rate_hz = static_cast<std::uint32_t>(f.u16(44)) * 100;
    s.levels.inputs = {f.u16(46)};
    s.levels.outputs = {f.u16(48)};
    s.fan = f.u8(54);
    s.temperatures = {codec::Temperature::of_celsius(static_cast<std::int8_t>(f.u8(55))),
                      codec::Temperature::of_celsius(static_cast<std::int8_t>(f.u8(56)))};
    s.health = {(f.u8(57) & 0x01) != 0, (f.u8(57) & 0x02) != 0, (f.u8(58) & 0x01) != 0, {f.u8(57), f.u8(58)}};
    // The third byte sits apart, after the subin level: 0x34, 0x12 and 0x01 at 59, 60 and 63 give
    // 0x011234. Bit 14 of the word is the bit that inverts each second, so compare states through
    // the change set, not this value.
    s.status_word = static_cast<std::uint32_t>(f.u8(59)) | (static_cast<std::uint32_t>(f.u8(60)) << 8) |
                    (static_cast<std::uint32_t>(f.u8(63)) << 16);
    s.subin_level_db = f.centi_db(61);
  } else {
    s.display = brightness(f.u8(5));
    s.standby_led = standby_led_of(f.u8(11));
    s.advanced_option = f.u8(11);
    for (std::size_t p = 0; p < 3; ++p) s.fir_application[p] = FirApplication::from_code(f.u8(31 + p));
    // Low byte at 34, high byte at 62; the position table lists both under SignalBits.
    s.signal_bits = static_cast<std::uint16_t>(f.u8(34) | (static_cast<unsigned>(f.u8(62)) << 8));
    s.sample_rate_hz = static_cast<std::uint32_t>(f.u16(35)) * 100;
    s.levels.inputs = {f.u16(37), f.u16(39)};
    s.levels.outputs = {f.u16(41), f.u16(43), f.u16(45), f.u16(47)};
    s.fan = f.u8(49);
    for (std::size_t i = 0; i < 4; ++i) s.temperatures.push_back(codec::Temperature::from_224_code(f.u8(54 + i)));
    s.health = {(f.u8(58) & 0x01) != 0, (f.u8(58) & 0x02) != 0, (f.u8(59) & 0x01) != 0, {f.u8(58), f.u8(59)}};
    s.status_word = f.u16(60);
  }
  return s;
}

// ---- ChangeSet ------------------------------------------------------------------------------

namespace {

constexpr std::int8_t NONE = -1;

// The ChangeSet bit of each byte position of a status report, per platform.
using PositionTable = std::array<std::int8_t, packet::REPORT_LEN>;

// Ranges include both ends.
constexpr PositionTable make_table(bool is213) {
  PositionTable t{};
  // Zero is the ForcedInput bit, so unlisted positions must be filled with NONE or a change in
  // them would be reported as a new input.
  for (auto& v : t) v = NONE;
  auto set = [&t](std::size_t first, std::size_t last, ChangeSet::Bit bit) {
    for (std::size_t i = first; i <= last; ++i) t[i] = static_cast<std::int8_t>(bit);
  };
  set(1, 1, ChangeSet::ForcedInput);
  set(2, 2, ChangeSet::Preset);
  set(3, 4, ChangeSet::MasterVolume);
  set(6, 6, ChangeSet::Mute);
  set(7, 7, ChangeSet::PowerMode);
  set(8, 8, ChangeSet::PowerOffMinutes);
  set(12, 14, ChangeSet::Presets);
  set(15, 20, ChangeSet::VolumeOffsets);
  set(21, 22, ChangeSet::StartupVolume);
  set(24, 25, ChangeSet::ProtectionMask);
  set(26, 26, ChangeSet::BusIndex);
  set(27, 27, ChangeSet::DetectionLevels);
  set(28, 30, ChangeSet::FirFlags);
  set(50, 50, ChangeSet::ActualInput);
  set(51, 51, ChangeSet::SignalFlags);
  set(52, 53, ChangeSet::ActualVolume);
  if (is213) {
    set(9, 9, ChangeSet::Options);
    set(10, 10, ChangeSet::Dac);
    set(11, 11, ChangeSet::ChannelSelect);
    set(31, 31, ChangeSet::FirApplication);
    set(35, 35, ChangeSet::Display);
    set(36, 36, ChangeSet::StandbyLed);
    set(44, 45, ChangeSet::SampleRate);
    set(46, 49, ChangeSet::Levels);
    set(54, 54, ChangeSet::Fan);
    set(55, 56, ChangeSet::Temperatures);
    set(57, 58, ChangeSet::Health);
    set(59, 60, ChangeSet::StatusWord);
    set(63, 63, ChangeSet::StatusWord);
    set(61, 62, ChangeSet::SubinLevel);
  } else {
    set(5, 5, ChangeSet::Display);
    set(9, 10, ChangeSet::Options);
    set(11, 11, ChangeSet::StandbyLed);
    set(31, 33, ChangeSet::FirApplication);
    set(34, 34, ChangeSet::SignalBits);
    set(62, 62, ChangeSet::SignalBits);
    set(35, 36, ChangeSet::SampleRate);
    set(37, 48, ChangeSet::Levels);
    set(49, 49, ChangeSet::Fan);
    set(54, 57, ChangeSet::Temperatures);
    set(58, 59, ChangeSet::Health);
    set(60, 61, ChangeSet::StatusWord);
  }
  return t;
}

// Built at compile time, so a range running past the report's end fails the build.
constexpr PositionTable kPositions213 = make_table(true);
constexpr PositionTable kPositions224 = make_table(false);

}  // namespace

packet::Bytes steady_bytes(Model model, packet::Bytes bytes) {
  // Clears the bit in the local copy, so 0x45 and 0x05 both become 0x05 and the caller's bytes
  // stay intact.
  if (model == Model::Zev3_213) bytes[60] &= 0xBF;
  return bytes;
}

ChangeSet ChangeSet::between(Model model, const packet::Bytes& previous, const packet::Bytes& next) {
  const auto& table = model == Model::Zev3_213 ? kPositions213 : kPositions224;
  const auto a = steady_bytes(model, previous), b = steady_bytes(model, next);
  ChangeSet out;
  // Starts past the report type. Several differing bytes may share one flag: a change in byte 3,
  // byte 4 or both sets MasterVolume once.
  for (std::size_t i = 1; i < packet::REPORT_LEN; ++i) {
    if (table[i] != NONE && a[i] != b[i]) out.set(static_cast<Bit>(table[i]));
  }
  return out;
}

}  // namespace ampwire::status
