// The state SET under construction. An amplifier's whole live state is changed by one 64-byte
// report (05 00 …) that mirrors the status report, so every change is a read-modify-write: the
// client (`Zev3::write_status`) makes an edit from the status it just read, lets the caller
// change it through the setters below, checks it, sends it, and confirms it with `mismatches`.
// The setters refuse what the firmware would misread; nothing here touches a device.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/status.hpp"

namespace ampwire::status {

// A dB value as the SET carries it: hundredths, halves away from zero. OutOfRange "dB value"
// with x when that is not finite or outside the signed 16-bit range.
error::Result<std::int16_t> hundredths(double db);

// The SET image and the status it was made from. A plain value, made and dropped within one
// write. Byte n is offset n of the 64-byte report, byte 0 being the code.
struct StatusEdit {
  model::Model model = model::Model::Zev3_213;
  packet::Bytes before{};  // the raw status report (byte 0 = 0x05)
  packet::Bytes image{};   // the SET (bytes 0, 1 = 0x05, 0x00)

  // The SET that changes nothing: zeros, 05 00, and the writable positions of the model copied
  // from the report (ZEV3-213: 2..4, 6..22, 24..31, 35, 36; ZEV3-224: 2..22, 24..33).
  static StatusEdit from_status(const StatusReport& status);
  static StatusEdit from_raw(model::Model model, const packet::Bytes& before);

  // Every setter returns nothing or the error named; a preset outside 1..3 is OutOfRange
  // "preset", checked first (set_input checks its source first). On an error the edit is never
  // sent.

  // Byte 2.
  error::Result<void> set_preset(std::uint8_t preset);
  // The image's byte of preset p (byte 11 + p).
  error::Result<std::uint8_t> preset_byte(std::uint8_t preset) const;
  // Bit 4 of byte 11 + p.
  error::Result<void> set_eq_active(std::uint8_t preset, bool on);
  // Byte 27 + p.
  error::Result<void> set_fir_flags(std::uint8_t preset, std::uint8_t flags);
  // ZEV3-213: bit p-1 of byte 31; ZEV3-224: byte 30 + p. Unknown(n): InvalidArgument
  // "FIR application {} (only global or channel, FW-22)".
  error::Result<void> set_fir_application(std::uint8_t preset, FirApplication application);
  // Bytes 3-4; outside -96..+18 or NaN: OutOfRange "master volume (dB)".
  error::Result<void> set_volume_db(double db);
  // Bytes 13+2p, 14+2p; |dB| above 24 or NaN: OutOfRange "volume offset (dB)".
  error::Result<void> set_volume_offset_db(std::uint8_t preset, double db);
  // Bytes 21-22; none writes -20000. Outside -96..+18: OutOfRange "startup volume (dB)".
  error::Result<void> set_startup_volume_db(std::optional<double> db);
  // Byte 27 = on | off << 2 (ZEV3-213: also bit 2 of byte 23). Either 4 or more:
  // InvalidArgument "detection levels must be raw 0..=3".
  error::Result<void> set_detection_levels(std::uint8_t on, std::uint8_t off);
  // max << 4 | dim into byte 5 (ZEV3-224) or byte 35 and bit 3 of byte 23 (ZEV3-213). Either
  // above 15: InvalidArgument "display brightness values must be 0..=15".
  error::Result<void> set_display_brightness(std::uint8_t max, std::uint8_t dim);
  // Byte 10, ZEV3-213 only (else Unsupported "the DAC byte exists only on the ZEV3-213").
  // Refuses a filter above 4 (OutOfRange "DAC filter"), a sound quality outside 1..4
  // (OutOfRange "DAC sound quality") and a FIR mode above 7 (OutOfRange "DAC FIR mode").
  error::Result<void> set_dac(const DacConfig& dac);
  // Byte 11 + p whole. Its input code must be one the model takes, or the preset's current one:
  // InvalidArgument "input {} not allowed on the {}".
  error::Result<void> set_preset_byte(std::uint8_t preset, std::uint8_t byte);
  // The low nibble of byte 11 + p. A source the model cannot select: InvalidArgument
  // "input {} is not selectable on the {}".
  error::Result<void> set_input(std::uint8_t preset, Source source);

  // The whole image before it is sent: 05 00, a preset 1..3, an allowed input per preset, and
  // no volume change together with a global-mute change (FW-12).
  error::Result<void> check() const;
  // The image is the one `from_status` makes from `before`.
  bool is_noop() const;
  // The compared positions where the image and a status disagree. `applied` = false matches a
  // SET reply (every compared position); true verifies a fresh status (only what the edit
  // changed). The global-mute bit is ignored when the volume changes or the amplifier reports
  // over-temperature, since the firmware may flip it then.
  std::vector<std::size_t> mismatches(const packet::Bytes& reply, bool applied) const;
  // A 0x05 report that confirms the SET.
  bool reply_matches(const packet::Bytes& reply) const;
  // What a fresh status read after the SET still lacks; every compared position when it is no
  // status report.
  std::vector<std::size_t> applied_mismatches(const packet::Bytes& raw) const;

  friend bool operator==(const StatusEdit&, const StatusEdit&) = default;
};

}  // namespace ampwire::status
