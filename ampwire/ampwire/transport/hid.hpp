// The USB HID transport over hidapi: listing ZEV3 modules and first-generation
// FusionAmp modules, opening one, its 64-byte reports, and the USB inventory that start-up logs
// and the diagnostic window shows. Called by the amplifier link (subsystem 6): `enumerate`,
// `enumerate_gen1` and `open` on its worker thread, `usb_inventory` from its inventory function.
//
// Seams for tests: every listing is a pure function of a device list (`HidDeviceInfo`), which
// `list_devices` reads from hidapi; and `HidTransport` talks to a `HidDevice`, which `open`
// makes from hidapi and tests replace with a fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/error.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/transport.hpp"

struct hid_device_;  // hidapi's device handle (hid_device)

namespace ampwire::transport::hid {

inline constexpr std::uint16_t HYPEX_VENDOR_ID = 0x345E;
inline constexpr std::uint16_t GEN1_VENDOR_ID = 0x04D8;
inline constexpr std::uint16_t GEN1_PRODUCT_ID = 0xFF89;

// ---- the device list (the seam of the listings) ---------------------------------------------

// One HID interface as hidapi lists it, its texts already converted: the path with invalid
// UTF-8 replaced by U+FFFD, and each string nothing when absent or not convertible.
struct HidDeviceInfo {
  std::string path;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::optional<std::string> serial;
  std::optional<std::string> product;
  std::optional<std::string> manufacturer;
  std::uint16_t release = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  std::int32_t interface_number = -1;
};

// Every HID interface of the system, in hidapi's order, from a fresh hidapi context.
// Error: Transport with hidapi's text when the context cannot be created. An empty list is
// "no devices", not an error.
error::Result<std::vector<HidDeviceInfo>> list_devices();

// ---- listings -------------------------------------------------------------------------------

// A first-generation FusionAmp module (0x04D8:0xFF89, product "FusionAmp").
struct Gen1Descriptor {
  std::string path;
  std::string serial;
  std::string product;
  std::string manufacturer;

  // The same texts, model Zev3_213, mode Application.
  DeviceDescriptor to_descriptor() const;
  friend bool operator==(const Gen1Descriptor&, const Gen1Descriptor&) = default;
};

// One line of the USB inventory; equal when all nine fields are.
struct UsbSeen {
  std::string product;
  std::string manufacturer;
  std::string serial;
  std::int32_t interface_number = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::uint16_t release = 0;
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;

  // "{:04X}:{:04X} product {:?} manufacturer {:?} serial {:?} release {:04X} usage
  // {:04X}/{:04X} interface {}".
  std::string display() const;
  friend bool operator==(const UsbSeen&, const UsbSeen&) = default;
};

// The ZEV3 modules of a device list: vendor 0x345E, product 1000 (Zev3_213) or 3200 (Zev3_224),
// usage page 0xFF00 or 0; one entry per path (the first interface); mode by classify_mode;
// sorted by serial, then path (bytewise, stable). Odd devices are skipped, never an error.
std::vector<DeviceDescriptor> enumerate_from(std::span<const HidDeviceInfo> devices);
// The first-generation modules of a device list: 0x04D8:0xFF89 with product exactly
// "FusionAmp", not in bootloader mode, usage page 0xFF00 or 0, one per path, sorted as above.
std::vector<Gen1Descriptor> enumerate_gen1_from(std::span<const HidDeviceInfo> devices);
// The inventory of a device list: every interface of vendor 0x345E or 0x04D8, sorted by
// vendor, product, serial, interface number, with runs of equal entries reduced to one.
std::vector<UsbSeen> usb_inventory_from(std::span<const HidDeviceInfo> devices);

// The same over hidapi's list. Error: Transport when the hidapi context cannot be created.
error::Result<std::vector<DeviceDescriptor>> enumerate();
error::Result<std::vector<Gen1Descriptor>> enumerate_gen1();
error::Result<std::vector<UsbSeen>> usb_inventory();

// ---- one open device ------------------------------------------------------------------------

// An open HID device (the seam of the transport). Owned by one HidTransport; closed when
// destroyed.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // hid_read_timeout into `buffer` with `timeout_ms` (0 returns at once; -1 is not used).
  // Returns the byte count, 0 when nothing arrived in time; Error: Transport with hidapi's text.
  virtual error::Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout_ms) = 0;
  // hid_write of the whole buffer (report id first). Returns the count hidapi reports written;
  // Error: Transport with hidapi's text.
  virtual error::Result<std::size_t> write(std::span<const std::uint8_t> buffer) = 0;
};

// The read time-out in whole milliseconds: the duration's whole microseconds divided by 1000,
// rounded up, capped at 2 147 483 647; zero (or negative) gives 0. 1.5 ms gives 2 ms.
int timeout_ms(std::chrono::nanoseconds timeout);

// One report from a device. Ok(nothing) when no bytes came in time ("no data yet") and when a
// short report came (fewer than 64 bytes; logged as a warning and dropped, the caller goes on
// waiting). Error: Transport from the device.
error::Result<std::optional<packet::Report>> read_report(HidDevice& device, std::chrono::nanoseconds timeout);

// Error::Transport carrying a hidapi error's text (hid_error(device), or the global error for
// a null device); "unknown hidapi error" when hidapi gives none.
error::Error hid_err(hid_device_* device);

// An open amplifier: a copy of its descriptor and the device it owns. Satisfies `Transport`.
class HidTransport {
 public:
  HidTransport(DeviceDescriptor descriptor, std::unique_ptr<HidDevice> device)
      : descriptor_(std::move(descriptor)), device_(std::move(device)) {}

  const DeviceDescriptor& descriptor() const { return descriptor_; }

  // Sends 65 bytes: report id 0, then the 64 request bytes. Error: Transport from hidapi, or
  // Transport "short HID write ({} bytes)" when fewer than 64 bytes were written.
  error::Result<void> write(const packet::Request& request);
  // `read_report` on the device: Ok(nothing) is "no report in time".
  error::Result<std::optional<packet::Report>> read(std::chrono::nanoseconds timeout);

 private:
  DeviceDescriptor descriptor_;
  std::unique_ptr<HidDevice> device_;
};

static_assert(Transport<HidTransport>);

// Opens a listed amplifier in blocking mode. Refuses a Bootloader descriptor with
// Error::Bootloader before touching the bus, a path containing a NUL byte with InvalidArgument
// "device path contains a NUL byte"; hidapi failures (context, open, blocking mode) are
// Transport with hidapi's text (a device opened before the failure is closed again).
error::Result<HidTransport> open(const DeviceDescriptor& descriptor);

}  // namespace ampwire::transport::hid
