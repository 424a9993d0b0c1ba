// The texts of the set-up card's choices in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::setup_card_texts {

extern const i18n::Message AUTOMATIC_MIC;
extern const i18n::Message DEFAULT;
extern const i18n::Message TWO_BY_TWO;
extern const i18n::Message THREE_OUT;
extern const i18n::Message ONE_SIDE;
extern const i18n::Message NO_CABLE;
extern const i18n::Message ELECTRICAL;
extern const i18n::Message FEW_CABLES;
extern const i18n::Message SINGLE;
extern const i18n::Message TWO_DEVICES;

}  // namespace app::measure_view::setup_card_texts
