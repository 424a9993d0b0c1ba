// The side words of the products window in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::amps_view::products_texts {

extern const i18n::Texts LEFT;
extern const i18n::Texts RIGHT;
extern const i18n::Texts BOTH;

}  // namespace app::amps_view::products_texts
