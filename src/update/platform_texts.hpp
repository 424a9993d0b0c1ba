// The signature and system checks' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace update::platform::platform_texts {

extern const i18n::Texts NOT_SIGNED;
extern const i18n::Texts CANNOT_VERIFY;
extern const i18n::Message BAD_SIGNATURE;
extern const i18n::Texts SYSTEM_TOO_OLD;

}  // namespace update::platform::platform_texts
