// The delay sentences and the input sources' names in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include <array>

#include "text/i18n.hpp"

namespace app::text::text_texts {

extern const i18n::Texts LATER;
extern const i18n::Texts EARLIER;
extern const i18n::Texts ORIGINAL;
extern const std::array<i18n::Texts, 7> SOURCE_NAMES;

}  // namespace app::text::text_texts
