#include "ampwire/transport.hpp"

namespace ampwire::transport {

std::string_view debug(DeviceMode mode) {
  return mode == DeviceMode::Application ? "Application" : "Bootloader";
}

DeviceMode DeviceDescriptor::classify_mode(std::string_view serial, std::string_view product) {
  // The fifth character of the serial, counting UTF-8 code points: a byte that does not
  // continue a sequence (10xxxxxx) starts a character.
  std::size_t chars = 0;
  std::optional<std::size_t> fifth;
  for (std::size_t i = 0; i < serial.size(); ++i) {
    const auto b = static_cast<unsigned char>(serial[i]);
    if ((b & 0xC0) == 0x80) continue;
    if (++chars == 5) fifth = i;
  }
  if (!fifth || serial[*fifth] != 'A') return DeviceMode::Bootloader;
  std::string lower(product);
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("bootloader") != std::string::npos ? DeviceMode::Bootloader : DeviceMode::Application;
}

}  // namespace ampwire::transport
