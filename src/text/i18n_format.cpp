#include "text/i18n_format.hpp"

#include <algorithm>

#include "base/numbers.hpp"

namespace i18n {

std::array<std::string, 4> decimal(std::size_t decimals, double value) {
  const auto point = base::fixed(value, static_cast<int>(std::min<std::size_t>(decimals, 300)));
  auto comma = point;
  std::replace(comma.begin(), comma.end(), '.', ',');
  return each(comma, point, comma, comma);
}

}  // namespace i18n
