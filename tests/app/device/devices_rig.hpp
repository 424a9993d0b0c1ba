// Puts a manager into a state the program reaches only through the amplifiers or a policy of
// another release, so that a test can start from there.
#pragma once

#include "app/device/device.hpp"

namespace app::device {

struct DevicesRig {
  Devices& devices;

  std::map<std::string, Unit, std::less<>>& units() { return devices.units_; }
  bool& eq_only() { return devices.eq_only_; }
  Journals& journals() { return devices.journals_; }
  const std::map<std::string, std::string, std::less<>>& passwords() const { return devices.passwords_; }
  std::map<std::string, std::vector<std::uint8_t>, std::less<>>& missing() { return devices.missing_; }
  std::optional<std::pair<std::string, Instant>>& identifying() { return devices.identifying_; }
  std::optional<i18n::Message>& problem() { return devices.problem_; }
  SystemRef& system() { return devices.system_; }
  models::ModelRef& model() { return devices.model_; }
  std::optional<std::string>& system_key() { return devices.system_key_; }
  std::map<std::string, speaker_system::Side, std::less<>>& sides() { return devices.sides_; }
};

}  // namespace app::device
