// The session journals' messages in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace journal::journal_texts {

extern const i18n::Texts IMAGE_SIZE;
extern const i18n::Texts UNREADABLE;
extern const i18n::Texts NOT_REMOVED;
extern const i18n::Texts NOT_ARCHIVED;
extern const i18n::Texts DAMAGED;
extern const i18n::Texts NOT_SAVED;
extern const i18n::Texts OTHER_UNIT;
extern const i18n::Texts NEWER_FORMAT;

}  // namespace journal::journal_texts
