/*
 * Decodes a 0x66 report into a hardware configuration. Fields at shared offsets are read first;
 * the caller's model, not the report, then selects the layout for amplifier types, flags and
 * limiter words, which are stored unscaled.
 */
#include "ampwire/limiter.hpp"

#include <span>

#include "base/bytes.hpp"

namespace ampwire::limiter {

error::Result<HwConfig> HwConfig::parse(model::Model model, const packet::Report& reply) {
  const auto& b = reply.bytes;
  if (b[0] != 0x66) {
    return error::fail(error::Error::protocol(fmt::format("report type 0x{:02X} is not a 0x66 block", b[0])));
  }
  const std::span<const std::uint8_t> s(b);
  // Both readers dereference the result at once, so every offset must lie inside the report.
  auto u16 = [&](std::size_t at) { return *base::le::read<std::uint16_t>(s, at); };
  auto i32 = [&](std::size_t at) { return *base::le::read<std::int32_t>(s, at); };

  HwConfig c;
  c.model = model;
  c.raw = reply;
  c.echo = b[1];
  // The mask drops the upper three bits; the other layout below takes its fan flag from bit 5 of
  // this byte.
  c.module_type = b[11] & 0x1F;
  c.device_type = b[12];
  c.temperature_setpoint = b[15];
  c.peak_setpoint = *base::le::read<std::int16_t>(s, 16);
  c.aux_word = u16(18);

  if (model == model::Model::Zev3_213) {
    c.amps = {model::AmpType::from_byte(b[10] & 0x1F)};
    c.third_channel = (b[13] & 0x01) != 0;
    c.fan = (b[14] & 0x01) != 0;
    c.stereo_dsp = (b[14] & 0x80) != 0;
    Limiter213Words w;
    // Three 4-byte words per table: thresholds fill bytes 20–31, attack 32–43, release 44–55.
    for (std::size_t i = 0; i < 3; ++i) {
      w.thresholds[i] = i32(20 + 4 * i);
      w.attack[i] = i32(32 + 4 * i);
      w.release[i] = i32(44 + 4 * i);
      w.impedance_x10[i] = b[56 + i];
      w.power_div5[i] = b[59 + i];
    }
    c.limiter = w;
  } else {
    for (std::size_t i = 7; i <= 10; ++i) c.amps.push_back(model::AmpType::from_byte(b[i]));
    c.fan = (b[11] & 0x20) != 0;
    Limiter224Words w;
    // Four channels with 16-bit thresholds in bytes 20–27; bytes 40–49 are not decoded.
    for (std::size_t i = 0; i < 4; ++i) {
      w.thresholds[i] = u16(20 + 2 * i);
      w.decay[i] = b[28 + i];
      w.rms_tc[i] = u16(32 + 2 * i);
      w.impedance_x10[i] = b[50 + i];
      w.power_div5[i] = b[54 + i];
    }
    c.limiter = w;
  }
  return c;
}

}  // namespace ampwire::limiter
