// The content checks' refusals in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace amplink::worker::content_texts {

extern const i18n::Message LOGO_UNKNOWN;

}  // namespace amplink::worker::content_texts
