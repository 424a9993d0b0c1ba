// The texts of the amplifier upgrade in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::upgrade_texts {

extern const i18n::Texts UPGRADE_RUNNING;
extern const i18n::Texts PLEASE_WAIT;
extern const i18n::Texts CONNECT_ALL_UNITS;
extern const i18n::Texts NO_UNIT_WITH_ID;
extern const i18n::Texts SAME_PLACE;
extern const i18n::Texts NO_PLACE;
extern const i18n::Texts UNIT_DISCONNECTED;

}  // namespace app::device::upgrade_texts
