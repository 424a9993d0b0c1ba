// The texts of the amplifier upgrade's offer in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::amp_upgrade::amp_upgrade_texts {

extern const i18n::Texts BASE_IN_PRESET_1;
extern const i18n::Texts SETTINGS_RESET;
extern const i18n::Texts SETTINGS_KEPT;

}  // namespace app::amp_upgrade::amp_upgrade_texts
