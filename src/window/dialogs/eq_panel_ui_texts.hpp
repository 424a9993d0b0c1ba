// The texts of the equaliser panel in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::eq_panel_ui_texts {

extern const i18n::Texts EQUALISER;
extern const i18n::Texts ON;
extern const i18n::Texts OFF;
extern const i18n::Texts FIELDS;
extern const i18n::Texts CURVE;
extern const i18n::Texts CHOOSE_SIDE;
extern const i18n::Texts PER_SPEAKER;
extern const i18n::Texts ALL_ZERO;
extern const i18n::Texts ALL_ZERO_HOVER;
extern const i18n::Texts UNDO;
extern const i18n::Texts UNDO_RETOUCH;
extern const i18n::Texts UNDO_CHANGE;
extern const i18n::Texts REDO;
extern const i18n::Texts REDO_HOVER;
extern const i18n::Texts DEFAULT;
extern const i18n::Texts DEFAULT_HOVER;

}  // namespace app::view::eq_panel_ui_texts
