// The shared design's refusal in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace autoeq::design_texts {

extern const i18n::Message UNUSABLE_MEASUREMENT;

}  // namespace autoeq::design_texts
