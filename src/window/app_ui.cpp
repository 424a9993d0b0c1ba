// The application's pass of drawing: the main window over the application state, with the
// application standing in for what the window asks of it.
#include <imgui.h>

#include "app/amp_upgrade.hpp"
#include "app/app.hpp"
#include "platform/dialogs.hpp"
#include "platform/paths.hpp"
#include "process/edition.hpp"
#include "window/theme/theme.hpp"
#include "window/ui/adapters.hpp"
#include "window/update_card.hpp"
#include "window/view/graph_data.hpp"
#include "window/view/view.hpp"

namespace app {
namespace {

// What the window asks of the application, answered from its state and actions; what it asks of
// the shell goes to the pass's viewport, when the window is drawn by one.
class WindowActions final : public view::Actions {
 public:
  // The viewport may be null, when the pass is drawn without a shell; the methods that use it test
  // for that. The application is borrowed, and the object lives for one pass.
  WindowActions(App& app, Viewport* viewport) : app_(app), viewport_(viewport) {}

  std::vector<measurement::Step> steps() const override { return app_.steps(); }
  std::optional<measurement::Step> next_step() const override { return app_.next_step(); }
  bool loading() const override { return app_.loading(); }
  std::optional<i18n::Message> another_preset() const override { return app_.another_preset(); }
  bool eq_accepted() const override { return app_.eq_applied(); }

  void set_per_preset(bool on) override { app_.set_per_preset(on); }
  void change_settings(Settings settings) override { app_.change_settings(std::move(settings)); }
  void switch_demo(bool demo) override { app_.switch_manager(demo); }
  void place(std::string_view key, speaker_system::Side side) override { app_.place(key, side); }
  void load_base(std::optional<std::filesystem::path> file) override { app_.load_base(std::move(file)); }
  std::optional<i18n::Message> name_units(const models::SpeakerModel& model) override {
    const auto amps = model.system.models();
    return app_.name_units(model.canonical_name, std::nullopt, amps);
  }
  void open(view::Window window) override {
    // There is no default case, so a compiler can warn about a window added to the enumeration but
    // not here; such a value would open nothing.
    switch (window) {
      case view::Window::Products: app_.open(Dialog(dialog::Products{})); break;
      case view::Window::FactorySettings: app_.open(Dialog(dialog::FactorySettings{})); break;
      case view::Window::Diagnostic: app_.open(Dialog(dialog::Diagnostic{})); break;
      case view::Window::Systems: app_.open(Dialog(dialog::Systems{})); break;
      case view::Window::About: app_.open(Dialog(dialog::About{})); break;
    }
  }
  void open_test_profile(std::string text) override {
    // The text goes into the error side of the dialog's std::expected, so the dialog opens with a
    // text and no value.
    app_.open(Dialog(dialog::TestProfile{std::unexpected(std::move(text))}));
  }
  void clear_report_sent() override { app_.clear_report_sent(); }
  void set_link(std::size_t which, device::Link link) override { app_.set_link(which, link); }
  void show_speaker(std::size_t slot) override { app_.show_speaker(slot); }
  void resync() override { app_.resync(); }
  void set_volume(double volume_db) override { app_.set_volume(volume_db); }
  void set_listen(device::Listen selection) override { app_.set_listen(selection); }
  void restore_sound() override { app_.restore_sound(); }
  void set_input(ampwire::status::Source source) override { app_.set_input(source); }
  void select_preset(std::uint8_t preset) override { app_.select_preset(preset); }
  void identify(std::string_view key) override { app_.identify(key); }
  void stop_identify() override { app_.stop_identify(); }
  void ask_password(std::string_view key) override { app_.ask_password(key); }
  void show_problem(i18n::Message why) override { app_.show_problem(std::move(why)); }
  void show_side(speaker_system::Side side) override { ui::show_side(app_, app_.views().graph_view, side); }
  bool updates_checkable() const override {
    // Every kind of location except Unbundled counts as checkable.
    return app_.updater().location().kind != update::Location::Kind::Unbundled;
  }
  void check_updates() override { app_.check_updates(); }
  void open_url(std::string_view url) override {
    // Without a viewport the request is dropped without a message.
    if (viewport_) viewport_->open_url(url);
  }
  // Dereferenced without a test: it relies on ensure_file_dialogs, which draw_window calls before
  // anything is drawn.
  platform::dialogs::Dialogs& file_dialogs() override { return *app_.file_dialogs(); }
  std::optional<std::filesystem::path> storage_folder() const override { return platform::paths::data_folder(EDITION.app_id); }
  void repaint_after(std::chrono::milliseconds delay) override {
    if (viewport_) viewport_->request_repaint_after(delay);
  }

  // This and the next three hand on window_, which is null until draw_window sets it; they must
  // not be called before that.
  void modals() override { ui::modals(app_, window_); }
  void eq_tools(const view::StepCard& card) override { ui::eq_tools(app_, window_, card); }
  void equaliser() override { ui::equaliser(app_, window_); }
  void graphs() override { ui::graphs(app_, window_); }
  void card_body(measurement::Step step) override { ui::card_body(app_, step); }
  // The self-update's notices, and the amplifier update's window stacked above them.
  void floating() override {
    // Read once, so both kinds of notice and the answer to the update judge by the same state of
    // the measurement.
    const bool measuring = app_.assistant().run().has_value();
    // Has to come before the amplifier part, which needs the offset it returns to stack its notice
    // above these.
    const self_update::Shown shown = self_update::show(app_.updater(), measuring);
    app_.answer_update(shown.answer, measuring);
    if (shown.repaint_after) repaint_after(*shown.repaint_after);
    // The choice carries its own copy of the offer, so the upgrade may replace the record that the
    // window was drawn from.
    if (const auto chosen = amp_upgrade::show(app_.views().amp_upgrade, app_.devices(), measuring, shown.offset,
                                              app_.waits(App::Work::AmplifierUpdate)))
      app_.upgrade(*chosen);
  }

  // The window's context of this pass, for the parts the modal windows borrow.
  view::Context* window_ = nullptr;

 private:
  App& app_;
  Viewport* viewport_;
};

// Prepares one pass and draws it. The order matters: dialogs and theme first, then the actions,
// then the context that refers to them, and the drawing last.
void draw_window(App& app, Viewport* viewport) {
  app.ensure_file_dialogs(platform::dialogs::gtk);
  // The choice between dark and light is made again on each pass, from the setting and the
  // desktop's state, so a change of either shows in the next drawing.
  theme::use_dark(theme::uses_dark(app.settings().theme, app.desktop_dark()));
  WindowActions actions(app, viewport);
  // Stays empty when no base is loaded; otherwise it holds the file and the project's SHA-256.
  std::optional<view::BaseInfo> base_info;
  if (app.base()) base_info = view::BaseInfo{app.base()->file(), app.base()->project().sha256};
  // The context and the actions refer to each other, which works because both are locals of this
  // function and neither is used after it returns.
  view::Context context{app.settings(),       app.admin(),     app.devices(), app.amps(), app.base(),
                        app.wanted(),         app.assistant(),   app.systems(), app.views(),
                        app.startup_note(), app.base_note(), base_info,   app.close_requested_at().has_value(),
                        app.now(),          actions};
  // Asked only once a close has been requested; until then the field keeps its initial value.
  if (app.close_requested_at()) context.close_holds = app.close_holds();
  context.close_ends_by = app.close_ends_by();
  context.settings_not_written = app.settings_not_written();
  context.gate = app.gate();
  // Units and measurements are reported apart, since the start may lack one and not the other.
  context.units_unread = app.start_lacks(App::Needs::Units);
  context.measurements_unread = app.start_lacks(App::Needs::Measurements);
  // Must precede view::show: the modal windows, the equaliser and the graphs receive the context
  // through this pointer.
  actions.window_ = &context;
  // The raw card says again, as it draws it, that its confirmation is up: one not drawn is not.
  app.views().confirming_deletion = false;
  // The context has to be complete by now, as the callback draws the main window from it.
  ui::with_systems_notices(app, context, [&] { view::show(context); });
}

}  // namespace

// Draws without a shell: opening a URL and asking for a later repaint then do nothing, and the
// rest of the pass is the same.
void App::ui() { draw_window(*this, nullptr); }
void App::ui(Viewport& viewport) { draw_window(*this, &viewport); }

}  // namespace app
