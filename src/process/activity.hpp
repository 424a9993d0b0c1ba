// Running work that the user waits for (a measurement) without the computer idling, sleeping or
// slowing the program down meanwhile. The measurement thread "mesure" runs its session inside.
#pragma once

#include <functional>
#include <string_view>

namespace activity {

// Runs `work` on the calling thread while the system is asked to stay awake for `reason`.
void unthrottled(std::string_view reason, const std::function<void()>& work);

}  // namespace activity
