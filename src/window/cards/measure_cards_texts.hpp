// The texts of the measurement cards' steps in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::measure_cards_texts {

extern const i18n::Message LEFT;
extern const i18n::Message RIGHT;
extern const i18n::Message SUBS;
extern const i18n::Message PLACE_1;
extern const i18n::Message PLACE_2;
extern const i18n::Message PLACE_3;
extern const i18n::Message PLACE_4;
extern const i18n::Texts MEASURE_FIRST;
extern const i18n::Message OUTPUT_HINT;
extern const i18n::Message OF_LEFT_SPEAKER;
extern const i18n::Message OF_RIGHT_SPEAKER;
extern const i18n::Message OF_LEFT_SUBS;
extern const i18n::Message OF_RIGHT_SUBS;
extern const i18n::Message OF_SUBWOOFER;
extern const i18n::Message OF_SUBWOOFERS;
extern const i18n::Message FINAL_SIDE_HINT;

}  // namespace app::measure_view::measure_cards_texts
