// The dialog modal and the four dialogs drawn here; the other kinds hand the modal's content to
// their own window functions.
#include <imgui.h>

#include <fmt/format.h>

#include <string>

#include "process/edition.hpp"
#include "products/models/models.hpp"
#include "text/i18n_format.hpp"
#include "update/update.hpp"
#include "window/dialogs/body_text.hpp"
#include "window/dialogs/dialog.hpp"
#include "window/dialogs/dialog_ui_texts.hpp"
#include "window/dialogs/kept_windows.hpp"
#include "window/dialogs/modals.hpp"
#include "window/dialogs/products.hpp"
#include "window/dialogs/report_windows.hpp"
#include "window/dialogs/texts.hpp"
#include "window/theme/modal.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::dialogs {

namespace {

using namespace dialog_ui_texts;

using i18n::pick;
using i18n::Texts;
using theme::Tone;

void test_profile(const TestProfile& dialog, bool& close) {
  theme::section_title(pick(TEST_PROFILE));
  if (dialog.outcome) {
    wrapped(i18n::format_current(PROFILE_READY, *dialog.outcome));
  } else if (const auto& refusal = dialog.outcome.error(); !refusal.empty()) {
    theme::status_text(Tone::Danger, pick(PROFILE_REFUSED));
    wrapped(refusal);
  } else {
    wrapped(pick(PROFILES_REMOVED));
  }
  theme::action_row([&] {
    if (theme::primary_button(pick(texts::CLOSE)).clicked) close = true;
  });
}

// The button that confirms a reset of the units' settings. Confirmed while the units are read, the
// reset would reach only the presets already read: it waits as its opener does, saying why.
bool confirm(const Context& context, std::string_view text, gate::Work work) {
  const auto wait = context.gate.why(work);
  const bool clicked = widgets::waiting_for(wait, [&] { return theme::primary_button(text).clicked; });
  return clicked && !wait;
}

void factory_settings(Context& context, bool& close) {
  theme::section_title(pick(ORIGINAL_SETTINGS));
  wrapped(pick(ORIGINAL_QUESTION));
  if (const auto refusal = sub_reset_refusal(context.devices)) {
    space(4);
    toned(Tone::Warning, refusal->text());
  }
  space(6);
  theme::action_row([&] {
    if (confirm(context, pick(RESTORE), gate::Work::OriginalSettings)) {
      context.actions.restore_factory_settings();
      close = true;
    }
    if (theme::secondary_button(pick(texts::CANCEL)).clicked) close = true;
  });
}

void eq_defaults(Context& context, bool& close) {
  theme::section_title(pick(EQ_DEFAULTS));
  wrapped(pick(EQ_DEFAULTS_TEXT));
  hint_wrapped(pick(EQ_DEFAULTS_HINT));
  space(6);
  theme::action_row([&] {
    if (confirm(context, pick(RESET), gate::Work::Equaliser)) {
      context.actions.eq_defaults();
      close = true;
    }
    if (theme::secondary_button(pick(texts::CANCEL)).clicked) close = true;
  });
}

void about(Context& context, bool& close) {
  context.actions.brand_logo();
  theme::section_title(EDITION.title);
  wrapped(i18n::format_current(VERSION, update::this_copy()));
  wrapped(pick(EDITION.description));
  if (!models::MODELS.empty()) {
    std::string list;
    for (const auto& model : models::MODELS) {
      if (!list.empty()) list += ", ";
      list += fmt::format("{} {} v{}", model->name, model->variant, model->version);
    }
    wrapped(i18n::format_current(MODELS_LINE, list));
  }
  theme::hint(pick(CREDIT));
  theme::hint(fmt::format("{} \u00b7 {}", EDITION.font_name, EDITION.font_licence));
  space(6);
  theme::action_row([&] {
    if (theme::secondary_button(pick(texts::CLOSE)).clicked) close = true;
  });
}

// The content of one pass of the dialog, drawn from this pass's copy.
void content(Context& context, const Dialog& shown, bool& close) {
  struct Draw {
    Context& context;
    bool& close;
    void operator()(const TestProfile& d) const { test_profile(d, close); }
    void operator()(const FactorySettings&) const { factory_settings(context, close); }
    void operator()(const EqDefaults&) const { eq_defaults(context, close); }
    void operator()(const About&) const { about(context, close); }
    void operator()(const Systems&) const { close = context.actions.systems_window(); }
    void operator()(const Diagnostic&) const { close = view::diagnostic_window(context); }
    void operator()(const Report&) const { close = view::report_window(context); }
    void operator()(const Products&) const { close = amps_view::window(context); }
    void operator()(const KeptMeasurements&) const { close = view::kept_measurements_window(context); }
    void operator()(const MicGuide&) const { close = view::mic_guide_window(context); }
  };
  std::visit(Draw{context, close}, shown);
}

}  // namespace

void dialog(Context& context, theme::FnRef<void()> inner) {
  constexpr const char* ID = "dialog";
  if (!context.state.dialog) {
    theme::close_if_open(ID);
    inner();
    return;
  }
  // A copy for this pass: a button may replace or clear the dialog while it is drawn.
  const Dialog shown = *context.state.dialog;
  bool close = false;
  const float width = width_of(shown, ImGui::GetMainViewport()->WorkSize.x / theme::pt(1.0f));
  const auto pass = theme::modal(ID, width, true, [&] { content(context, shown, close); }, inner, close,
                                 static_cast<int>(shown.index()));
  // Closing runs nothing else: each action runs only from its own button.
  if (close || pass.asks_close) {
    if (!close && std::holds_alternative<Systems>(shown)) context.actions.systems_window_closed();
    context.state.dialog.reset();
    // A failed send speaks of the window it happened in, not of the next one.
    context.state.report_send_failed.reset();
  }
}

}  // namespace app::dialogs
