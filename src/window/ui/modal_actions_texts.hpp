// The titles of the systems window's file dialogs in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::ui::modal_actions_texts {

extern const i18n::Texts EXPORT;
extern const i18n::Texts IMPORT;

}  // namespace app::ui::modal_actions_texts
