/*
 * Lists HID interfaces through hidapi, narrows the list to the amplifiers it knows, and exchanges
 * 64-byte reports with one opened device. Each public listing takes a snapshot with list_devices
 * and hands it to its _from function, which touches no hardware. A DeviceDescriptor then goes to
 * open, whose HidTransport owns the hidapi handle through a HidapiDevice. The state shared here is
 * one mutex, held by list_devices and open while they initialise hidapi and enumerate or open;
 * reads and writes on an open device do not take it.
 */
#include "ampwire/transport/hid.hpp"

#include <hidapi.h>

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "ampwire/log.hpp"
#include "base/numbers.hpp"
#include "base/utf8.hpp"

namespace ampwire::transport::hid {

using error::Error;
using error::fail;
using error::Result;

namespace {

// hidapi's initialisation and enumeration share global state: one call at a time.
std::mutex& hidapi_mutex() {
  // A function-local static is built on first use, and C++ makes that thread-safe, so the first
  // two callers may race here.
  static std::mutex m;
  return m;
}

// A hidapi wide string as UTF-8; nothing when absent or not a valid Unicode text.
std::optional<std::string> wide_text(const wchar_t* s) {
  if (s == nullptr) return std::nullopt;
  std::string out;
  for (; *s; ++s) {
    const auto c = static_cast<char32_t>(*s);
    // One bad unit discards the whole text, so a serial number is either complete or absent, never
    // cut short. Where wchar_t is signed, a negative unit becomes a huge char32_t and fails the
    // first test.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    base::append_utf8(out, c);
  }
  return out;
}

}  // namespace

Error hid_err(hid_device_* device) {
  const wchar_t* text = hid_error(device);
  // hidapi owns the returned text and may replace it on a later call, so it is copied into a
  // string here.
  auto converted = wide_text(text);
  if (!converted || converted->empty()) return Error::transport("unknown hidapi error");
  return Error::transport(*converted);
}

// ---- the device list ------------------------------------------------------------------------

Result<std::vector<HidDeviceInfo>> list_devices() {
  // Held until return, so the context-wide error text that hid_err(nullptr) reads cannot be
  // replaced by another listing or open in between.
  std::lock_guard lock(hidapi_mutex());
  if (hid_init() != 0) return fail(hid_err(nullptr));
  std::vector<HidDeviceInfo> out;
  // Zero for vendor and product are hidapi's wildcards. A null result skips the loop, and the
  // caller gets an empty list.
  hid_device_info* all = hid_enumerate(0, 0);
  for (const hid_device_info* d = all; d != nullptr; d = d->next) {
    HidDeviceInfo info;
    // A string_view must not be built from a null pointer, so a missing path becomes an empty
    // string.
    info.path = base::lossy_utf8(d->path ? std::string_view(d->path) : std::string_view());
    info.vendor_id = d->vendor_id;
    info.product_id = d->product_id;
    info.serial = wide_text(d->serial_number);
    info.product = wide_text(d->product_string);
    info.manufacturer = wide_text(d->manufacturer_string);
    info.release = d->release_number;
    info.usage_page = d->usage_page;
    info.usage = d->usage;
    info.interface_number = d->interface_number;
    out.push_back(std::move(info));
  }
  // The loop copied or converted each field it keeps, so nothing in `out` points into the list
  // freed here.
  hid_free_enumeration(all);
  return out;
}

// ---- listings -------------------------------------------------------------------------------

DeviceDescriptor Gen1Descriptor::to_descriptor() const {
  // Application is fixed rather than classified: enumerate_gen1_from has already dropped modules
  // in bootloader mode. With this mode, open does not refuse the descriptor.
  return DeviceDescriptor{path, model::Model::Zev3_213, serial, product, manufacturer, DeviceMode::Application};
}

std::string UsbSeen::display() const {
  return fmt::format("{:04X}:{:04X} product {} manufacturer {} serial {} release {:04X} usage {:04X}/{:04X} interface {}",
                     vendor_id, product_id, base::debug(product), base::debug(manufacturer), base::debug(serial),
                     release, usage_page, usage, interface_number);
}

namespace {

// Some hidapi backends cannot supply the usage page and leave it at 0. Accepting 0xFF00 alone
// would hide modules there.
bool vendor_usage_page(const HidDeviceInfo& d) { return d.usage_page == 0xFF00 || d.usage_page == 0; }

// Needs `serial` and `path` strings in T. The order is textual, not numeric: serials A2, A10 and
// A1 come out as A1, A10, A2.
template <class T>
void sort_by_serial_then_path(std::vector<T>& list) {
  // std::string compares bytewise (as unsigned char via char_traits), a prefix first.
  std::stable_sort(list.begin(), list.end(), [](const T& a, const T& b) {
    if (a.serial != b.serial) return a.serial < b.serial;
    return a.path < b.path;
  });
}

}  // namespace

std::vector<DeviceDescriptor> enumerate_from(std::span<const HidDeviceInfo> devices) {
  std::vector<DeviceDescriptor> out;
  for (const auto& d : devices) {
    if (d.vendor_id != HYPEX_VENDOR_ID) continue;
    std::optional<model::Model> m;
    if (d.product_id == model::usb_product_id(model::Model::Zev3_213)) m = model::Model::Zev3_213;
    if (d.product_id == model::usb_product_id(model::Model::Zev3_224)) m = model::Model::Zev3_224;
    if (!m || !vendor_usage_page(d)) continue;
    // Compares only with entries already accepted, so an interface rejected for its usage page
    // does not claim the path. If one path is listed with page 0x0001 and then 0xFF00, the second
    // is kept.
    if (std::any_of(out.begin(), out.end(), [&](const DeviceDescriptor& x) { return x.path == d.path; })) continue;
    DeviceDescriptor desc{d.path, *m, d.serial.value_or(""), d.product.value_or(""), d.manufacturer.value_or(""),
                          DeviceMode::Application};
    // The mode set above is only a placeholder until the texts are in place. Modules in bootloader
    // mode stay in this listing, unlike in enumerate_gen1_from, and open refuses them.
    desc.mode = DeviceDescriptor::classify_mode(desc.serial, desc.product);
    out.push_back(std::move(desc));
  }
  sort_by_serial_then_path(out);
  return out;
}

std::vector<Gen1Descriptor> enumerate_gen1_from(std::span<const HidDeviceInfo> devices) {
  std::vector<Gen1Descriptor> out;
  for (const auto& d : devices) {
    if (d.vendor_id != GEN1_VENDOR_ID || d.product_id != GEN1_PRODUCT_ID) continue;
    // An absent product compares unequal to an engaged optional, so past this line `*d.product`
    // has a value.
    if (d.product != std::optional<std::string>("FusionAmp")) continue;
    const std::string serial = d.serial.value_or("");
    // to_descriptor labels each entry Application, so a module in bootloader mode has to be
    // dropped here.
    if (DeviceDescriptor::classify_mode(serial, "FusionAmp") == DeviceMode::Bootloader) continue;
    if (!vendor_usage_page(d)) continue;
    if (std::any_of(out.begin(), out.end(), [&](const Gen1Descriptor& x) { return x.path == d.path; })) continue;
    out.push_back(Gen1Descriptor{d.path, serial, *d.product, d.manufacturer.value_or("")});
  }
  sort_by_serial_then_path(out);
  return out;
}

std::vector<UsbSeen> usb_inventory_from(std::span<const HidDeviceInfo> devices) {
  std::vector<UsbSeen> out;
  for (const auto& d : devices) {
    // Filters by vendor alone, so interfaces that the other listings skip for their product or
    // usage page still show up here. Absent texts become empty strings and can no longer be told
    // from empty ones.
    if (d.vendor_id != HYPEX_VENDOR_ID && d.vendor_id != GEN1_VENDOR_ID) continue;
    out.push_back(UsbSeen{d.product.value_or(""), d.manufacturer.value_or(""), d.serial.value_or(""),
                          d.interface_number, d.vendor_id, d.product_id, d.release, d.usage_page, d.usage});
  }
  std::stable_sort(out.begin(), out.end(), [](const UsbSeen& a, const UsbSeen& b) {
    if (a.vendor_id != b.vendor_id) return a.vendor_id < b.vendor_id;
    if (a.product_id != b.product_id) return a.product_id < b.product_id;
    if (a.serial != b.serial) return a.serial < b.serial;
    return a.interface_number < b.interface_number;
  });
  // std::unique removes only neighbours, and the sort key leaves out the usage fields. Three
  // entries that differ only in usage, in the order 1, 2, 1, therefore all stay, while 1, 1, 2
  // shrinks to two.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// The hidapi lock is released once list_devices returns; filtering and sorting work on the private
// copy. An error is passed on unchanged.
Result<std::vector<DeviceDescriptor>> enumerate() {
  auto devices = list_devices();
  if (!devices) return fail(std::move(devices.error()));
  return enumerate_from(*devices);
}

Result<std::vector<Gen1Descriptor>> enumerate_gen1() {
  auto devices = list_devices();
  if (!devices) return fail(std::move(devices.error()));
  return enumerate_gen1_from(*devices);
}

Result<std::vector<UsbSeen>> usb_inventory() {
  auto devices = list_devices();
  if (!devices) return fail(std::move(devices.error()));
  return usb_inventory_from(*devices);
}

// ---- one open device ------------------------------------------------------------------------

int timeout_ms(std::chrono::nanoseconds timeout) {
  // Anything below a microsecond is cut to zero: 999 ns polls without waiting, while 1 µs waits a
  // full millisecond.
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  // A negative value must not reach hidapi, which takes -1 as "wait for ever".
  if (us <= 0) return 0;
  const auto ms = us / 1000 + (us % 1000 != 0 ? 1 : 0);
  // Capped before the cast: 30 days are 2,592,000,000 ms, which does not fit an int and would come
  // out negative.
  return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

Result<std::optional<packet::Report>> read_report(HidDevice& device, std::chrono::nanoseconds timeout) {
  packet::Bytes buffer{};
  auto n = device.read(buffer, timeout_ms(timeout));
  if (!n) return fail(std::move(n.error()));
  if (*n == 0) return std::optional<packet::Report>();
  if (*n == packet::REPORT_LEN) return std::optional<packet::Report>(packet::Report{buffer});
  log::logger()->warn("ignoring a short HID report n={}", *n);
  // Looks the same as a time-out to the caller but can come early, so a caller must measure its
  // own deadline instead of counting empty results.
  return std::optional<packet::Report>();
}

Result<void> HidTransport::write(const packet::Request& request) {
  std::array<std::uint8_t, packet::REPORT_LEN + 1> out{};
  // hidapi expects the report id in the first byte even from devices without numbered reports. The
  // array starts zeroed, so shifting the request by one leaves id 0 in front.
  std::copy(request.bytes.begin(), request.bytes.end(), out.begin() + 1);
  auto n = device_->write(out);
  if (!n) return fail(std::move(n.error()));
  // The limit is 64, not 65, so a count that leaves out the id byte still passes; 63 fails.
  if (*n < packet::REPORT_LEN) return fail(Error::transport(fmt::format("short HID write ({} bytes)", *n)));
  return {};
}

Result<std::optional<packet::Report>> HidTransport::read(std::chrono::nanoseconds timeout) {
  return read_report(*device_, timeout);
}

namespace {

// A hidapi device: closed when dropped.
class HidapiDevice final : public HidDevice {
 public:
  // Takes over the handle, which must be open: the destructor closes it without a check, and open
  // rules out null first.
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }
  // A copy would close the same handle a second time.
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  Result<std::size_t> read(std::span<std::uint8_t> buffer, int timeout) override {
    const int n = hid_read_timeout(device_, buffer.data(), buffer.size(), timeout);
    // Zero is not an error here: it means the time-out passed, and read_report turns it into "no
    // report".
    if (n < 0) return fail(hid_err(device_));
    return static_cast<std::size_t>(n);
  }
  Result<std::size_t> write(std::span<const std::uint8_t> buffer) override {
    const int n = hid_write(device_, buffer.data(), buffer.size());
    if (n < 0) return fail(hid_err(device_));
    return static_cast<std::size_t>(n);
  }

 private:
  hid_device* device_;
};

}  // namespace

Result<HidTransport> open(const DeviceDescriptor& descriptor) {
  if (descriptor.mode == DeviceMode::Bootloader) return fail(Error::Bootloader{});
  std::lock_guard lock(hidapi_mutex());
  if (hid_init() != 0) return fail(hid_err(nullptr));
  // c_str() ends at the first NUL for hidapi, so such a path would open a shorter, different one.
  if (descriptor.path.find('\0') != std::string::npos) {
    return fail(Error::invalid_argument("device path contains a NUL byte"));
  }
  hid_device* device = hid_open_path(descriptor.path.c_str());
  // There is no handle to ask yet, so the text comes from hidapi's global error.
  if (device == nullptr) return fail(hid_err(nullptr));
  auto owned = std::make_unique<HidapiDevice>(device);
  // The error is built before `owned` is destroyed, so hid_err still has an open handle to query.
  if (hid_set_nonblocking(device, 0) != 0) return fail(hid_err(device));  // `owned` closes it
  return HidTransport(descriptor, std::move(owned));
}

}  // namespace ampwire::transport::hid
