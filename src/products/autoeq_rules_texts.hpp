// The automatic equaliser rules' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace autoeq::autoeq_rules_texts {

extern const i18n::Texts Q_RANGE;

}  // namespace autoeq::autoeq_rules_texts
