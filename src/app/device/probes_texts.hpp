// The probes' texts in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::probes_texts {

extern const i18n::Texts NO_PROBE;

}  // namespace app::device::probes_texts
