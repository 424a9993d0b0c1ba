// Plants wanted values as the views, the units or an earlier run would have left them, so that a
// test can start from there.
#pragma once

#include <cstddef>
#include <vector>

#include "app/device/wanted.hpp"

namespace app::device {

struct WantedRig {
  Wanted& wanted;

  std::vector<eqmodel::EqModel>& eqs() { return wanted.eqs_; }
  std::vector<SlotValues>& per_slot() { return wanted.per_slot_; }
  model::Adjustments& adjustments() { return wanted.adjustments_; }
  std::size_t& shown() { return wanted.shown_; }
  Links& links() { return wanted.links_; }
};

}  // namespace app::device
