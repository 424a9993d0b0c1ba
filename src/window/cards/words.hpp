// Texts the measurement views build from their four-language templates: a template filled in
// the current language, and a level change in decibels as every card writes it.
#pragma once

#include <string>
#include <utility>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/text.hpp"

namespace app::measure_view {

template <class... A>
std::string with(const i18n::Message& message, A&&... values) {
  return fmt::format(fmt::runtime(message.text()), std::forward<A>(values)...);
}

// "+1.5 dB", "−0.5 dB": one decimal, the sign, a no-break space before the unit.
inline std::string signed_db(double db) { return text::number(1, true, db) + "\u00a0dB"; }

}  // namespace app::measure_view
