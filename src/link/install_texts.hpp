// The refusals of a configuration's installation in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace amplink::worker::install_texts {

extern const i18n::Texts NOT_A_MODEL;
extern const i18n::Texts NO_SUCH_AMPLIFIER;
extern const i18n::Texts PRESET_NOT_IN_BASE;
extern const i18n::Texts WRONG_AMPLIFIER;

}  // namespace amplink::worker::install_texts
