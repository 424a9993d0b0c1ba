#include "process/activity.hpp"

#include "platform/activity.hpp"
#include "process/edition.hpp"

namespace activity {

void unthrottled(std::string_view reason, const std::function<void()>& work) {
  // Whether or not the system grants it, the work runs: staying awake only helps it.
  const auto awake = platform::activity::keep_awake(EDITION.title, reason);
  work();
}

}  // namespace activity
