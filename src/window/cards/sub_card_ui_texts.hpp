// The texts of the sub card in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::sub_card_ui_texts {

extern const i18n::Message ALIGN_DELAY;
extern const i18n::Message ALIGN_HOVER;
extern const i18n::Message FIT_LEVEL;
extern const i18n::Message LEVEL_HOVER;
extern const i18n::Message DELAY;

}  // namespace app::measure_view::sub_card_ui_texts
