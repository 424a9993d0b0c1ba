/*
 * Computes the protocol's checksum and converts text fields to and from their fixed-width byte
 * form. The functions share no state: encoding validates a whole text before building the field,
 * while decoding accepts any bytes and stops where the text ends.
 */
#include "ampwire/codec.hpp"

#include <algorithm>

#include "base/numbers.hpp"

namespace ampwire::codec {

std::uint16_t crc16(std::span<const std::uint8_t> bytes, std::uint16_t initial) {
  std::uint16_t crc = initial;
  for (std::uint8_t b : bytes) {
    // The byte enters at the top of the register and is worked off from its highest bit. Empty
    // input skips the loop and returns the initial value.
    crc = static_cast<std::uint16_t>(crc ^ (static_cast<std::uint16_t>(b) << 8));
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                           : static_cast<std::uint16_t>(crc << 1);
    }
  }
  return crc;
}

error::Result<std::vector<std::uint8_t>> encode_ascii(std::string_view text, std::size_t field_len,
                                                      std::size_t max_chars, AsciiRule rule) {
  using error::Error;
  const std::size_t limit = std::min(field_len, max_chars);
  if (text.size() > limit) {
    return error::fail(Error::invalid_argument(
        fmt::format("string {} is longer than {} characters", base::debug(text), limit)));
  }
  for (char c : text) {
    const auto b = static_cast<std::uint8_t>(c);
    if (!rule(b)) {
      return error::fail(Error::invalid_argument(
          fmt::format("string {} contains the unsupported byte 0x{:02X}", base::debug(text), b)));
    }
  }
  // A text of exactly field_len characters fills the field and leaves no closing zero.
  std::vector<std::uint8_t> out(field_len, 0);
  std::copy(text.begin(), text.end(), out.begin());
  return out;
}

std::string decode_ascii(std::span<const std::uint8_t> bytes) {
  std::string out;
  for (std::uint8_t b : bytes) {
    if (!is_printable_ascii(b)) break;
    out += static_cast<char>(b);
  }
  return out;
}

std::string Temperature::debug() const {
  switch (kind) {
    case Kind::Celsius: return fmt::format("Celsius({})", celsius);
    case Kind::Absent: return "Absent";
    case Kind::Overflow: return "Overflow";
    case Kind::Underflow: return "Underflow";
  }
  // Reached only for a kind outside the four enumerators.
  return "Temperature";
}

}  // namespace ampwire::codec
