// The report carrier between the amplifier client and one amplifier: the
// `Transport` interface that the client (`ampwire::client::Zev3<T>`) is generic
// over, and the record of one amplifier found on the bus. The USB HID transport
// (ampwire/transport/hid.hpp) and the emulator of the demonstration mode both satisfy it.
#pragma once

#include <chrono>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"

namespace ampwire::transport {

// A carrier of 64-byte reports to and from one amplifier. Compile-time interface only (the
// client is a template; no run-time dispatch is needed):
//
//   write(request) -> Result<void>
//       Sends one request. Any failure of the carrier is an Error (Transport for USB HID);
//       the client treats it as the amplifier being gone.
//   read(timeout) -> Result<std::optional<packet::Report>>
//       Waits at most `timeout` for one complete report. "No data yet" is an empty optional,
//       never an error: nothing complete arrived in time. A zero timeout polls without waiting.
//       Errors are failures of the carrier itself.
template <class T>
concept Transport = requires(T& t, const packet::Request& request, std::chrono::nanoseconds timeout) {
  { t.write(request) } -> std::same_as<error::Result<void>>;
  { t.read(timeout) } -> std::same_as<error::Result<std::optional<packet::Report>>>;
};

// Whether the amplifier's firmware runs (and speaks the protocol) or its bootloader does; the
// client never opens a module in its bootloader.
enum class DeviceMode : std::uint8_t { Application = 0, Bootloader = 1 };
std::string_view debug(DeviceMode mode);  // "Application", "Bootloader"

// One amplifier found on the bus. Cloned freely and compared on all six fields (the link
// compares whole listings with it to notice changes).
struct DeviceDescriptor {
  std::string path;  // the platform's device path, unique within one listing
  model::Model model = model::Model::Zev3_213;
  std::string serial;        // USB serial-number string, empty when none
  std::string product;       // USB product string, empty when none
  std::string manufacturer;  // USB manufacturer string, empty when none
  DeviceMode mode = DeviceMode::Application;

  // Bootloader when the serial has fewer than five characters (code points, not bytes) or its
  // fifth is not 'A'; otherwise Bootloader when the product string, ASCII-lower-cased,
  // contains "bootloader"; else Application (an empty product string gives Application).
  static DeviceMode classify_mode(std::string_view serial, std::string_view product);

  friend bool operator==(const DeviceDescriptor&, const DeviceDescriptor&) = default;
};

}  // namespace ampwire::transport
