// Where the link worker finds its amplifiers: a device source lists the units attached now and
// opens one of them as the transport of a protocol client. Two sources exist, chosen at compile
// time by the worker's type parameter: USB HID for real amplifiers and the emulated units of the
// demonstration mode. Also the inventory of USB devices that start-up logs and the diagnostic
// report carries.
//
// The amplifier link's namespace is `amplink`, not `link`: POSIX declares a global function
// `link()` in <unistd.h>, and a namespace of that name cannot live beside it in one translation unit.
#pragma once

#include <concepts>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ampwire/emulator/emulator.hpp"
#include "ampwire/error.hpp"
#include "ampwire/transport.hpp"
#include "ampwire/transport/hid.hpp"

namespace amplink::backend {

using ampwire::transport::DeviceDescriptor;
template <class T>
using Result = ampwire::error::Result<T>;

// A device source: its transport type, the units attached now, and the opening of one of them.
// Only the worker thread calls either operation.
template <class B>
concept Backend = requires(B& b, const DeviceDescriptor& descriptor) {
  typename B::Transport;
  requires ampwire::transport::Transport<typename B::Transport>;
  { b.enumerate() } -> std::same_as<Result<std::vector<DeviceDescriptor>>>;
  { b.open(descriptor) } -> std::same_as<Result<typename B::Transport>>;
};

// Real amplifiers on USB. Holds nothing: every call asks the system's HID layer afresh.
class HidBackend {
 public:
  using Transport = ampwire::transport::hid::HidTransport;

  // The ZEV3 units, then the first-generation units. An empty list when none is attached; the
  // HID layer's error when it cannot be asked.
  Result<std::vector<DeviceDescriptor>> enumerate();
  // Opens the unit at the descriptor's path; the protocol library's error otherwise (Transport
  // with the HID layer's text, for instance when another program holds the device).
  Result<Transport> open(const DeviceDescriptor& descriptor);
};

// One listing from the two enumerations: an error of either is returned as it is (the ZEV3 list
// is then dropped); otherwise the ZEV3 units keep their order and the first-generation units
// follow, whatever their paths.
Result<std::vector<DeviceDescriptor>> hid_listing(
    Result<std::vector<DeviceDescriptor>> zev3,
    Result<std::vector<ampwire::transport::hid::Gen1Descriptor>> gen1);

// Emulated amplifiers. Copies share one list of units; a unit's number is its position in the
// list plus one, and its path is "emulator:{number}" whatever its own descriptor says.
class EmulatorBackend {
 public:
  using Transport = ampwire::emulator::SharedEmulator;

  // A source without units.
  EmulatorBackend();

  // Appends a built unit; the returned holder shares it with the source.
  ampwire::emulator::SharedEmulator add(ampwire::emulator::Emulator emulator);
  // The units whose emulated USB device is attached now, in order; a detached one is skipped.
  // Never fails.
  Result<std::vector<DeviceDescriptor>> enumerate();
  // The attached unit whose path is the descriptor's; NotFound with that path otherwise.
  Result<Transport> open(const DeviceDescriptor& descriptor);

 private:
  struct Units {
    std::mutex mutex;
    std::vector<ampwire::emulator::SharedEmulator> list;
  };
  std::shared_ptr<Units> units_;
};

static_assert(Backend<HidBackend>);
static_assert(Backend<EmulatorBackend>);

// "emulator:{number}".
std::string emulator_path(std::size_t number);

// One line per USB device seen; the single line "(the USB devices could not be listed: {})"
// when the system's HID layer cannot be asked.
std::vector<std::string> usb_inventory();

// The lines of a listing's result (the part of `usb_inventory` that needs no hardware).
std::vector<std::string> inventory_lines(
    const ampwire::error::Result<std::vector<ampwire::transport::hid::UsbSeen>>& listing);

}  // namespace amplink::backend
