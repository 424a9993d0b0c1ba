// The texts of the target card in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::target_card_ui_texts {

extern const i18n::Message TARGET;
extern const i18n::Message FLAT;
extern const i18n::Message HOUSE;
extern const i18n::Message BASS;
extern const i18n::Message TREBLE;

}  // namespace app::measure_view::target_card_ui_texts
