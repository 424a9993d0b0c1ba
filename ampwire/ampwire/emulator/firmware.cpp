/*
 * Builds the state a new emulated amplifier starts from: per-channel DSP state, EEPROM image and
 * flash contents. The EEPROM gets its version record, identity and unit-specific bytes first, then
 * the model's default settings, and last the equaliser blocks of the first-generation protocol.
 * Flash is filled in place, with preset records laid over a background pattern when the
 * configuration asks for them. The two models place different data at the same addresses, so most
 * steps branch on the model.
 */
#include "ampwire/emulator/firmware.hpp"

#include <exception>

#include "ampwire/eq.hpp"
#include "ampwire/log.hpp"
#include "ampwire/storage.hpp"

namespace ampwire::emulator::firmware {

DspState DspState::new_for(model::Model model) {
  // The three vectors share this length, so one channel index is valid in each of them.
  const std::size_t n = model == model::Model::Zev3_224 ? 4 : 3;
  DspState s;
  s.channels.resize(n);
  s.channel_firs.resize(n);
  s.channel_mutes.assign(n, 0);
  return s;
}

namespace {

void fill(memory::Eeprom& e, std::uint16_t from, std::uint16_t to, std::uint8_t value) {
  // The end address is included. The 32-bit counter lets a fill up to 0xFFFF end, where a 16-bit
  // one would wrap to 0.
  for (std::uint32_t a = from; a <= to; ++a) e.set(static_cast<std::uint16_t>(a), value);
}

void put_bytes(memory::Eeprom& e, std::uint16_t at, std::initializer_list<std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) e.set(at++, b);
}

void put_u32s(memory::Eeprom& e, std::uint16_t at, std::uint32_t value, int count) {
  // Low byte first: 0x000CCCCD is stored as CD CC 0C 00.
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 4; ++k) e.set(static_cast<std::uint16_t>(at + 4 * i + k), static_cast<std::uint8_t>(value >> (8 * k)));
}

// The identification byte of a ZEV3-213 at 0x1D, from the high module-code bit, the level-offset
// mode and the alternative default input.
std::uint8_t input_mode_213(bool high, bool level_offset, bool alt_input) {
  // Level offset wins over the alternative input. With neither set the result is 0x10 and the high
  // bit is not recorded here; factory_eeprom also keeps it in bit 6 of 0x1B.
  if (level_offset) return high ? 0x15 : 0x11;
  if (alt_input) return high ? 0x16 : 0x12;
  return 0x10;
}

}  // namespace

void write_factory_settings(memory::Eeprom& e, model::Model model) {
  // Low byte first, in hundredths of a dB: 0xDA80 is -9600 as a signed 16-bit value.
  put_bytes(e, 0x00, {0x80, 0xDA});  // master volume -96.00 dB
  e.set(0x02, 15);
  e.set(0x03, 1);
  e.set(0x04, 0);
  put_bytes(e, 0x05, {0x19, 0x00});
  e.set(0x09, 0);
  fill(e, 0x0A, 0x0F, 0);
  put_bytes(e, 0x10, {1, 1, 1});
  put_bytes(e, 0x13, {0x60, 0xF0});  // start-up volume -40.00 dB
  e.set(0xBC, 0);
  e.set(0xF8, 0);
  e.set(0xF9, 16);
  if (model == model::Model::Zev3_213) {
    e.set(0x08, 2);
    // Three words take 12 bytes, so the tables at 0x90, 0x9C and 0xA8 meet without gaps and end
    // just before 0xB4.
    put_u32s(e, 0x90, 0x000CCCCD, 3);
    put_u32s(e, 0x9C, 0x00FFFA1A, 3);
    put_u32s(e, 0xA8, 0x00FFF972, 3);
    put_bytes(e, 0xB4, {40, 40, 40, 20, 20, 20});
    fill(e, 0xCC, 0xF3, 0);
    // The rest is the other model's layout and would overwrite the tables just written from 0x90
    // on.
    return;
  }
  fill(e, 0x88, 0x8D, 0);
  put_bytes(e, 0x90, {0, 1, 0, 1, 0, 1, 0, 1, 12, 12, 12, 12, 50, 0, 50, 0, 50, 0, 50, 0});
  put_bytes(e, 0xB0, {40, 40, 40, 40, 20, 20, 20, 20});
  e.set(0xBE, 1);
  put_bytes(e, 0xD0, {0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x00, 0x01, 0x00,
                      0x01, 0x80, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01});
}

memory::Eeprom factory_eeprom(const config::EmulatorConfig& c) {
  memory::Eeprom e(c.wide_eeprom != 0);
  const bool is224 = c.is_224();

  // The version record the bootloader keeps: FA32 5.82, or ZEV3 1.21, and a build stamp.
  constexpr std::uint16_t v = storage::BOOTLOADER_DATA_FIRST;
  if (is224) {
    put_bytes(e, v, {0x44, 0x53, 0x50, 0x33});
  } else {
    put_bytes(e, v, {0x46, 0x41, 0x33, 0x32});
  }
  fill(e, v + 4, v + 15, 0);
  e.set_u16(v + 16, is224 ? 1 : 5);
  e.set_u16(v + 18, is224 ? 21 : 82);
  if (is224) {
    put_bytes(e, v + 20, {0x5E, 0x8C, 0xF8, 0xD7, 0xF1, 0x6B, 0xE6, 0x40});
  } else {
    put_bytes(e, v + 20, {0x05, 0x68, 0x0C, 0xE1, 0x10, 0x5A, 0xE6, 0x40});
  }

  e.put_str(storage::SERIAL_ADDR, c.identity.serial, storage::IDENTITY_STRING_LEN);
  e.put_str(storage::HYPEX_NAME_ADDR, c.identity.hypex_name, storage::IDENTITY_STRING_LEN);
  e.put_str(storage::OEM_NAME_ADDR, c.identity.oem_name, storage::IDENTITY_STRING_LEN);

  fill(e, 0x15, 0x17, 0);
  if (is224) {
    // Low five bits of the module code, with the high bit at 0x20: code 3 with the high bit set
    // gives 0x23.
    e.set(0x1C, static_cast<std::uint8_t>((c.module_code_high ? 0x20 : 0) | (c.module_code & 0x1F)));
    e.set(0x1D, c.default_input_alt ? 0x22 : 0x20);
  } else {
    // Kind in bits 0 to 4, analog board in bit 5, high code bit in bit 6: kind 2 with both flags
    // gives 0x62.
    e.set(0x1B, static_cast<std::uint8_t>((c.module_kind & 0x1F) | (c.analog_board ? 0x20 : 0) |
                                          (c.module_code_high ? 0x40 : 0)));
    e.set(0x1C, c.module_code & 0x1F);
    e.set(0x1D, input_mode_213(c.module_code_high, c.level_offset_mode, c.default_input_alt));
  }
  fill(e, 0x1E, 0x87, 0);
  if (is224) {
    // 0xAC to 0xAF lie between the ranges write_factory_settings fills for this model, so the
    // later call leaves them intact.
    for (std::size_t i = 0; i < 4; ++i) e.set(static_cast<std::uint16_t>(0xAC + i), c.hw_config_init[i]);
  }
  e.set(0xBD, 0xF6);
  if (!is224) e.set(0xBE, 1);
  fill(e, 0xC0, 0xC9, 0);
  e.set(0xFA, 0);
  e.set(storage::BOOT_MARKER, 1);

  write_factory_settings(e, c.platform());

  if (c.first_gen_protocol) {
    put_bytes(e, 0x190, {0x01, 0x00, 0x33, 0x00});
    // Encoded once and written to all three presets.
    const auto block = eq::InputEq::hfd_default().to_block();
    if (!block) {
      // The default equaliser is fixed data: failing to encode it is a bug, not a condition.
      log::logger()->critical("the HFD default EQ encodes");
      std::terminate();
    }
    for (std::uint8_t p = 1; p <= 3; ++p) e.write(*gen1::eq_block_addr(p), *block);
  }
  return e;
}

void factory_flash(const config::EmulatorConfig& c, memory::Flash& flash) {
  // Clearing the low bit keeps every pattern byte from being 0xFF. Address 0x3001 gives (0x30 ^
  // 0x1F) & 0xFE = 0x2E.
  for (std::uint32_t a = 0x3000; a <= 0xF31F; ++a)
    flash.data[a] = static_cast<std::uint8_t>(((a >> 8) ^ (31 * a)) & 0xFE);
  // Without factory presets the background pattern stays in the preset sectors it covers.
  if (!c.factory_presets) return;
  const auto unity = memory::unity_record();
  const bool is224 = c.is_224();
  for (std::uint8_t p = 1; p <= 3; ++p) {
    const std::uint32_t sector = *storage::preset_sector(p);
    if (is224) {
      for (std::size_t i = 0; i < 4; ++i) flash.data[sector + i] = 0;
      // Here the channel records start one 0x200 step into the sector, after the four zeroed
      // bytes; on the other model channel 0 sits at the sector start.
      for (std::uint32_t ch = 1; ch <= 4; ++ch) std::ranges::copy(unity, flash.data.begin() + sector + 0x200 * ch);
    } else {
      for (std::uint32_t ch = 0; ch < 3; ++ch) std::ranges::copy(unity, flash.data.begin() + sector + 0x200 * ch);
    }
    // Nine pass-through biquads; the band records and the CRC stay erased.
    const std::uint32_t eq = *storage::input_eq_block(p);
    for (std::size_t i = 0; i < 180; ++i) flash.data[eq + i] = 0;
    // Each biquad takes 20 bytes, 180 in all, and only its byte 11 is nonzero: block offsets 11,
    // 31 and so on to 171.
    for (std::size_t i = 0; i < 9; ++i) flash.data[eq + 20 * i + 8 + 3] = 0x01;
  }
}

}  // namespace ampwire::emulator::firmware
