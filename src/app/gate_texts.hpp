// The texts of the gate in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::gate_texts {

extern const i18n::Texts MODAL_FIRST;
extern const i18n::Texts RECOMPUTING;

}  // namespace app::gate_texts
