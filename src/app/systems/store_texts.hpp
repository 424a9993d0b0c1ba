// The texts of the systems' store in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::systems::store_texts {

extern const i18n::Texts UNREADABLE;
extern const i18n::Texts OUT_OF_RANGE;
extern const i18n::Texts NOT_SAVED;
extern const i18n::Texts CHANGES_NOT_KEPT;
extern const i18n::Texts IN_USE;
extern const i18n::Texts NOT_DELETED;
extern const i18n::Texts NOT_WRITABLE;
extern const i18n::Texts NOT_ALL_READ;

}  // namespace app::systems::store_texts
