// The equaliser limits' descriptions in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace eqlimits::eqlimits_texts {

extern const i18n::Texts NO_BOOST_BELOW;
extern const i18n::Texts BOOST_LIMITED;
extern const i18n::Texts CUT_LIMITED;

}  // namespace eqlimits::eqlimits_texts
