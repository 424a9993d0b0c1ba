// Byte-level helpers of the amplifier protocol: the CRC-16 of every stored record and the ASCII
// rules of the text fields (password, project name, identity strings). Pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ampwire/error.hpp"

namespace ampwire::codec {

// CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, no reflection, no final xor.
// crc16("123456789") == 0x29B1; crc16({}) == 0xFFFF. A flash transfer's sender names its own
// initial value, which `initial` takes.
std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t initial = 0xFFFF);

// 0x21..0x7E (no space).
constexpr bool is_graphic_ascii(std::uint8_t b) { return b >= 0x21 && b <= 0x7E; }
// 0x20..0x7E (space allowed).
constexpr bool is_printable_ascii(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }

using AsciiRule = bool (*)(std::uint8_t);

// The text's bytes zero-padded to `field_len`. Refuses, in this order: a text longer than
// `field_len` or `max_chars` (InvalidArgument "string {:?} is longer than {} characters", with
// the smaller of the two numbers), then the first byte the rule rejects (InvalidArgument
// "string {:?} contains the unsupported byte 0x{:02X}").
error::Result<std::vector<std::uint8_t>> encode_ascii(std::string_view text, std::size_t field_len,
                                                      std::size_t max_chars, AsciiRule rule);

// The leading run of bytes in 0x20..0x7E; the first other byte (0, 0xFF, …) ends the text.
std::string decode_ascii(std::span<const std::uint8_t> bytes);

// A temperature of the status report.
struct Temperature {
  enum class Kind : std::uint8_t { Celsius, Absent, Overflow, Underflow };
  Kind kind = Kind::Absent;
  std::int8_t celsius = 0;  // meaningful for Celsius only

  static constexpr Temperature of_celsius(std::int8_t c) { return {Kind::Celsius, c}; }
  static constexpr Temperature absent() { return {Kind::Absent, 0}; }
  static constexpr Temperature overflow() { return {Kind::Overflow, 0}; }
  static constexpr Temperature underflow() { return {Kind::Underflow, 0}; }
  // A ZEV3-224 coded byte: 0x80 Absent, 0x87 Overflow, 0x88 Underflow, else Celsius(signed).
  static constexpr Temperature from_224_code(std::uint8_t b) {
    if (b == 0x80) return absent();
    if (b == 0x87) return overflow();
    if (b == 0x88) return underflow();
    return of_celsius(static_cast<std::int8_t>(b));
  }
  // "Celsius(41)", "Absent", "Overflow", "Underflow".
  std::string debug() const;
  friend constexpr bool operator==(const Temperature&, const Temperature&) = default;
};

}  // namespace ampwire::codec
