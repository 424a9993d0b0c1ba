#include "link/backend.hpp"

#include <fmt/format.h>

namespace amplink::backend {

std::vector<std::string> inventory_lines(
    const ampwire::error::Result<std::vector<ampwire::transport::hid::UsbSeen>>& listing) {
  if (!listing) return {fmt::format("(the USB devices could not be listed: {})", listing.error().display())};
  std::vector<std::string> lines;
  lines.reserve(listing->size());
  for (const auto& seen : *listing) lines.push_back(seen.display());
  return lines;
}

std::vector<std::string> usb_inventory() {
  return inventory_lines(ampwire::transport::hid::usb_inventory());
}

}  // namespace amplink::backend
