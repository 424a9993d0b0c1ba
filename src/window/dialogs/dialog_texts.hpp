// The dialogs' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::dialogs::dialog_texts {

extern const i18n::Texts SUB_RESET_EQ_ONLY;

}  // namespace app::dialogs::dialog_texts
