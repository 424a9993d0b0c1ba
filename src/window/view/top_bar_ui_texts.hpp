// The texts of the top bar in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::top_bar_ui_texts {

extern const i18n::Texts LANGUAGES;
extern const i18n::Texts TEST_PROFILE_REFUSED;
extern const i18n::Texts TEST_PROFILE;
extern const i18n::Texts LANGUAGE;
extern const i18n::Texts ADMINISTRATOR_MODE;
extern const i18n::Texts PAGE_NOT_OPENED;
extern const i18n::Texts WAITING_FOR_SPEAKER;
extern const i18n::Texts UPDATING_AMPLIFIERS;
extern const i18n::Texts RESTORING;
extern const i18n::Texts READING_SETTINGS;
extern const i18n::Texts SOUND_CUT;
extern const i18n::Texts MEASURING;
extern const i18n::Texts ADJUSTING;
extern const i18n::Texts DIFFERENT_SETTINGS;
extern const i18n::Texts DIFFERENT_SETTINGS_HOVER;
extern const i18n::Texts UP_TO_DATE;
extern const i18n::Texts NOT_KEPT_HOVER;
extern const i18n::Texts SETTINGS_NOT_KEPT_HOVER;

}  // namespace app::view::top_bar_ui_texts
