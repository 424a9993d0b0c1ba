// The modal windows over the application: their state carried in and out of the application's
// fields each pass, their actions answered by the application.
#include "app/app.hpp"
#include "app/dialogs/modals.hpp"
#include "app/measure/amps.hpp"
#include "app/mic_guide.hpp"
#include "app/ui/adapters.hpp"
#include "app/view/parts_ui.hpp"

namespace app::ui {
namespace {

// What the modal windows ask of the application. Operations the application does not offer yet
// answer so that nothing is reported done when it was not.
class ModalActions final : public dialogs::Actions {
 public:
  ModalActions(App& app, view::Context* window) : app_(app), window_(window) {}

  void eq_defaults() override { app_.eq_defaults(); }
  void start_raw() override { app_.start_raw(); }
  void request_final() override { app_.assistant.request = true; }
  void reset_auto_eq() override { app_.assistant.auto_eq = measure::AutoEq{}; }
  bool has_proposals() const override { return !app_.assistant.auto_eq.drafts.empty(); }
  bool restore_pending() const override { return app_.before_raw.has_value(); }
  void follow_sub(device::Instant) override {}
  std::vector<dialogs::Gap> target_gaps() const override { return {}; }
  bool systems_window() override { return false; }
  void mic_guide(std::optional<std::size_t> position, float width) override {
    mic_guide::show(position.has_value(), position.value_or(0), width);
  }
  // The edition's logo is not drawn by the window yet.
  void brand_logo() override {}
  void input_row() override {
    if (window_) view::input_row(*window_);
  }
  std::expected<void, std::string> send_measurement_report(measure::MeasurementReport, std::string) override {
    return std::unexpected(std::string(not_sent().text()));
  }
  std::expected<void, std::string> send_report(std::string, report::Kind, std::vector<report::Attachment>) override {
    return std::unexpected(std::string(not_sent().text()));
  }

 private:
  static i18n::Message not_sent() {
    return i18n::Message("Le rapport ne peut pas être envoyé depuis cette version.",
                         "The report cannot be sent from this version.",
                         "Der Bericht kann aus dieser Version nicht gesendet werden.",
                         "Rapporten kan ikke sendes fra denne versjonen.");
  }
  App& app_;
  view::Context* window_;
};

// What the modal windows keep between passes beyond the application's own fields (the typed
// password, the prompts after a measurement and a failed send). The application holds no such
// state yet, and the typed password must not be copied into a field of its own, so it lives here
// for the process's one window.
dialogs::State& modal_state() {
  static dialogs::State state;
  return state;
}

}  // namespace

void modals(App& app, view::Context* window) {
  dialogs::State& state = modal_state();
  state.dialog = std::move(app.dialog);
  state.report_note = std::move(app.report_note);
  state.sent = app.report_sent;
  state.start_over = app.start_over;
  state.scroll_to = app.scroll_to;
  state.accepted = app.acceptance.prompt;
  measure::DevicesAmps amps(app.devices);
  ModalActions actions(app, window);
  dialogs::Context context{state,        app.devices, app.base,    app.wanted, app.assistant, amps,
                           app.settings, app.systems, actions,     app.admin};
  dialogs::modals(context);
  app.dialog = std::move(state.dialog);
  app.report_note = std::move(state.report_note);
  app.report_sent = state.sent;
  app.start_over = state.start_over;
  app.scroll_to = state.scroll_to;
  app.acceptance.prompt = state.accepted;
}

}  // namespace app::ui
