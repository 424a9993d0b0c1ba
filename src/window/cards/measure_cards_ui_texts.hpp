// The texts of the measurement cards in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::measure_cards_ui_texts {

extern const i18n::Message MEASURE;
extern const i18n::Message MEASURE_HOVER;
extern const i18n::Message MEASURE_HOVER_ADDS;
extern const i18n::Message MEASURE_HOVER_STOP;
extern const i18n::Message MIC_HINT;
extern const i18n::Message POSITIONS;
extern const i18n::Message POSITIONS_HOVER;
extern const i18n::Message KEPT_OF;
extern const i18n::Message KEPT_HOVER;
extern const i18n::Message KEPT_HOVER_START_OVER;
extern const i18n::Message KEPT_HOVER_REPLACES;
extern const i18n::Message DELETE_HOVER;
extern const i18n::Message DELETE_TITLE;
extern const i18n::Message DELETE_TEXT;
extern const i18n::Message DELETE;
extern const i18n::Message CANCEL_DELETE;
extern const i18n::Message MEASURE_RESULT;
extern const i18n::Message MEASURE_RESULT_HOVER;
extern const i18n::Message EXPORT;
extern const i18n::Message EXPORT_HOVER;
extern const i18n::Message EXPORT_TITLE;
extern const i18n::Message WRITTEN;

}  // namespace app::measure_view::measure_cards_ui_texts
