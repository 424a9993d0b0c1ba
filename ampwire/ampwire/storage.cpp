/*
 * Turns a preset, and where needed a channel or slot, into a flash or EEPROM address. Each
 * function validates its arguments before any arithmetic and touches no memory itself. Presets
 * count from 1, so most base constants sit one stride below the first real block.
 */
#include "ampwire/storage.hpp"

#include "ampwire/packet.hpp"

namespace ampwire::storage {

using error::Error;
using error::fail;
using error::Result;

Result<std::uint32_t> preset_sector(std::uint8_t preset) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  return PRESET_SECTOR_BASE + 0x1000u * *p;
}

Result<std::uint32_t> input_eq_block(std::uint8_t preset) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  // OR equals addition here: presets 1 to 3 fill only bits 12 and 13, which are clear in the base.
  return INPUT_EQ_BASE | (static_cast<std::uint32_t>(*p) << 12);
}

Result<std::uint16_t> delay_block_addr(std::uint8_t preset) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  // Shares its base with the CRC area, yet the two stay apart: preset 3's block ends at 0x3FB and
  // preset 1's CRC slots start at 0x400.
  return static_cast<std::uint16_t>(DELAY_BLOCK_BASE + 16u * *p);
}

Result<std::uint32_t> fir_area(model::Model model, std::uint8_t preset) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  // On the ZEV3-213, preset 3's area runs from 0x1C000 up to 0x22000, exactly where
  // preset_sector(1) begins.
  return model == model::Model::Zev3_213 ? 0xA000u + 0x6000u * *p : 0xC000u + 0x4000u * *p;
}

Result<std::uint32_t> fir_channel_area(model::Model model, std::uint8_t preset, std::uint8_t channel) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  const bool is213 = model == model::Model::Zev3_213;
  if (channel < 1 || channel > (is213 ? 3 : 4)) return fail(Error::out_of_range("FIR channel", channel));
  // Channel areas subdivide the range fir_area returns, so global and channel data overlay each
  // other. ZEV3-213, preset 2, channel 1: 0x8000 + 0x2000 * 7 = 0x16000, the same as fir_area.
  return is213 ? 0x8000u + 0x2000u * (3u * *p + channel) : 0xB000u + 0x4000u * *p + 0x1000u * channel;
}

Result<std::uint16_t> fir_name_addr(std::uint8_t preset, std::uint8_t slot) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  // Four 32-byte slots fill the 128-byte stride; a fifth would land on the next preset's global
  // name.
  if (slot > 3) return fail(Error::out_of_range("FIR name slot", slot));
  return static_cast<std::uint16_t>(FIR_NAMES_BASE + 128u * *p + FIR_NAME_LEN * slot);
}

std::string CrcSlot::debug() const {
  switch (kind) {
    case Kind::IirGlobal: return "IirGlobal";
    case Kind::IirChannel: return fmt::format("IirChannel({})", channel);
    case Kind::FirGlobal: return "FirGlobal";
    case Kind::FirChannel: return fmt::format("FirChannel({})", channel);
    case Kind::InputEq: return "InputEq";
  }
  return "CrcSlot";
}

Result<std::uint16_t> crc_slot_addr(std::uint8_t preset, CrcSlot slot) {
  auto p = packet::check_preset(preset);
  if (!p) return fail(std::move(p.error()));
  unsigned offset = 0;
  switch (slot.kind) {
    case CrcSlot::Kind::IirGlobal: offset = 0; break;
    case CrcSlot::Kind::IirChannel:
    case CrcSlot::Kind::FirChannel:
      if (slot.channel < 1 || slot.channel > 4) return fail(Error::out_of_range("CRC slot channel", slot.channel));
      // FIR channel 4 ends up at 48, directly below the input-EQ slot at 52. Preset 2, FIR channel
      // 3: 0x3C0 + 128 + 44 = 0x46C.
      offset = (slot.kind == CrcSlot::Kind::FirChannel ? 32u : 0u) + 4u * slot.channel;
      break;
    case CrcSlot::Kind::FirGlobal: offset = 32; break;
    case CrcSlot::Kind::InputEq: offset = 52; break;
  }
  return static_cast<std::uint16_t>(CRC_AREA_BASE + CRC_AREA_LEN * *p + offset);
}

}  // namespace ampwire::storage

namespace ampwire::gen1 {

// Reports a bad preset as InvalidArgument, unlike the ZEV3 address functions, whose error comes
// from check_preset.
error::Result<std::uint16_t> eq_block_addr(std::uint8_t preset) {
  if (preset < 1 || preset > 3) {
    return error::fail(error::Error::invalid_argument(fmt::format("preset {}: 1..={}", preset, 3)));
  }
  return static_cast<std::uint16_t>(0xA00u + 0x100u * preset);
}

}  // namespace ampwire::gen1
