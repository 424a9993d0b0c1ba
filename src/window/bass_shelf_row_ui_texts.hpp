// The texts of the bass shelf's row in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::bass_shelf_row_ui_texts {

extern const i18n::Message EXPLANATION;
extern const i18n::Message RAISE;
extern const i18n::Message SHELF_AT;
extern const i18n::Message CORNER;
extern const i18n::Message FIXED;

}  // namespace app::view::bass_shelf_row_ui_texts
