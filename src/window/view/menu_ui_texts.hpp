// The texts of the menu in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::menu_ui_texts {

extern const i18n::Texts LOAD_CONFIG_HINT;
extern const i18n::Texts NAME_AMPLIFIERS;
extern const i18n::Texts TEST_PROFILE;
extern const i18n::Texts TEST_PROFILE_HINT;
extern const i18n::Texts REMOVE_TEST_PROFILES;
extern const i18n::Texts THEME;
extern const i18n::Texts THEME_SYSTEM;
extern const i18n::Texts THEME_LIGHT;
extern const i18n::Texts THEME_DARK;
extern const i18n::Texts DEMO_MODE;
extern const i18n::Texts EXPERT_MODE;
extern const i18n::Texts EXPERT_MODE_HINT;
extern const i18n::Texts FACTORY_SETTINGS;
extern const i18n::Texts ORIGINAL_SETTINGS;
extern const i18n::Texts CHECK_UPDATES;
extern const i18n::Texts SEND_DIAGNOSTIC;
extern const i18n::Texts SYSTEMS;
extern const i18n::Texts DOCUMENTATION;
extern const i18n::Texts ABOUT;

}  // namespace app::view::menu_ui_texts
