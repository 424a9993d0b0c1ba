// The refusals and warnings of units feeding one driver, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace speaker_system::coupling_texts {

extern const i18n::Texts WOULD_PLAY_NOTHING;
// English takes the level with its own decimal point; German names the frequency first.
extern const i18n::Texts WOULD_DIFFER;
// The driver, the two units and the gap each in the template's own language.
extern const i18n::Texts REFUSED;
extern const i18n::Texts PLAYS_NOTHING;
// English takes the level with its own decimal point.
extern const i18n::Texts APART;
// The driver, the two units and the gap each in the template's own language.
extern const i18n::Texts NOT_IDENTICAL;
// The two units and the driver each in the template's own language.
extern const i18n::Texts RECORDS_DIFFER;

}  // namespace speaker_system::coupling_texts
