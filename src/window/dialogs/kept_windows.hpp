// The two windows between a request for a raw measurement and its start: the previous
// measurements (start over, or add one more microphone position to them) and the microphone
// positions (where to put the microphone, then measure). Both are kinds of the dialog; both end
// by starting the raw measurement. The drawing is in kept_windows_ui.cpp.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "window/dialogs/context.hpp"

namespace app::view {

// The previous measurements' sentence: when they are asked about (the start-over choice, or
// results kept from last time), the date they were taken (the Unix epoch's when there are none),
// else that every position is measured when `every_position` is, and otherwise only what starting
// over does.
std::string kept_measurements_text(bool start_over, bool every_position,
                                   std::optional<std::chrono::system_clock::time_point> taken);

// The windows' contents; true when the window is to close.
bool kept_measurements_window(dialogs::Context& context);
bool mic_guide_window(dialogs::Context& context);

}  // namespace app::view
