// The texts of the set-up card in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::setup_card_ui_texts {

extern const i18n::Message DEMO;
extern const i18n::Message OUTPUT;
extern const i18n::Message MICROPHONE;
extern const i18n::Message DEFAULT_DEVICE;
extern const i18n::Message REFRESH;
extern const i18n::Message RATE;
extern const i18n::Message RATE_HOVER;
extern const i18n::Message AUTOMATIC;
extern const i18n::Message RATE_MIC;
extern const i18n::Message CHANNEL;
extern const i18n::Message PLAIN_LEFT;
extern const i18n::Message PLAIN_RIGHT;
extern const i18n::Message CALIBRATION;
extern const i18n::Message NONE;
extern const i18n::Message KEPT_FROM;
extern const i18n::Message CHOOSE;
extern const i18n::Message CHOOSE_HOVER;
extern const i18n::Message CAL_FILES;
extern const i18n::Message REMOVE;
extern const i18n::Message BEFORE;
extern const i18n::Message CHIRP;
extern const i18n::Message CHIRP_HOVER;
extern const i18n::Message SYNC_TITLE;
extern const i18n::Message CHECKING;

}  // namespace app::measure_view::setup_card_ui_texts
