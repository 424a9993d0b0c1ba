// The refusals of a response read from a preset image, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace response::response_texts {

extern const i18n::Texts WRONG_IMAGE_LENGTH;
extern const i18n::Texts RECORD_UNREADABLE;

}  // namespace response::response_texts
