// The texts of the measurement files in the four languages: why a WAV file is refused.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace measure::exports::export_texts {

extern const i18n::Texts NO_HEADER;
extern const i18n::Texts SHORT_FMT;
extern const i18n::Texts SHORT_EXTENSIBLE;
extern const i18n::Texts UNKNOWN_SUB_FORMAT;
extern const i18n::Texts UNSUPPORTED_CODE;
extern const i18n::Texts NO_CHANNEL;
extern const i18n::Texts RATE_ZERO;
extern const i18n::Texts UNSUPPORTED_BITS;
extern const i18n::Texts BLOCK_ALIGN;
extern const i18n::Texts DATA_BEFORE_FMT;
extern const i18n::Texts SHORT_DATA;
extern const i18n::Texts NO_DATA;
extern const i18n::Texts NO_FMT;
extern const i18n::Texts CHANGED_SINCE_READ;
extern const i18n::Texts PATH_REASON;

}  // namespace measure::exports::export_texts
