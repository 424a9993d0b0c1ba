// The range of sub delays the sub card's tests offer, as the application hands it to the card.
#pragma once

#include <cstdint>
#include <utility>

#include "window/cards/sub_card.hpp"

namespace cards_test {

inline const app::measure_view::SubDelayRange RANGE{std::pair<std::int64_t, std::int64_t>{-900, 1000}};

}  // namespace cards_test
