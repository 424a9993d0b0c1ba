// A level change in decibels as every measurement card writes it.
#pragma once

#include <string>

#include "text/text.hpp"

namespace app::measure_view {

// "+1.5 dB", "−0.5 dB": one decimal, the sign, a no-break space before the unit.
inline std::string signed_db(double db) { return text::number(1, true, db) + "\u00a0dB"; }

}  // namespace app::measure_view
