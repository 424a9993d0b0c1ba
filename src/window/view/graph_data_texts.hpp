// The notes and captions of the measurement graphs in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::measure_view::graph_data_texts {

extern const i18n::Texts MEASURED_WITH;
extern const i18n::Texts UNKNOWN_SUB;
extern const i18n::Texts SUB_LEFT_AS_SET;
extern const i18n::Texts NO_CAL;
extern const i18n::Texts CAL;
extern const i18n::Texts FAILED;
extern const i18n::Texts MEASUREMENT_UNUSABLE;
extern const i18n::Texts TO_CHECK;
extern const i18n::Texts FINE;
extern const i18n::Texts WITH_EQ;
extern const i18n::Texts WITH_PROPOSAL;

}  // namespace app::measure_view::graph_data_texts
