// The dialogs of the main window: the test-profile result, the original settings, the equaliser
// defaults and the About box drawn here, and the six windows of other modules they host. The main
// window's frame calls `dialog` once per pass, after the password question.
#pragma once

#include <optional>

#include "window/dialogs/context.hpp"

namespace app::dialogs {

// Why "Restore" cannot reset the subwoofers here; none when it can.
std::optional<i18n::Message> sub_reset_refusal(const device::Devices& devices);

// The width of a dialog's content, in points.
float width_of(const Dialog& dialog, float window_width);

}  // namespace app::dialogs
