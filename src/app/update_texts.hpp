// The self-update's texts in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::self_update::update_texts {

extern const i18n::Texts INTERRUPTED;
extern const i18n::Texts NOT_UPDATED_IN_APP;

}  // namespace app::self_update::update_texts
