// The actions' messages in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::actions::messages_texts {

// The sides' names, in the order of speaker_system::Side.
extern const std::array<i18n::Texts, 3> SIDE_NAMES;
extern const i18n::Texts ONLY_ADMIN_NAMES;
extern const i18n::Texts MEASURED_IN_ANOTHER_PRESET;
extern const i18n::Texts DELAY_OUT_OF_RANGE;
extern const i18n::Texts NO_DELAY_FOUND;
extern const i18n::Texts NO_COMMON_RANGE;
extern const i18n::Texts DELAY_SET;
extern const i18n::Texts LEVEL_SET;
extern const i18n::Texts NO_LEVEL;
extern const i18n::Texts KNOBS_APART;

}  // namespace app::actions::messages_texts
