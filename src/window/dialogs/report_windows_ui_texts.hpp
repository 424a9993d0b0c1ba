// The texts of the report windows in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::report_windows_ui_texts {

extern const i18n::Texts WHAT_HAPPENED;
extern const i18n::Texts REPORT_TITLE;
extern const i18n::Texts REPORT_TEXT;
extern const i18n::Texts REPORT_SENT;
extern const i18n::Texts DIAGNOSTIC_TITLE;
extern const i18n::Texts DIAGNOSTIC_TEXT;
extern const i18n::Texts DIAGNOSTIC_SENT;
extern const i18n::Texts NO_AMPLIFIER;
extern const i18n::Texts NOT_SENT;
extern const i18n::Texts SEND;

}  // namespace app::view::report_windows_ui_texts
