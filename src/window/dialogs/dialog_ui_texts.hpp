// The texts of the dialog windows in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::dialogs::dialog_ui_texts {

extern const i18n::Texts TEST_PROFILE;
extern const i18n::Texts PROFILE_READY;
extern const i18n::Texts PROFILE_REFUSED;
extern const i18n::Texts PROFILES_REMOVED;
extern const i18n::Texts ORIGINAL_SETTINGS;
extern const i18n::Texts ORIGINAL_QUESTION;
extern const i18n::Texts RESTORE;
extern const i18n::Texts EQ_DEFAULTS;
extern const i18n::Texts EQ_DEFAULTS_TEXT;
extern const i18n::Texts EQ_DEFAULTS_HINT;
extern const i18n::Texts RESET;
extern const i18n::Texts VERSION;
extern const i18n::Texts CREDIT;
extern const i18n::Texts MODELS_LINE;

}  // namespace app::dialogs::dialog_ui_texts
