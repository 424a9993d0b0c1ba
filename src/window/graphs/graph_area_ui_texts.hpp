// The texts of the graph area in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::graph_area_ui_texts {

extern const i18n::Texts BOTH;
extern const i18n::Texts ALONE;
extern const i18n::Texts ANECHOIC;
extern const i18n::Texts ANECHOIC_HELP;
extern const i18n::Texts RESPONSE;
extern const i18n::Texts PHASES;
extern const i18n::Texts TIME;
extern const i18n::Texts IMPULSE;
extern const i18n::Texts STEP;
extern const i18n::Texts ZOOM;
extern const i18n::Texts ZOOM_HELP;
extern const i18n::Texts EMPTY;
extern const i18n::Texts RESPONSE_CAPTION;
extern const i18n::Texts PHASE_CAPTION;
extern const i18n::Texts IMPULSE_CAPTION;
extern const i18n::Texts STEP_CAPTION;
extern const i18n::Texts EMPTY_UNTIL_IDENTIFIED;

}  // namespace app::measure_view::graph_area_ui_texts
