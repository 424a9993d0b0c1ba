// Keeping the computer awake while the program does work the user waits for (a measurement): an
// idle and sleep inhibitor of systemd-logind, taken over the system bus when there is one. Where
// there is none nothing is held and the work still runs.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "base/fd.hpp"

namespace platform::activity {

// Holds the session awake until dropped.
class Awake {
 public:
  explicit Awake(int lock) : lock_(std::make_unique<base::Fd>(lock)) {}

 private:
  std::unique_ptr<base::Fd> lock_;  // logind keeps its inhibitor while this descriptor is open
};

// Asks the system not to idle or sleep, for `why`; none when the system offers no way.
std::optional<Awake> keep_awake(std::string_view who, std::string_view why);

}  // namespace platform::activity
