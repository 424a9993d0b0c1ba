// The equaliser editor's texts in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::eq_editor::eq_editor_texts {

extern const i18n::Texts BAND;
extern const i18n::Texts PEAK;
extern const i18n::Texts LOW_SHELF;
extern const i18n::Texts HIGH_SHELF;
extern const i18n::Texts SWITCHED_OFF;

}  // namespace app::eq_editor::eq_editor_texts
