// The texts of the prompts' windows in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::dialogs::prompts_ui_texts {

extern const i18n::Texts PASSWORD;
extern const i18n::Texts PROTECTED;
extern const i18n::Texts WRONG;
extern const i18n::Texts UNLOCK;
extern const i18n::Texts MEASUREMENT_DONE;
// Said in the "measured" prompt once the raw save failed, with its reason.
extern const i18n::Texts POSITIONS_NOT_KEPT;
extern const i18n::Texts NEXT_POSITION;
extern const i18n::Texts SKIP_POSITIONS;
extern const i18n::Texts SEE_PROPOSAL;
extern const i18n::Texts TO_EQUALISER;
extern const i18n::Texts EQ_SENT;
extern const i18n::Texts MEASURE_NOW;
extern const i18n::Texts COMPARES_WITH_SUBS;
extern const i18n::Texts COMPARES;
extern const i18n::Texts MEASURE_RESULT;
extern const i18n::Texts LATER;
extern const i18n::Texts FINAL_DONE;
extern const i18n::Texts FINAL_COMPARES;
extern const i18n::Texts NOT_CHECKED;
extern const i18n::Texts GAP_TITLE;
extern const i18n::Texts GAP_LINE;
extern const i18n::Texts LISTEN_NOW;
extern const i18n::Texts SUBS_SHARE;
extern const i18n::Texts MEASURE_AGAIN;

}  // namespace app::dialogs::prompts_ui_texts
