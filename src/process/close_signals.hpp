// The operating system's requests to end the program (a logout's SIGHUP, a terminal's Ctrl+C,
// SIGTERM) taken as a close of the window: the application puts the amplifiers back and saves
// its settings before it ends, as it does when its window is closed. A second request while that
// close runs ends the program at once, by the signal's own default action. The handler only
// notes the signal; the application takes it on its UI thread, where it may log.
#pragma once

#include <optional>
#include <string_view>

namespace close_signals {

// Catches SIGTERM, SIGINT and SIGHUP for the rest of the run.
void install();

// The name of the signal that asked for a close ("SIGTERM"), once; none when none came since.
std::optional<std::string_view> take();

}  // namespace close_signals
