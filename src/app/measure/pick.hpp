// Which recordings of a step's results a curve is made of: the position average of a side, the
// average over both sides, or one position. The results, their curves and predictions take it.
#pragma once

#include <cstddef>
#include <variant>

namespace app::measurement {

struct Pick {
  struct Average {
    std::size_t index = 0;  // into `averages`
  };
  struct Both {};
  struct Position {
    std::size_t index = 0;  // into `recordings`
  };
  std::variant<Average, Both, Position> value;
};

}  // namespace app::measurement
