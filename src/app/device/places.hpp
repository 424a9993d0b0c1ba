// Where the placement put the connected units, as the writes and the listening controls ask it:
// the system the units form and the place each placed unit has in it. UI thread only.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "products/speaker_system/speaker_system.hpp"

namespace app::device {

struct Places {
  std::shared_ptr<const speaker_system::System> system;
  std::map<std::string, std::size_t, std::less<>> slots;  // by key; units without a place are absent

  // The unit's place, if it has one within the system.
  std::optional<std::size_t> slot_of(std::string_view key) const {
    const auto it = slots.find(key);
    if (it == slots.end() || !system || it->second >= system->slots.size()) return std::nullopt;
    return it->second;
  }
  const speaker_system::Slot* slot(std::string_view key) const {
    const auto s = slot_of(key);
    return s ? &system->slots[*s] : nullptr;
  }
};

}  // namespace app::device
