// The texts of the target's bass and calibration choices in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::target_bass_ui_texts {

extern const i18n::Message CALIBRATION_LABEL;
extern const i18n::Message NATURAL;
extern const i18n::Message NATURAL_HOVER;
extern const i18n::Message DRY;
extern const i18n::Message DRY_HOVER;
extern const i18n::Message TARGET_BASS;
extern const i18n::Message EXPLANATION;
extern const i18n::Message DEFAULT_BASS;

}  // namespace app::measure_view::target_bass_ui_texts
