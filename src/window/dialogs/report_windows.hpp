// The two windows that send information to the maker's web service, both kinds of the dialog:
// the report window, offered after a measurement went wrong, sends the report the workflow left;
// the diagnostic window sends a diagnostic of every connected amplifier. Both take a note from
// the user first and send only on "Send"; the report sender does the rest on its own thread. The
// drawing is in report_windows_ui.cpp.
#pragma once

#include "window/dialogs/context.hpp"

namespace app::view {

// While the amplifiers are still being read or written the diagnostic would describe them half
// way: a unit not yet read, an operation in flight or queued, a debounced write waiting, or a
// measurement, restoration or amplifier update running.
bool diagnostic_busy(const device::Devices& devices);

// "Send" of each window: the note is taken out (kept when the sender cannot even start), the
// report handed to the sender, and the sent flag set.
void send_report(dialogs::Context& context);
void send_diagnostic(dialogs::Context& context);

// The windows' contents; true when the window is to close.
bool report_window(dialogs::Context& context);
bool diagnostic_window(dialogs::Context& context);
// The note block both windows share.
void report_note(dialogs::Context& context);

}  // namespace app::view
