// The equaliser panel and the "eq-tools" card as the main window draws them (window library).
#pragma once

#include "window/dialogs/eq_panel.hpp"
#include "window/theme/theme_cards.hpp"

namespace app::view {

// The panel's content, at the bottom of the central area.
void equaliser(EqContext& context);
// The "Equaliser" step card of the tools panel, with the step's header record.
void eq_tools(EqContext& context, const theme::StepHeader& header);
// The card's body below the link row.
void eq_tools_body(EqContext& context, bool can_send);

}  // namespace app::view
