// The two windows that send information to the maker's web service, both kinds of the dialog:
// the report window, offered after a measurement went wrong, sends the report the workflow left;
// the diagnostic window sends a diagnostic of every connected amplifier. Both take a note from
// the user first and send only on "Send"; the report sender does the rest on its own thread. The
// drawing is in report_windows_ui.cpp.
#pragma once

#include <optional>

#include "text/i18n.hpp"
#include "window/dialogs/context.hpp"

namespace app::view {

// Why the diagnostic waits, when it does: while the amplifiers are still being read or written
// it would describe them half way. An amplifier update, a measurement, the amplifiers being put
// back and a sound cut are each said in the window's own words, then a write waiting, queued or
// in flight, then a read under way or a listed unit not read yet. A unit the link is still
// opening is not waited for: with none listed, the diagnostic goes as it is.
std::optional<i18n::Message> diagnostic_wait(const device::Devices& devices);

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
