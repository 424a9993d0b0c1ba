// The texts of the units that must play together in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::couplings_texts {

extern const i18n::Texts NOT_CONNECTED;
extern const i18n::Texts LOCKED_BY_PASSWORD;
extern const i18n::Texts UNIT_NOT_READ;
extern const i18n::Texts UNIT_REASON;
extern const i18n::Texts CONNECT_TO_SET;
extern const i18n::Texts PLAYING_NOT_READ;
extern const i18n::Texts EQUALISER_ONLY;
extern const i18n::Texts UPGRADE_INTERRUPTED;
extern const i18n::Texts DEMO_BASE;
extern const i18n::Texts FIR_MISSING;

}  // namespace app::device::couplings_texts
