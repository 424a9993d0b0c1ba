#include "base/escaped.hpp"

#include "base/utf8.hpp"

namespace base {
namespace {

void hex_byte(std::string& out, unsigned char b) {
  constexpr std::string_view DIGITS = "0123456789abcdef";
  out += "\\x";
  out += DIGITS[b >> 4];
  out += DIGITS[b & 0x0F];
}

}  // namespace

std::string escaped(std::string_view outside) {
  std::string out;
  out.reserve(outside.size());
  for (std::size_t i = 0; i < outside.size();) {
    const auto step = utf8_step(outside, i);
    const auto b = static_cast<unsigned char>(outside[i]);
    if (!step.valid) {
      for (std::size_t k = 0; k < step.length; ++k) hex_byte(out, static_cast<unsigned char>(outside[i + k]));
    } else if (b == '\n') {
      out += "\\n";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\t') {
      out += "\\t";
    } else if (b == '\\') {
      out += "\\\\";
    } else if (b < 0x20 || b == 0x7F) {
      hex_byte(out, b);
    } else if (b == 0xC2 && static_cast<unsigned char>(outside[i + 1]) < 0xA0) {
      // A C1 control: some terminals take U+009B as the start of a command.
      hex_byte(out, b);
      hex_byte(out, static_cast<unsigned char>(outside[i + 1]));
    } else {
      out.append(outside.substr(i, step.length));
    }
    i += step.length;
  }
  return out;
}

}  // namespace base
