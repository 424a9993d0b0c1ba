// The texts of the program's update card in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::self_update::update_card_texts {

extern const i18n::Message AVAILABLE;
extern const i18n::Message INSTALLING;
extern const i18n::Message INSTALLED;
extern const i18n::Message THIS_COPY;
extern const i18n::Message RESTART_TO_OPEN;
extern const i18n::Message RESTART_NOW;
extern const i18n::Message RESTART_HOVER;
extern const i18n::Message NOT_MEASURING;
extern const i18n::Message LATER;
extern const i18n::Message LATER_INSTALLED;
extern const i18n::Message LATER_OFFERED;
extern const i18n::Message INSTALL;
extern const i18n::Message INSTALL_HOVER;
extern const i18n::Message STOP;
extern const i18n::Message STOP_HOVER;
extern const i18n::Message CHECKING_NEW;
extern const i18n::Message PLACING;
extern const i18n::Message CHECKING;
extern const i18n::Message UP_TO_DATE;
extern const i18n::Message CHECK_FAILED;
extern const i18n::Message WHATS_NEW;
extern const i18n::Message UPDATED_TO;

}  // namespace app::self_update::update_card_texts
