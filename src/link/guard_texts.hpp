// The write guard's refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include <array>
#include <string_view>

#include "text/i18n.hpp"

namespace guard::guard_texts {

extern const std::array<std::string_view, 4> AND;
extern const i18n::Texts PRESET;
extern const i18n::Texts NO_SERIAL;
extern const i18n::Texts IMAGE_SIZE;
extern const i18n::Texts UNREADABLE;
extern const i18n::Texts UNUSED_OUTPUT;
extern const i18n::Texts HEAD_FILTERS;
extern const i18n::Texts HEAD_DELAY;
extern const i18n::Texts HEAD_DELAYS;
extern const i18n::Texts SUB_COILS;
extern const i18n::Texts INVERTED_SUB;
extern const i18n::Texts MEASUREMENT_PROGRAM;
extern const i18n::Texts SUB_UNKNOWN;
extern const i18n::Texts SUB_LEVEL;
extern const i18n::Texts FIR_OUTPUT;
extern const i18n::Texts SUB_NOT_IN_FIR;
extern const i18n::Texts SUB_FIR_OFF;
extern const i18n::Texts FIR_MISSING;
extern const i18n::Texts NO_GUARD;

}  // namespace guard::guard_texts
