// The modal windows as the main window's frame draws them, once per pass, in this order: the
// password question, the dialog, then the "measured", "accepted" and "final" prompts; each later
// one stacks above the earlier ones. Window library only.
#pragma once

#include "window/dialogs/context.hpp"
#include "window/theme/theme.hpp"

namespace app::dialogs {

void modals(Context& context);

// Each draws its modal when it is pending, with the modals drawn above it in `inner`.
void password_question(Context& context, theme::FnRef<void()> inner);
void dialog(Context& context, theme::FnRef<void()> inner);
void measured_prompt(Context& context, theme::FnRef<void()> inner);
void accepted_prompt(Context& context, theme::FnRef<void()> inner);
void final_prompt(Context& context, theme::FnRef<void()> inner);

}  // namespace app::dialogs
