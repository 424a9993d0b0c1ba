// The text of a unit whose product is not recognised, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::unknown_unit_texts {

extern const i18n::Texts UNKNOWN_PRODUCT;
extern const i18n::Texts SEVERAL_PRODUCTS;

}  // namespace app::view::unknown_unit_texts
