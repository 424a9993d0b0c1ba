/*
 * Moves a number one step and snaps it to a grid: 0.26 plus 0.5 on a 0.1 grid gives 0.8.
 */
#include "window/theme/stepper.hpp"

#include <cmath>

namespace app::view {

double stepped(double value, double step, double precision, int direction) {
  const double q = precision > 0 ? precision : step;
  if (!(q > 0)) return value + direction * step;
  return q * std::round((value + direction * step) / q);
}

}  // namespace app::view
