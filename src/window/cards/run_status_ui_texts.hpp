// The texts of a run's status row in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::run_status_ui_texts {

extern const i18n::Message SENDING;
extern const i18n::Message CANCEL_KEYS;
extern const i18n::Message STOP_KEYS;
extern const i18n::Message REPORT;

}  // namespace app::measure_view::run_status_ui_texts
