// What a module says about itself: the decoded 06 01 device information with its two layouts,
// the check that it is the platform USB announced, and the identity the client caches after
// identification (`Zev3::identify`, ampwire/client/identify.hpp). The link keeps a copy of the
// identity in its device snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"

namespace ampwire::packet {

// The 06 01 reply, decoded. Lists hold one entry per output channel: n = byte 5 limited to
// 1..4 (a ZEV3-213 with protocol 5.5 or older always lists three, from its own bytes).
struct DeviceInfo {
  model::DeviceType device_type;
  model::ProtocolVersion protocol;
  model::FirmwareVersion bundle;
  std::uint8_t hardware_flags = 0;
  std::uint8_t channels = 0;  // byte 5 as reported
  std::vector<std::uint8_t> biquads;
  std::vector<std::uint8_t> max_channel_delay_ms;
  std::uint8_t max_global_delay_ms = 0;
  std::uint8_t presets = 0;
  std::vector<model::AmpType> amps;         // four on a ZEV3-224, one on a ZEV3-213
  std::optional<bool> third_channel;        // ZEV3-213 only
  bool fir_capable = false;
  std::optional<std::uint8_t> module_type;  // ZEV3-224 only
  std::optional<bool> fan;                  // ZEV3-224 only
  std::uint16_t fir_max_taps_global = 0;
  std::vector<std::uint16_t> fir_max_taps_channel;

  // Refuses a report whose code is not 0x06 (Protocol "report type 0x{:02X} (expected 0x06)")
  // and one from the bootloader (byte 1 or 2 is 99: Bootloader); any other content decodes.
  static error::Result<DeviceInfo> parse(bool is_224, const Report& report);
  // Nothing when the device type belongs to the platform USB announced; Bootloader for 99,
  // ModelMismatch for any other type or family.
  error::Result<void> check_family(model::Model usb) const;

  // The protocol is newer than app.build.
  bool protocol_newer_than(std::uint8_t app, std::uint8_t build) const {
    return protocol.app > app || (protocol.app == app && protocol.build > build);
  }

  friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace ampwire::packet

namespace ampwire::client {

// The client's cached identification; a plain value copied whole.
struct Identity {
  model::Model model = model::Model::Zev3_213;  // from USB
  packet::DeviceInfo info;
  std::string serial;      // EEPROM 0x100
  std::string hypex_name;  // EEPROM 0x120
  std::string oem_name;    // EEPROM 0x140
  model::ProductVariant variant;

  friend bool operator==(const Identity&, const Identity&) = default;
};

}  // namespace ampwire::client
