// The application's pass of drawing: the main window over the application state, with the
// application standing in for what the window asks of it.
#include <imgui.h>

#include <spdlog/spdlog.h>

#include "app/app.hpp"
#include "app/theme.hpp"
#include "app/ui/adapters.hpp"
#include "app/view.hpp"
#include "app/view/manager.hpp"
#include "edition.hpp"
#include "platform/dialogs.hpp"
#include "platform/paths.hpp"

namespace app {
namespace {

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

  void modals() override { ui::modals(app_, window_); }
  void eq_tools(const view::StepCard& card) override { ui::eq_tools(app_, window_, card); }
  void equaliser() override { ui::equaliser(app_, window_); }
  void graphs() override { ui::graphs(app_, window_); }
  void card_body(measure::Step step) override { ui::card_body(app_, step); }

  // The window's context of this pass, for the parts the modal windows borrow.
  view::Context* window_ = nullptr;

 private:
  App& app_;
};

}  // namespace

void App::ui() {
  if (!file_dialogs) file_dialogs = platform::dialogs::gtk();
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
