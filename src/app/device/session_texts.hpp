// The texts of the measurement sessions' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::session_texts {

extern const i18n::Texts UNIT_REFUSAL;
extern const i18n::Texts NOT_READ;
extern const i18n::Texts NO_JOURNAL_FOLDER;
extern const i18n::Texts ALREADY_MEASURING;
extern const i18n::Texts NO_SPEAKER;
extern const i18n::Texts STILL_BUSY;
extern const i18n::Texts CONNECT_ALL;
extern const i18n::Texts NO_SERIAL_NUMBER;
extern const i18n::Texts NOT_RECOGNISED;
extern const i18n::Texts NOT_TUNED;
extern const i18n::Texts LOCKED;
extern const i18n::Texts NOT_RESTORED;
extern const i18n::Texts PLAYS_TEMPORARY;
extern const i18n::Texts INCOMPLETE_PRESET;
extern const i18n::Texts NOT_MEASURING;
extern const i18n::Texts NOT_IN_MEASUREMENT;

}  // namespace app::device::session_texts
