// The emulated amplifier's two non-volatile memories: a byte-writable EEPROM (settings, identity,
// protection, delay blocks, CRC slots, version record) and a serial NOR flash (preset sectors,
// input-equaliser blocks, FIR images). Plain byte arrays owned by the emulator; what lives where is
// the protocol library's memory map. No operation fails: addresses wrap as the parts do.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ampwire::emulator::memory {

// Emulator time: a duration since the emulator was built.
using Time = std::chrono::nanoseconds;

inline constexpr std::size_t EEPROM_SMALL = 4096;
inline constexpr std::size_t EEPROM_WIDE = 65536;
inline constexpr std::size_t FLASH_SIZE = 262144;
inline constexpr std::size_t FLASH_PAGE = 256;
inline constexpr std::size_t FLASH_SECTOR = 4096;
inline constexpr std::size_t RECORD_LEN = 304;

class Eeprom {
 public:
  // A new part, every byte erased (0xFF): 4 KiB, or 64 KiB when `wide`.
  explicit Eeprom(bool wide = false);

  std::vector<std::uint8_t> data;
  bool wide = false;

  std::uint16_t mask() const { return wide ? 0xFFFF : 0x0FFF; }
  std::size_t page_size() const { return wide ? 128 : 32; }

  // Byte i of the result is the byte at (start + i) AND mask.
  std::vector<std::uint8_t> read(std::uint16_t start, std::size_t length) const;
  // Sequential write that wraps at the end of the part (not at page ends).
  void write(std::uint16_t start, std::span<const std::uint8_t> bytes);
  // Page write: the address wraps inside the page of `start`; with more than a page of bytes
  // the later ones win.
  void page_write(std::uint16_t start, std::span<const std::uint8_t> bytes);
  void set(std::uint16_t address, std::uint8_t value);
  std::uint8_t get(std::uint16_t address) const { return data[address & mask()]; }
  void set_u16(std::uint16_t address, std::uint16_t value);
  std::uint16_t u16(std::uint16_t address) const;
  // An n-byte text field: at most n - 1 bytes of the text, then zeros (n = 0 writes nothing).
  void put_str(std::uint16_t address, std::string_view text, std::size_t n);
};

class Flash {
 public:
  Flash();

  std::vector<std::uint8_t> data;
  // Emulator time before which a program or erase keeps the part busy.
  Time busy_until{0};

  bool busy(Time now) const { return now < busy_until; }
  // While busy: `length` bytes of 0xFF. Otherwise the bytes at (address + i) mod 256 KiB.
  std::vector<std::uint8_t> read(std::uint32_t address, std::size_t length, Time now) const;
  // Programs one page (the address wraps inside its 256-byte page; of more than 256 bytes only
  // the last 256 count; each byte is ANDed in). False, changing nothing, while busy.
  bool page_program(std::uint32_t address, std::span<const std::uint8_t> bytes, Time now, Time busy_time);
  // Erases the 4 KiB sector holding the address (nothing at or beyond 256 KiB, still a success).
  // False, changing nothing, while busy.
  bool sector_erase(std::uint32_t address, Time now, Time busy_time);
};

// The pass-through channel record: every biquad b0 = 1.0 (8.24), everything else 0.
std::array<std::uint8_t, RECORD_LEN> unity_record();

}  // namespace ampwire::emulator::memory
