// Which notices the tools panel shows for the connected units, and their texts: the
// demonstration base-configuration warning and, per unit, the first of the password question,
// the unknown-unit notice or the unit's message. Computed afresh every pass; a notice lasts as
// long as its cause.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "window/view/view.hpp"

namespace app::view {

struct UnitNotice {
  enum class Kind : std::uint8_t { Password, Unknown, Message };
  Kind kind = Kind::Message;
  std::string key;
  // The password notice's label, the unknown-unit sentence or "Speaker {}: {}".
  std::string text;
  // For an unknown unit whose identity also refuses naming: that message, as "Speaker {}: {}".
  std::optional<std::string> naming;
  friend bool operator==(const UnitNotice&, const UnitNotice&) = default;
};

// The demonstration speaker's base configuration is loaded for real amplifiers.
bool demo_base_warning(const device::Devices& devices, const std::optional<BaseInfo>& base);
// One notice at most per listed unit, in the link's order.
std::vector<UnitNotice> unit_notices(const device::Devices& devices, const device::Devices::Base& base);

}  // namespace app::view
