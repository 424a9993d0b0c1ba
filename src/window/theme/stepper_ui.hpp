// The value stepper's drawing: − button, slider, + button and the caller's drag value in one row.
// Used by the bass shelf row and the target's bass.
#pragma once

#include <string_view>

#include "window/theme/stepper.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/widgets.hpp"

namespace app::view {

// Draws the stepper on `value` under `id`; `drag` is the caller's drag value on the same number,
// placed last. A press on the slider's track moves the value by at most `step`, as the buttons
// do; only the thumb dragged or a typed value makes a bigger change. Sets "changed" when any
// part changed the value.
theme::Response stepper(std::string_view id, double& value, StepperRange range, double step, double precision,
                        widgets::DragCustom drag);

}  // namespace app::view
