// The program arguments' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::args_texts {

extern const i18n::Texts BASE_FILE_IGNORED;

}  // namespace app::args_texts
