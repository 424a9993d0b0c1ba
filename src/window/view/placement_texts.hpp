// The texts of the units found and placed in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::placement_texts {

extern const i18n::Texts ONE_SPEAKER;
extern const i18n::Texts SPEAKERS;
extern const i18n::Texts ONE_SUBWOOFER;
extern const i18n::Texts SUBWOOFERS;
extern const i18n::Texts BOTH_DETECTED;
extern const i18n::Texts DETECTED;
extern const i18n::Texts ONE_SUB_ALONE;
extern const i18n::Texts SUBS_ALONE;
extern const i18n::Texts IDENTIFIED;
extern const i18n::Texts SPEAKERS_ONE_SUB_BOTH_SIDES;
extern const i18n::Texts SPEAKERS_SUBS_BOTH_SIDES;

}  // namespace app::view::placement_texts
