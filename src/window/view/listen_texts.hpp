// The texts of the listening controls in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::listen_texts {

extern const i18n::Texts KEEPS_DIFFERENCE;
extern const i18n::Texts UNIT_VOLUME;
extern const i18n::Texts SOUND_BACK;
extern const i18n::Texts STOP_NOISE;
extern const i18n::Texts SILENCE_IT;
extern const i18n::Texts PLAY_NOISE;

}  // namespace app::view::listen_texts
