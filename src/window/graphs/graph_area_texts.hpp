// The names of the graphs' curves in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include <array>

#include "text/i18n.hpp"
#include "window/graphs/graph_area.hpp"

namespace app::measure_view::graph_area_texts {

extern const std::array<i18n::Texts, CURVES> CURVE_NAMES;
extern const i18n::Texts PROPOSAL;
extern const i18n::Texts LAST;
extern const i18n::Texts ANECHOIC_NAME;

}  // namespace app::measure_view::graph_area_texts
