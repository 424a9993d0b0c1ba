// The link's errors in the four languages: a text per kind of error, the names of the items a
// password protects, and the refusals of a reload, a preset selection and an upload.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include <array>

#include "text/i18n.hpp"

namespace amplink::error_texts {

// By error kind, in the order of ErrorKind.
extern const std::array<i18n::Texts, 15> KIND_TEXTS;
// By protected item, in the order of ProtectedItem.
extern const std::array<i18n::Texts, 14> ITEM_NAMES;
extern const i18n::Texts RELOAD_REFUSED;
extern const i18n::Texts SELECT_REFUSED;
extern const i18n::Texts UPLOAD_REFUSED;

}  // namespace amplink::error_texts
