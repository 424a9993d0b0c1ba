// The value stepper: a minus button, a slider, a plus button and a typed value, through which the
// bass shelf row and the target's bass edit one number. The steps are worked out here; `stepper`
// (`stepper_ui.hpp`, window library) draws it. It keeps nothing: the caller holds the value and clamps it after.
#pragma once

namespace app::view {

// The value one step down (direction −1) or up (+1), on the precision's grid (the step's when
// the precision is not above 0), halves rounded away from zero. Not clamped.
double stepped(double value, double step, double precision, int direction);

struct StepperRange {
  double min = 0;
  double max = 0;
};

}  // namespace app::view
