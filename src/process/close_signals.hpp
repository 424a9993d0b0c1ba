// The operating system's requests to end the program (a logout's SIGHUP, a terminal's Ctrl+C,
// SIGTERM) taken as a close of the window: the application puts the amplifiers back and saves
// its settings before it ends, as it does when its window is closed. A second request while that
// close runs ends the program at once: the application logs what it leaves unsent and ends by
// the signal's own default action. The handler only notes the signals; the application takes
// them on its UI thread, where it may log, in its passes and in those of the exit that put the
// amplifiers back. A third request, or a UI thread that has not taken the second within two
// seconds (the exit's last step, closing the amplifiers' link), ends the program at once by the
// second's default action, without that line.
#pragma once

#include <optional>
#include <string_view>

namespace close_signals {

// Catches SIGTERM, SIGINT and SIGHUP for the rest of the run.
void install();

// The name of the signal that asked for a close ("SIGTERM"), once; none when none came since.
std::optional<std::string_view> take();

// The name of a second signal, which asks to end at once, once; none when none came.
std::optional<std::string_view> take_ending();

// Ends the process by the default action of the second signal (once `take_ending` gave it).
[[noreturn]] void end_now();

}  // namespace close_signals
