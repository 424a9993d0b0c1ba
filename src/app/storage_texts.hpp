// The texts of the window's storage in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::storage_texts {

extern const i18n::Texts DAMAGED_SET_ASIDE;
extern const i18n::Texts DAMAGED_LEFT;
extern const i18n::Texts DAMAGED_PART_SET_ASIDE;
extern const i18n::Texts DAMAGED_PART_LEFT;
// The status line's, while the file cannot be written.
extern const i18n::Texts NOT_WRITTEN;

}  // namespace app::storage_texts
