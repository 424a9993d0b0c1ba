// The equaliser model's refusals and notes in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace eqmodel::eqmodel_texts {

extern const i18n::Texts BAND_OUT_OF_RANGE;
extern const i18n::Texts CANNOT_ENCODE;
extern const i18n::Texts BAND_RECALCULATED;
extern const i18n::Texts BAND_FOREIGN;
extern const i18n::Message BLOCK_EMPTY;

}  // namespace eqmodel::eqmodel_texts
