// The stop texts in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace crash::crash_texts {

extern const i18n::Texts STOP;
extern const i18n::Texts LOG;

}  // namespace crash::crash_texts
