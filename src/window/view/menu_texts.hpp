// The texts of the administrator's menu items in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::menu_texts {

extern const i18n::Texts BASE_CONFIGURATION;
extern const i18n::Texts USE_BUILT_IN;

}  // namespace app::view::menu_texts
