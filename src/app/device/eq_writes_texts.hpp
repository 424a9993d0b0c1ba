// The equaliser writes' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::eq_writes_texts {

extern const i18n::Texts EQ_NOT_SENT;
extern const i18n::Texts BASS_NOT_KEPT;
extern const i18n::Texts RESERVED_NOT_KEPT;

}  // namespace app::device::eq_writes_texts
