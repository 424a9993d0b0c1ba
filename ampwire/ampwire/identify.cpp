/*
 * Decodes a device information report into a DeviceInfo and checks its device type against the
 * platform found on USB. parse reads the fields common to both platforms first, then follows one
 * of two layouts, because bytes 9 to 14 mean different things on each. check_family works on the
 * decoded value.
 */
#include "ampwire/identify.hpp"

#include <algorithm>
#include <span>

#include "base/bytes.hpp"

namespace ampwire::packet {

using error::Error;
using error::fail;
using error::Result;
using model::Model;

Result<DeviceInfo> DeviceInfo::parse(bool is_224, const Report& report) {
  if (auto ok = expect_code(report, 0x06); !ok) return fail(std::move(ok.error()));
  const auto& b = report.bytes;
  if (b[1] == 99 || b[2] == 99) return fail(Error::Bootloader{});
  const std::span<const std::uint8_t> s(b);
  auto u16 = [&](std::size_t at) { return *base::le::read<std::uint16_t>(s, at); };

  DeviceInfo d;
  d.device_type = model::DeviceType{b[1]};
  d.protocol = model::ProtocolVersion{b[2], b[3]};
  d.bundle = model::FirmwareVersion{u16(15), u16(17)};
  d.hardware_flags = b[4];
  d.channels = b[5];
  d.fir_max_taps_global = u16(50);
  // Keeps the lists usable for an odd byte 5: 0 gives one entry and 9 gives four, while channels
  // keeps the raw value.
  const std::size_t n = std::clamp<std::size_t>(b[5], 1, 4);

  if (is_224) {
    d.biquads.assign(n, b[6]);
    d.max_channel_delay_ms.assign(n, b[7]);
    d.max_global_delay_ms = b[8];
    d.presets = b[9];
    for (std::size_t i = 10; i <= 13; ++i) d.amps.push_back(model::AmpType::from_byte(b[i]));
    d.fir_capable = true;
    d.module_type = static_cast<std::uint8_t>(b[14] & 0x1F);
    d.fan = (b[14] & 0x20) != 0;
    d.fir_max_taps_channel.assign(n, u16(52));
    return d;
  }

  // From protocol 5.6 on, one byte serves all channels and byte 8 is the global delay; up to 5.5,
  // bytes 6 to 8 are three separate biquad counts.
  if (d.protocol_newer_than(5, 5)) {
    d.biquads.assign(n, b[6]);
    d.max_channel_delay_ms.assign(n, b[7]);
    d.max_global_delay_ms = b[8];
  } else {
    d.biquads = {b[6], b[7], b[8]};
    d.max_channel_delay_ms = {b[9], b[10], b[11]};
    d.max_global_delay_ms = 0;
  }
  d.presets = b[12];
  d.amps = {model::AmpType::from_byte(b[13])};
  d.third_channel = (b[14] & 0x01) != 0;
  d.fir_capable = (b[14] & 0x80) != 0;
  d.fir_max_taps_channel = {u16(52), u16(54), u16(56)};
  return d;
}

Result<void> DeviceInfo::check_family(Model usb) const {
  // Tested first so that a bootloader is reported as such and not as a model mismatch.
  if (device_type.is_bootloader()) return fail(Error::Bootloader{});
  const auto family = device_type.family();
  if (!family || *family != usb) return fail(Error::ModelMismatch{usb, device_type.value});
  return {};
}

}  // namespace ampwire::packet
