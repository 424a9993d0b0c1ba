// The update check's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace update::update_texts {

extern const i18n::Texts WEBSITE_ERROR;
extern const i18n::Message NO_CONNECTION;
extern const i18n::Message INVALID_ANSWER;

}  // namespace update::update_texts
