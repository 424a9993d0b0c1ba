// The listening choices' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::device::listen_texts {

extern const i18n::Texts STILL_SENDING;

}  // namespace app::device::listen_texts
