// The application's pass of drawing: the main window over the application state, with the
// application standing in for what the window asks of it.
#include <imgui.h>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/dialogs/eq_views.hpp"
#include "app/dialogs/modals.hpp"
#include "app/measure/trim.hpp"
#include "app/mic_cal.hpp"
#include "app/mic_guide.hpp"
#include "app/theme.hpp"
#include "app/view.hpp"
#include "app/view/manager.hpp"
#include "app/view/parts_ui.hpp"
#include "app/view/step_bodies.hpp"
#include "edition.hpp"
#include "platform/dialogs.hpp"
#include "platform/paths.hpp"

#include <fmt/format.h>

namespace app {
namespace {

// The desktop's file dialogs answer on a later pass, so one service lives as long as the process.
platform::dialogs::Dialogs& native_dialogs() {
  static const auto dialogs = platform::dialogs::gtk();
  return *dialogs;
}

// What the measurement cards ask of the application.
class CardActions final : public measure_view::Actions, public measure_view::AutoEqActions {
 public:
  explicit CardActions(App& app) : app_(app) {}

  void measure_raw() override { app_.measure_raw(); }
  void open_report() override { app_.dialog = Dialog(dialog::Report{}); }
  void delete_position(std::size_t recording) override {
    // The application keeps no store of kept measurements yet: only the assistant's results change.
    measure::delete_position(app_.assistant, recording, std::nullopt, nullptr);
  }
  void unmute_global_muted() override { app_.devices.unmute_global_muted(); }
  std::optional<std::string> choose_calibration(const std::filesystem::path& file) override {
    const auto folder = platform::paths::data_folder(EDITION.app_id);
    auto chosen = mic_cal::choose(app_.settings.measure, file,
                                  folder ? std::optional(*folder / "calibration") : std::nullopt);
    if (!chosen) return chosen.error();
    return std::nullopt;
  }
  std::string position_hint(std::size_t position) override {
    return fmt::format("{} — {}", mic_guide::position_name(position), mic_guide::position_text(position));
  }

  bool under_way() const override {
    return app_.assistant.auto_eq.job.has_value() || !app_.assistant.auto_eq.sides.empty();
  }
  void start_auto_eq() override { app_.auto_eq_start.pending = true; }
  void dry_changed(bool dry) override { app_.devices.dry = dry; }

 private:
  App& app_;
};

// What the modal windows ask of the application. Operations the application does not offer yet
// answer so that nothing is reported done when it was not.
class ModalActions final : public dialogs::Actions {
 public:
  ModalActions(App& app, view::Context*& window) : app_(app), window_(window) {}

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
  view::Context*& window_;
};

// What the equaliser panel and its card ask of the application. The automatic equaliser's
// blocks and the bass shelf row need contexts the application does not build yet.
class EqualiserActions final : public view::EqActions {
 public:
  EqualiserActions(App& app, view::Context*& window) : app_(app), window_(window) {}

  bool eq_on() const override { return app_.eq_on(); }
  std::optional<eq_editor::Groups> eq_groups() const override { return app_.eq_groups(); }
  std::vector<eqlimits::Limits> eq_limits() const override { return app_.eq_limits().value_or(std::vector<eqlimits::Limits>{}); }
  void eq_changed() override { app_.eq_changed(); }
  void undo() override { app_.undo(); }
  void redo() override { app_.redo(); }
  bool can_undo() const override { return !app_.history.undo_steps().empty(); }
  bool can_redo() const override { return !app_.history.redo_steps().empty(); }
  std::vector<std::optional<measure::Side>> proposal_sides() const override {
    std::vector<std::optional<measure::Side>> sides;
    for (const auto& draft : app_.assistant.auto_eq.drafts) sides.push_back(draft.side);
    return sides;
  }
  std::span<eqmodel::EqModel> proposal_eqs(std::size_t index) override {
    auto& drafts = app_.assistant.auto_eq.drafts;
    if (index >= drafts.size()) return {};
    return drafts[index].eqs;
  }
  void proposals_retouched() override {}
  void draft_bar(std::size_t, bool) override {}
  void auto_eq_block() override {}
  void link_row() override {
    if (window_) view::link_row(*window_, 0);
  }
  void bass_shelf_row() override {}
  void open_eq_defaults() override { app_.dialog = Dialog(dialog::EqDefaults{}); }

 private:
  App& app_;
  view::Context*& window_;
};

// What the modal windows keep between passes beyond the application's own fields (the typed
// password, the prompts after a measurement and a failed send). The application holds no such
// state yet, and the typed password must not be copied into a field of its own, so it lives here
// for the process's one window.
dialogs::State& modal_state() {
  static dialogs::State state;
  return state;
}

// What the window asks of the application, answered from its state and actions. The step cards'
// bodies, the equaliser panel and its card and the modal windows are drawn over the application;
// the graphs and the update notices are not drawn here yet.
class WindowActions final : public view::Actions {
 public:
  explicit WindowActions(App& app) : app_(app) {}

  std::vector<measure::Step> steps() const override { return app_.steps(); }
  std::optional<measure::Step> next_step() const override { return app_.next_step(); }
  bool loading() const override { return app_.loading(); }
  std::optional<i18n::Message> another_preset() const override { return app_.another_preset(); }
  bool eq_accepted() const override { return app_.acceptance.eq_accepted; }

  void set_per_preset(bool on) override { app_.set_per_preset(on); }
  void switch_demo(bool demo) override {
    view::replace_manager(app_.devices, device::Devices::create(demo), app_.base, app_.wanted);
  }
  void load_base(std::optional<std::filesystem::path> file) override { app_.load_base(std::move(file)); }
  std::optional<i18n::Message> name_units(const models::SpeakerModel& model) override {
    const auto amps = model.system.models();
    return app_.name_units(model.canonical_name, std::nullopt, amps);
  }
  void open(view::Window window) override {
    switch (window) {
      case view::Window::Products: app_.dialog = Dialog(dialog::Products{}); break;
      case view::Window::FactorySettings: app_.dialog = Dialog(dialog::FactorySettings{}); break;
      case view::Window::Diagnostic: app_.dialog = Dialog(dialog::Diagnostic{}); break;
      case view::Window::Systems: app_.dialog = Dialog(dialog::Systems{}); break;
      case view::Window::About: app_.dialog = Dialog(dialog::About{}); break;
    }
  }
  void open_test_profile(std::string text) override {
    app_.dialog = Dialog(dialog::TestProfile{std::unexpected(std::move(text))});
  }
  void clear_report_sent() override { app_.report_sent = false; }
  bool updates_checkable() const override { return app_.updater->location().kind != ::update::Location::Kind::Unbundled; }
  void check_updates() override { app_.updater->check_now(); }
  void open_url(std::string_view url) override { spdlog::info("documentation: {}", url); }
  std::optional<std::filesystem::path> pick_file(std::string_view, std::string_view) override { return std::nullopt; }
  std::optional<std::filesystem::path> storage_folder() const override { return platform::paths::data_folder(EDITION.app_id); }
  void repaint_after(std::chrono::milliseconds) override {}

  void modals() override {
    dialogs::State& state = modal_state();
    state.dialog = std::move(app_.dialog);
    state.report_note = std::move(app_.report_note);
    state.sent = app_.report_sent;
    state.start_over = app_.start_over;
    state.scroll_to = app_.scroll_to;
    state.accepted = app_.acceptance.prompt;
    measure::DevicesAmps amps(app_.devices);
    ModalActions actions(app_, window_);
    dialogs::Context context{state,       app_.devices, app_.base,     app_.wanted, app_.assistant, amps,
                             app_.settings, app_.systems, actions, app_.admin};
    dialogs::modals(context);
    app_.dialog = std::move(state.dialog);
    app_.report_note = std::move(state.report_note);
    app_.report_sent = state.sent;
    app_.start_over = state.start_over;
    app_.scroll_to = state.scroll_to;
    app_.acceptance.prompt = state.accepted;
  }

  // The window's context of this pass, for the parts the modal windows borrow.
  view::Context* window_ = nullptr;

  void eq_tools(const view::StepCard& card) override {
    with_equaliser([&](view::EqContext& eq) { view::eq_tools(eq, view::header_of(card)); });
  }
  void equaliser() override {
    with_equaliser([](view::EqContext& eq) { view::equaliser(eq); });
  }

  void card_body(measure::Step step) override {
    measure::DevicesAmps amps(app_.devices);
    CardActions actions(app_);
    measure_view::Context cards{app_.assistant, amps, app_.settings.measure, native_dialogs(), actions,
                                app_.settings.expert, app_.admin, app_.acceptance.eq_accepted,
                                app_.another_preset(), app_.knobs_apart(), &app_.calibration_error};
    view::step_body(step, cards, view::TargetParts{app_.settings.measure.eq_target, app_.devices.system.get(), &actions});
  }

 private:
  template <class Draw>
  void with_equaliser(Draw&& draw) {
    EqualiserActions actions(app_, window_);
    view::EqContext eq{app_.devices,  app_.wanted, app_.eq_editor, app_.settings, app_.assistant.both_sides,
                       app_.assistant.raw, actions};
    draw(eq);
  }

  App& app_;
};

}  // namespace

void App::ui() {
  theme::use_dark(theme::uses_dark(settings.theme, desktop_dark));
  WindowActions actions(*this);
  std::optional<std::pair<double, view::Instant>> volume;
  if (volume_edit.at) volume.emplace(volume_edit.volume_db, *volume_edit.at);
  std::optional<view::BaseInfo> base_info;
  if (base) base_info = view::BaseInfo{base->file(), {}};
  view::Context context{settings,    admin,   devices,     base,   wanted, assistant, systems,
                        guide,       scroll_to, volume,    startup_note, base_note, base_info,
                        close_requested_at.has_value(), now(), actions};
  actions.window_ = &context;
  view::show(context);
  if (volume) volume_edit = VolumeEdit{volume->first, volume->second};
}

}  // namespace app
