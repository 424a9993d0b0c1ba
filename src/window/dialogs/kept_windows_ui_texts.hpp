// The texts of the kept measurements' windows in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::kept_windows_ui_texts {

extern const i18n::Texts PREVIOUS;
extern const i18n::Texts START_OVER;
extern const i18n::Texts ADD;
extern const i18n::Texts MIC_POSITIONS;
extern const i18n::Texts MEASURE;

}  // namespace app::view::kept_windows_ui_texts
