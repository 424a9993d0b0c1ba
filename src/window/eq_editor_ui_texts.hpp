// The texts of the equaliser editor in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::eq_editor::eq_editor_ui_texts {

extern const i18n::Texts BAND_ON;
extern const i18n::Texts ZERO;
extern const i18n::Texts DEFAULTS;
extern const i18n::Texts BAND_N_ON;
extern const i18n::Texts FREQUENCY;
extern const i18n::Texts OFF;
extern const i18n::Texts CHOOSE;
extern const i18n::Texts HELP;
extern const i18n::Texts BAND;
extern const i18n::Texts ON;
extern const i18n::Texts TYPE;
extern const i18n::Texts HELD_AT;
extern const i18n::Texts FREQUENCY_HELD_AT;

}  // namespace app::eq_editor::eq_editor_ui_texts
