// The texts of the units' notices in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::notices_texts {

extern const i18n::Texts SPEAKER_MESSAGE;
extern const i18n::Texts INTERRUPTED_LOCKED;

}  // namespace app::view::notices_texts
