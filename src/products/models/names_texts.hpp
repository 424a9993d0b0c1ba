// The refusals of the speaker-model names in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace models::names_texts {

extern const i18n::Texts UNKNOWN_MODEL;
extern const i18n::Texts NEWER_VERSION;
extern const i18n::Texts UNKNOWN_UPDATE;
extern const i18n::Texts OTHER_MODEL;

}  // namespace models::names_texts
