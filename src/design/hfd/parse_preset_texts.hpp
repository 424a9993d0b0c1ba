// The texts of the reader's preset level in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace hfd::parse::parse_preset_texts {

extern const i18n::Message ORDER_FROM_TITLES;
extern const i18n::Message ORDER_FROM_FILE;
extern const i18n::Texts MISSING_COEFFICIENT;
extern const i18n::Texts IMPULSE_BLOCKS;
extern const i18n::Texts OUTPUT_FIRS;
extern const i18n::Message NO_DELAY_ELEMENT;
extern const i18n::Message GLOBAL_DELAYS;
extern const i18n::Message CHANNEL_DELAYS;
extern const i18n::Message NO_DELAY_BLOCK;
extern const i18n::Texts GAIN_BLOCKS;
extern const i18n::Message NO_GAIN_ELEMENT;
extern const i18n::Texts UNKNOWN_BLOCK;
extern const i18n::Message COEFFICIENT_NO_INDEX;
extern const i18n::Texts COEFFICIENT_NO_VALUE;
extern const i18n::Texts COEFFICIENT_GAP;
extern const i18n::Texts DUPLICATE_BLOCK;
extern const i18n::Message TWO_INPUT_FIRS;

}  // namespace hfd::parse::parse_preset_texts
