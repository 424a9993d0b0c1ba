// Why the diagnostic waits, in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::report_windows_texts {

extern const i18n::Texts WAITS_FOR_UPDATE;
extern const i18n::Texts WAITS_FOR_MEASUREMENT;
extern const i18n::Texts WAITS_FOR_PUT_BACK;
extern const i18n::Texts WAITS_FOR_SOUND;

}  // namespace app::view::report_windows_texts
