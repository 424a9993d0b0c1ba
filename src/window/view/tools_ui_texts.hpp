// The texts of the tools panel in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::view::tools_ui_texts {

extern const i18n::Texts NO_SPEAKER;
extern const i18n::Texts CONNECT_USB;
extern const i18n::Texts CLOSE_HFD;
extern const i18n::Texts TRY_DEMO;
extern const i18n::Texts CLOSES_WHEN_HELD;
extern const i18n::Texts CLOSES_WHEN_SENT;
extern const i18n::Texts CLOSES_WHEN_UPDATED;
extern const i18n::Texts CLOSES_WHEN_KEPT;
extern const i18n::Texts CLOSES_WHEN_SAVED;
extern const i18n::Texts CLOSES_UNSAVED_BY;
extern const i18n::Texts RESYNC;
extern const i18n::Texts RESYNC_HOVER;
extern const i18n::Texts DEMO_BASE_CONFIGURATION;
extern const i18n::Texts ENTER_PASSWORD;
extern const i18n::Texts CONNECTION;
extern const i18n::Texts RAW_MEASUREMENT;
extern const i18n::Texts TARGET;
extern const i18n::Texts FINAL_MEASUREMENT;

}  // namespace app::view::tools_ui_texts
