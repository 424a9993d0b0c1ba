// The texts of the settings cards in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::cards_ui_texts {

extern const i18n::Texts PRESET_NOT_BASE;
extern const i18n::Texts APPLIES_TO;
extern const i18n::Texts EVERY_PRESET;
extern const i18n::Texts EVERY_PRESET_HINT;
extern const i18n::Texts THIS_PRESET_ONLY;
extern const i18n::Texts THIS_PRESET_ONLY_HINT;
extern const i18n::Texts VOLUME;
extern const i18n::Texts VOLUME_HELD_AT;
extern const i18n::Texts PRODUCTS;
extern const i18n::Texts MORE_SETTINGS;
extern const i18n::Texts MORE_SETTINGS_HINT;
extern const i18n::Texts OUTPUTS_MUTED;
extern const i18n::Texts UNMUTE_ALL;
extern const i18n::Texts SETTINGS;
extern const i18n::Texts SOUND_CUT;
extern const i18n::Texts RESTORE_SOUND;
extern const i18n::Texts INPUT;
extern const i18n::Texts SAME_EVERYWHERE;
extern const i18n::Texts PER_SPEAKER;
extern const i18n::Texts IDENTIFY_PRODUCTS;
extern const i18n::Texts SAY_SIDE;
extern const i18n::Texts MONO_HINT;
extern const i18n::Texts SUBS_STEREO;
extern const i18n::Texts SUBS_MONO;
extern const i18n::Texts FIRMWARE_NOT_VALIDATED;
extern const i18n::Texts NO_IDENTIFICATION_NOISE;
extern const i18n::Texts BOTH_SIDES;
extern const i18n::Texts LEFT;
extern const i18n::Texts RIGHT;

}  // namespace app::view::cards_ui_texts
