// The verdicts on the whole system's bass in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::dialogs::prompts_texts {

extern const i18n::Texts BASS_AS_PREDICTED;
extern const i18n::Texts BASS_LOUDER;
extern const i18n::Texts BASS_OFF;

}  // namespace app::dialogs::prompts_texts
