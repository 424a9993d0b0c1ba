/*
 * Writes one number in four language forms, capping the decimals requested at 300.
 */
#include "text/i18n_format.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace i18n {

std::array<std::string, 4> decimal(std::size_t decimals, double value) {
  return app::text::number_each(static_cast<unsigned>(std::min<std::size_t>(decimals, 300)), false, value);
}

}  // namespace i18n
