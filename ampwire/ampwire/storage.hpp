// Where a ZEV3 module keeps what survives a power cycle: the flash and EEPROM memory map, the
// CRC slots that guard stored records, and the counts a flash write reports. Pure values and
// address functions; the client's storage sessions (ampwire/client/storage.hpp) write and read
// through them, and the emulated amplifier lays out its memories by the same constants.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"

namespace ampwire::storage {

// Which memory a session, erase or read addresses; the value travels as byte 5 of the storage
// requests.
enum class Memory : std::uint8_t { Eeprom = 0, Flash = 1 };

// ---- sizes and limits -------------------------------------------------------------------------

inline constexpr std::uint32_t FLASH_SIZE = 0x40000;  // 24-bit addresses below this
inline constexpr std::uint32_t EEPROM_SIZE = 0x10000;  // 16-bit addresses
inline constexpr std::uint32_t FLASH_SECTOR = 0x1000;  // erase unit
inline constexpr std::uint32_t FLASH_PAGE = 256;       // program unit
inline constexpr std::uint32_t EEPROM_PAGE = 32;       // program unit
// Appends and reads carry at most this many bytes each.
inline constexpr std::uint32_t CHUNK = 32;
// The only flash range the host writes: the FIR areas, the IIR preset sectors and the input-EQ
// blocks. Everything below it is the firmware's own.
inline constexpr std::uint32_t HOST_AREA_START = 0x10000;
inline constexpr std::uint32_t HOST_AREA_END = 0x28000;  // exclusive

// The storage-read limit of a memory: its size.
constexpr std::uint32_t limit(Memory m) { return m == Memory::Flash ? FLASH_SIZE : EEPROM_SIZE; }

// ---- EEPROM map -------------------------------------------------------------------------------

inline constexpr std::uint16_t CONFIG_FIRST = 0x01B;  // amplifier configuration / device type
inline constexpr std::uint16_t CONFIG_LAST = 0x01D;
inline constexpr std::uint16_t BOOT_MARKER = 0x0FF;
inline constexpr std::uint16_t SERIAL_ADDR = 0x100;      // identity strings, 32 bytes each
inline constexpr std::uint16_t HYPEX_NAME_ADDR = 0x120;
inline constexpr std::uint16_t OEM_NAME_ADDR = 0x140;
inline constexpr std::uint16_t IDENTITY_STRING_LEN = 32;
inline constexpr std::uint16_t BOOTLOADER_DATA_FIRST = 0x680;  // owned by the bootloader
inline constexpr std::uint16_t BOOTLOADER_DATA_LAST = 0x69F;
// FIR name slots of preset p at FIR_NAMES_BASE + 128·p: slot 0 the global FIR, slot n (at
// +32·n) channel n.
inline constexpr std::uint16_t FIR_NAMES_BASE = 0x180;
inline constexpr std::uint16_t FIR_NAME_LEN = 32;
// Delay block of preset p at DELAY_BLOCK_BASE + 16·p (12 bytes used); CRC slots of preset p at
// CRC_AREA_BASE + 64·p.
inline constexpr std::uint16_t DELAY_BLOCK_BASE = 0x3C0;
inline constexpr std::uint16_t DELAY_BLOCK_LEN = 12;
inline constexpr std::uint16_t CRC_AREA_BASE = 0x3C0;
inline constexpr std::uint16_t CRC_AREA_LEN = 64;

// ---- flash map --------------------------------------------------------------------------------

inline constexpr std::uint32_t PRESET_SECTOR_BASE = 0x21000;  // + 0x1000·p
inline constexpr std::uint32_t INPUT_EQ_BASE = 0x24000;       // OR p << 12
inline constexpr std::uint32_t INPUT_EQ_BLOCK_LEN = 256;

// The flash address of preset p's IIR sector: 0x22000, 0x23000, 0x24000. OutOfRange "preset".
error::Result<std::uint32_t> preset_sector(std::uint8_t preset);
// The flash address of preset p's input-EQ block: 0x25000, 0x26000, 0x27000. OutOfRange "preset".
error::Result<std::uint32_t> input_eq_block(std::uint8_t preset);
// The EEPROM address of preset p's delay block: 0x3D0, 0x3E0, 0x3F0. OutOfRange "preset".
error::Result<std::uint16_t> delay_block_addr(std::uint8_t preset);
// The start of preset p's FIR area, where its global FIR blob starts: 24 KiB at 0x10000, 0x16000,
// 0x1C000 on a ZEV3-213; 16 KiB at 0x10000, 0x14000, 0x18000 on a ZEV3-224. OutOfRange "preset".
error::Result<std::uint32_t> fir_area(model::Model model, std::uint8_t preset);
// The FIR area of output channel n of preset p (channel 1 starts the preset's area): 8 KiB each
// on a ZEV3-213 (n 1..3), 4 KiB each on a ZEV3-224 (n 1..4). OutOfRange "preset", then
// OutOfRange "FIR channel".
error::Result<std::uint32_t> fir_channel_area(model::Model model, std::uint8_t preset, std::uint8_t channel);
// The EEPROM address of a FIR name slot: 0 the global FIR, n (1..3) channel n.
// OutOfRange "preset", then OutOfRange "FIR name slot".
error::Result<std::uint16_t> fir_name_addr(std::uint8_t preset, std::uint8_t slot);

// ---- CRC slots --------------------------------------------------------------------------------

// One 4-byte slot in a preset's CRC area. It holds the CRC-16 low byte, its high byte, 0x00 and
// the tag 0x63; byte 3 = 0xFF marks it invalid. Writers invalidate the slot before the guarded
// data changes and fill it after, so an interrupted write leaves data the amplifier ignores.
struct CrcSlot {
  enum class Kind : std::uint8_t { IirGlobal, IirChannel, FirGlobal, FirChannel, InputEq };
  Kind kind = Kind::InputEq;
  std::uint8_t channel = 0;  // 1..4 for IirChannel and FirChannel

  static constexpr CrcSlot iir_global() { return {Kind::IirGlobal, 0}; }
  static constexpr CrcSlot iir_channel(std::uint8_t n) { return {Kind::IirChannel, n}; }
  static constexpr CrcSlot fir_global() { return {Kind::FirGlobal, 0}; }
  static constexpr CrcSlot fir_channel(std::uint8_t n) { return {Kind::FirChannel, n}; }
  static constexpr CrcSlot input_eq() { return {Kind::InputEq, 0}; }

  // "IirGlobal", "IirChannel(2)", …
  std::string debug() const;
  friend constexpr bool operator==(const CrcSlot&, const CrcSlot&) = default;
};

inline constexpr std::uint8_t CRC_SLOT_TAG = 0x63;
inline constexpr std::uint8_t CRC_SLOT_INVALID = 0xFF;  // in byte 3

// The four bytes of a filled slot.
constexpr std::array<std::uint8_t, 4> crc_slot_bytes(std::uint16_t crc) {
  return {static_cast<std::uint8_t>(crc & 0xFF), static_cast<std::uint8_t>(crc >> 8), 0x00, CRC_SLOT_TAG};
}

// 0x3C0 + 64·p + the slot's offset (IirGlobal 0, IirChannel n 4·n, FirGlobal 32, FirChannel n
// 32 + 4·n, InputEq 52). OutOfRange "preset" outside 1..=3, OutOfRange "CRC slot channel" for a
// channel outside 1..=4 (channel 4 exists only on a ZEV3-224; the model is not checked here).
error::Result<std::uint16_t> crc_slot_addr(std::uint8_t preset, CrcSlot slot);

// ---- flash write report -----------------------------------------------------------------------

// What a flash write did.
struct FlashWriteReport {
  std::uint32_t pages_written = 0;  // programmed and verified, each page once whatever the retries
  std::uint32_t pages_skipped = 0;  // all 0xFF in the padded image: an erased page already is
  std::uint32_t sector_erases = 0;  // repeated erases included
  std::uint32_t page_rewrites = 0;  // programmed again without an erase after a failed read-back
  friend constexpr bool operator==(const FlashWriteReport&, const FlashWriteReport&) = default;
};

}  // namespace ampwire::storage

namespace ampwire::gen1 {

// First-generation firmware keeps preset p's input-EQ block in EEPROM at 0xA00 + 0x100·p
// (0xB00, 0xC00, 0xD00), without a CRC slot. InvalidArgument "preset {}: 1..={}" (preset, 3).
error::Result<std::uint16_t> eq_block_addr(std::uint8_t preset);

}  // namespace ampwire::gen1
