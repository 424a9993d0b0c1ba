// The refusals of a system's composition and of the assignment of places, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace speaker_system::compose_texts {

extern const i18n::Message NO_AMPLIFIER;
extern const i18n::Message SIDE_NEEDED;
extern const i18n::Message MIXED_SUB_SIGNALS;
extern const i18n::Texts TOO_MANY_SUBS_WITH_SPEAKERS;
extern const i18n::Texts TOO_MANY_SUBS;
// Each language takes the side in its own words.
extern const i18n::Texts TWO_ON_SIDE;
// These two take the composition in each language's own words.
extern const i18n::Texts PLACES_TAKEN;
extern const i18n::Texts NO_MATCH;
extern const i18n::Texts NAME_GIVES_NO_PLACE;
extern const i18n::Texts WRONG_MODULE;
extern const i18n::Texts NAME_TAKEN;
extern const i18n::Texts MUST_BE_MASTER;
extern const i18n::Texts MASTER_ELSEWHERE;

}  // namespace speaker_system::compose_texts
