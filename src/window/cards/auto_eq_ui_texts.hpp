// The texts of the automatic equaliser card in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::auto_eq_ui_texts {

extern const i18n::Message COMPUTING;
extern const i18n::Message CANCEL;
extern const i18n::Message WAITING;
extern const i18n::Message WAITING_HOVER;
extern const i18n::Message AGAIN;
extern const i18n::Message APPLIED_HOVER;
extern const i18n::Message NOT_KEPT;
extern const i18n::Message MEASUREMENTS_NOT_KEPT;
extern const i18n::Message START;
extern const i18n::Message SUB_LABEL;
extern const i18n::Message SUB_HOVER;
extern const i18n::Message BALANCE_HOVER;
extern const i18n::Message ACCEPT;
extern const i18n::Message ACCEPT_BOTH;
extern const i18n::Message ACCEPT_LATER;
extern const i18n::Message REJECT;
extern const i18n::Message DEVIATION_SHORT;
extern const i18n::Message PER_SPEAKER;
extern const i18n::Message STEP_SHIFT;

}  // namespace app::measure_view::auto_eq_ui_texts
