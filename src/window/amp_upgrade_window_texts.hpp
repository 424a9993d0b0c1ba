// The texts of the amplifier upgrade's notice and window in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::amp_upgrade::amp_upgrade_window_texts {

extern const i18n::Message SECTION;
extern const i18n::Message SECTION_FACTORY;
extern const i18n::Message NOTICE_TITLE;
extern const i18n::Message VIEW;
extern const i18n::Message WHAT_HAPPENS;
extern const i18n::Message WHAT_HAPPENS_FACTORY;
extern const i18n::Message BREAKING;
extern const i18n::Message LOGO;
extern const i18n::Message UPDATE;
extern const i18n::Message INSTALL;
extern const i18n::Message REINSTALL;
extern const i18n::Message LATER;
extern const i18n::Message CANCEL;
extern const i18n::Message CONFIGURING;
extern const i18n::Message RENAMING;
extern const i18n::Message SENDING_LOGO;
extern const i18n::Message DO_NOT_UNPLUG;
extern const i18n::Message DONE;
extern const i18n::Message REDO;
extern const i18n::Message SWITCH_OFF_ON;
extern const i18n::Message LOGO_FAILED;
extern const i18n::Message KEPT_VERSION;
extern const i18n::Message CLOSE;
extern const i18n::Message SEND_LOGO_AGAIN;
extern const i18n::Message START_AGAIN;

}  // namespace app::amp_upgrade::amp_upgrade_window_texts
