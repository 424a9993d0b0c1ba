// Where the microphone goes at each position, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include <array>

#include "text/i18n.hpp"
#include "window/mic_guide.hpp"

namespace app::mic_guide::mic_guide_texts {

extern const std::array<i18n::Texts, POSITIONS> TEXTS;

}  // namespace app::mic_guide::mic_guide_texts
