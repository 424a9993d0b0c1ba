/*
 * Holds both memories as byte arrays that start erased. EEPROM operations take effect at once,
 * while the flash also tracks time: a successful program or erase sets busy_until from the
 * caller's clock, and until then reads yield 0xFF and further programs or erases are refused.
 * Callers must therefore pass the current time and look at the returned bool.
 */
#include "ampwire/emulator/memory.hpp"

#include <algorithm>

namespace ampwire::emulator::memory {

namespace {

// The sum saturates: a busy period never wraps round to the past.
Time later_by(Time t, Time d) {
  // Compares with the headroom left instead of adding first, because overflow of the signed sum
  // would be undefined.
  if (d > Time::max() - t) return Time::max();
  return t + d;
}

}  // namespace

Eeprom::Eeprom(bool wide_part) : data(wide_part ? EEPROM_WIDE : EEPROM_SMALL, 0xFF), wide(wide_part) {}

std::vector<std::uint8_t> Eeprom::read(std::uint16_t start, std::size_t length) const {
  std::vector<std::uint8_t> out(length);
  for (std::size_t i = 0; i < length; ++i) out[i] = data[(start + i) & mask()];
  return out;
}

void Eeprom::write(std::uint16_t start, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) data[(start + i) & mask()] = bytes[i];
}

void Eeprom::page_write(std::uint16_t start, std::span<const std::uint8_t> bytes) {
  const std::size_t page = page_size();
  // The page size is a power of two, so the mask finds the page start. With 32-byte pages and
  // start 0x3E, the third byte goes to 0x20, not 0x40.
  const std::size_t base = start & ~(page - 1);
  for (std::size_t i = 0; i < bytes.size(); ++i) data[(base + ((start + i) % page)) & mask()] = bytes[i];
}

void Eeprom::set(std::uint16_t address, std::uint8_t value) { data[address & mask()] = value; }

void Eeprom::set_u16(std::uint16_t address, std::uint16_t value) {
  data[address & mask()] = static_cast<std::uint8_t>(value);
  data[(address + 1u) & mask()] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t Eeprom::u16(std::uint16_t address) const {
  return static_cast<std::uint16_t>(data[address & mask()] | (data[(address + 1u) & mask()] << 8));
}

void Eeprom::put_str(std::uint16_t address, std::string_view text, std::size_t n) {
  // Without this, n - 1 below would wrap to a huge length.
  if (n == 0) return;
  std::vector<std::uint8_t> field(n, 0);
  const std::size_t len = std::min(text.size(), n - 1);
  for (std::size_t i = 0; i < len; ++i) field[i] = static_cast<std::uint8_t>(text[i]);
  write(address, field);
}

Flash::Flash() : data(FLASH_SIZE, 0xFF) {}

std::vector<std::uint8_t> Flash::read(std::uint32_t address, std::size_t length, Time now) const {
  std::vector<std::uint8_t> out(length, 0xFF);
  if (busy(now)) return out;
  for (std::size_t i = 0; i < length; ++i) out[i] = data[(address + i) % FLASH_SIZE];
  return out;
}

bool Flash::page_program(std::uint32_t address, std::span<const std::uint8_t> bytes, Time now,
                         Time busy_time) {
  if (busy(now)) return false;
  if (bytes.size() > FLASH_PAGE) bytes = bytes.last(FLASH_PAGE);
  const std::size_t base = (address % FLASH_SIZE) & ~(FLASH_PAGE - 1);
  // ANDing can clear bits but not set them: 0xF0 programmed over 0x3C leaves 0x30. Getting ones
  // back takes a sector erase.
  for (std::size_t k = 0; k < bytes.size(); ++k) data[base + ((address + k) % FLASH_PAGE)] &= bytes[k];
  busy_until = later_by(now, busy_time);
  return true;
}

bool Flash::sector_erase(std::uint32_t address, Time now, Time busy_time) {
  if (busy(now)) return false;
  const std::size_t start = address & ~std::uint32_t{FLASH_SECTOR - 1};
  if (start < FLASH_SIZE)
    std::fill_n(data.begin() + static_cast<std::ptrdiff_t>(start), FLASH_SECTOR, std::uint8_t{0xFF});
  busy_until = later_by(now, busy_time);
  return true;
}

// Words are little-endian, so 1.0 (0x01000000) has its one non-zero byte last, hence the + 3:
// offset 15 for the first biquad and 295 for the last.
std::array<std::uint8_t, RECORD_LEN> unity_record() {
  std::array<std::uint8_t, RECORD_LEN> r{};
  // Words are b2, b1, b0, a2, a1 after the 4-byte delay: b0 of biquad i sits at 12 + 20 i.
  for (std::size_t i = 0; i < 15; ++i) r[12 + 20 * i + 3] = 0x01;
  return r;
}

}  // namespace ampwire::emulator::memory
