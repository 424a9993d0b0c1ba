/*
 * Answers questions about the connected units by combining the link's device list with the records
 * kept by key. The pointers returned are not copies and can be null, so callers check them first.
 */
#include "app/device/fleet.hpp"

#include <algorithm>

namespace app::device {

// Outputs the status does not list stay false: a list holding only true gives true, false, false.
std::array<bool, 3> channel_mutes(const ampwire::status::StatusReport& status) {
  std::array<bool, 3> out{};
  for (std::size_t i = 0; i < 3 && i < status.mute.channels.size(); ++i) out[i] = status.mute.channels[i];
  return out;
}

const Unit* Fleet::unit_of(std::string_view key) const {
  const auto it = units.find(key);
  return it == units.end() ? nullptr : &it->second;
}

bool Fleet::listed_unread() const {
  return std::ranges::any_of(link->state().devices, [&](const amplink::DeviceSnapshot& listed) {
    // A listed device without a record reaches unread as null.
    return unread(unit_of(listed.descriptor.path));
  });
}

std::optional<std::string> Fleet::serial(std::string_view key) const {
  const auto* snap = snapshot(key);
  if (!snap) return std::nullopt;
  auto trimmed = amplink::trimmed_serial(snap->identity.serial);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

const amplink::DeviceSnapshot* Fleet::main_unit() const {
  const auto& devices = link->state().devices;
  for (const auto& d : devices) {
    if (!is_slave(d)) return &d;
  }
  // When every device is a slave the first listed stands in, so null means an empty list.
  return devices.empty() ? nullptr : &devices.front();
}

}  // namespace app::device
