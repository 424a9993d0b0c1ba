// The texts of a measurement run's status in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::run_status_texts {

extern const i18n::Message PREPARING;
extern const i18n::Message WHOLE;
extern const i18n::Message SWEEPS;
extern const i18n::Message LEVEL;
extern const i18n::Message DONE;
extern const i18n::Message DONE_PARTLY;
extern const i18n::Message STOPPED;
extern const i18n::Message LOST;
extern const i18n::Message PUT_BACK;
extern const i18n::Message PROCESSING;
extern const i18n::Message TO_BOTH;
extern const i18n::Message TO_MIC;
extern const i18n::Message TO_OUTPUT;
extern const i18n::Message UNUSABLE;
extern const i18n::Message NOT_READ;
extern const i18n::Message LEFT_OUT;
extern const i18n::Message NONE_LEFT;
extern const i18n::Message NOT_KEPT;

}  // namespace app::measure_view::run_status_texts
