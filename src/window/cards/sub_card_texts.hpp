// The sub card's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::sub_card_texts {

extern const i18n::Message NO_UNIT;
extern const i18n::Message NO_BASE;
extern const i18n::Message UNMEASURED;

}  // namespace app::measure_view::sub_card_texts
