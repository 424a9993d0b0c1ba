// The texts of the theme's shared blocks in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::theme::theme_blocks_texts {

extern const i18n::Texts DISMISS;

}  // namespace app::theme::theme_blocks_texts
