// The filter-design project reader's refusals and notes in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace hfd::parse::parse_texts {

extern const i18n::Texts INVALID_XML;
extern const i18n::Message PROJECT;
extern const i18n::Texts PRESET;
// Each language's template takes the location in that language first.
extern const i18n::Texts OUTPUT_OF;
extern const i18n::Texts BLOCK_OF;
extern const i18n::Texts LOCATED;
extern const i18n::Texts ATTRIBUTE_OF;
extern const i18n::Texts NOT_FINITE;
extern const i18n::Texts NOT_INTEGER;
extern const i18n::Message DECIMAL_COMMA;
extern const i18n::Texts MORE_UNKNOWN;
extern const i18n::Texts NOT_BOOLEAN;
extern const i18n::Texts UNKNOWN_ELEMENT;
extern const i18n::Texts UNKNOWN_ATTRIBUTE;
extern const i18n::Message NO_PRESET_INDEX;
extern const i18n::Texts BAD_PRESET_INDEX;
extern const i18n::Texts FILE_TOO_LARGE;
extern const i18n::Message INVALID_UTF16;
extern const i18n::Texts CANNOT_READ;
extern const i18n::Message NOT_UTF8;
extern const i18n::Texts DECLARATIONS;
extern const i18n::Message FILE_EMPTY;
extern const i18n::Texts NOT_A_PROJECT;
extern const i18n::Message NO_VERSION;
extern const i18n::Texts UNREADABLE_VERSION;
extern const i18n::Texts OTHER_VERSION;
extern const i18n::Texts DEVICE_COUNT;
extern const i18n::Texts PRESET_TWICE;
extern const i18n::Message NO_PRESET;
extern const i18n::Texts PRESET_COUNT;

}  // namespace hfd::parse::parse_texts
