// The texts of the graphs' actions in the four languages.
// Kept apart from the logic so that a translator finds every text of the module in one place.
#pragma once

#include "text/i18n.hpp"

namespace app::ui::graph_actions_texts {

extern const i18n::Texts TITLE;

}  // namespace app::ui::graph_actions_texts
