// The modal windows over the application: they work on the application's own fields, and their
// actions are the application's operations, its report sender and the systems window.
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/app.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/steps.hpp"
#include "app/measure_report.hpp"
#include "platform/dialogs.hpp"
#include "window/dialogs/modals.hpp"
#include "window/mic_guide.hpp"
#include "window/ui/adapters.hpp"
#include "window/ui/modal_actions_texts.hpp"
#include "window/view/parts_ui.hpp"
#include "window/view/view.hpp"

namespace app::ui {
namespace {

using namespace modal_actions_texts;

// Each dialog is opened, and its answer taken or dropped, under one of these two keys, so that an
// answer to the import dialog is not mistaken for one to the export dialog.
constexpr std::string_view IMPORT_PURPOSE = "systems-import";
constexpr std::string_view EXPORT_PURPOSE = "systems-export";

// Shared by both dialogs, so that what one saves the other lists.
platform::dialogs::Filter systems_filter() { return {"Quellor System Setup", {"quellor"}}; }

// What the systems window asks of the application. The desktop's dialogs answer on a later
// pass: a click opens one, and the answer taken then is handed to the window as `chosen`.
class SystemsActions final : public systems_view::Actions {
 public:
  explicit SystemsActions(App& app) : app_(app) {}

  // Serves one export twice. On the click `chosen_` is empty: the dialog opens and nothing is
  // returned, so nothing is written on that pass. Once the dialog is answered, take_answers fills
  // `chosen_` and runs the export again, which gets the path here.
  std::optional<std::filesystem::path> save_path(std::string_view default_name) override {
    // The exchange empties `chosen_` as it hands the path over: one answer serves one request, and
    // the next opens a dialog again.
    if (chosen_) return std::exchange(chosen_, std::nullopt);
    app_.file_dialogs()->open(EXPORT_PURPOSE, {platform::dialogs::Request::Kind::SaveFile,
                                               std::string(i18n::pick(EXPORT)),
                                               {systems_filter()},
                                               std::nullopt,
                                               std::string(default_name)});
    return std::nullopt;
  }
  // The same two passes as save_path, for the archive to import.
  std::optional<std::filesystem::path> open_path() override {
    if (chosen_) return std::exchange(chosen_, std::nullopt);
    app_.file_dialogs()->open(IMPORT_PURPOSE, {platform::dialogs::Request::Kind::OpenFile,
                                               std::string(i18n::pick(IMPORT)),
                                               {systems_filter()},
                                               std::nullopt});
    return std::nullopt;
  }
  void start_over() override { app_.start_over(); }
  // Here and in the other operations that can fail, the application's message goes back to the
  // window unchanged.
  std::expected<void, i18n::Message> open_offline(std::string_view id) override { return app_.open_offline(id); }
  void close_offline() override { app_.close_offline(); }
  void accept_offer() override { app_.accept_offer(); }
  void restore_eq() override { app_.restore_system_eq(); }
  void rename(std::string_view id, std::string_view name) override { app_.rename_system(id, name); }
  std::expected<void, i18n::Message> remove(std::string_view id) override { return app_.remove_system(id); }
  std::expected<void, i18n::Message> new_calibration(std::string_view id) override {
    return app_.new_calibration(id);
  }
  void decline_offer() override { app_.decline_offer(); }
  void keep_units_eq() override { app_.keep_units_eq(); }
  void follow_import() override { app_.follow_import(); }
  std::expected<systems::Exported, i18n::Message> export_system(std::string_view id,
                                                                const std::filesystem::path& archive) override {
    return app_.export_system(id, archive);
  }
  std::expected<void, i18n::Message> import_system(const std::filesystem::path& archive) override {
    return app_.import_system(archive);
  }

  // The window closed: an answer to its dialogs, now or later, is not acted on.
  void drop_answers() {
    auto* dialogs = app_.file_dialogs();
    // Without file dialogs there is no answer to drop.
    if (!dialogs) return;
    dialogs->drop(IMPORT_PURPOSE);
    dialogs->drop(EXPORT_PURPOSE);
  }

  // Carries out the export or import whose dialog the user answered since the last pass; an
  // import's answer waits, as its button does, to be taken once it may.
  void take_answers(systems_view::Context& context) {
    auto& dialogs = *app_.file_dialogs();
    // While the gate refuses an import, take is not called, so the answer stays with the dialogs
    // for a later pass. Of the two optionals, the outer one is empty until the dialog is answered,
    // the inner one when it was answered without a file.
    if (auto answer = context.gate.may(gate::Work::Import) ? dialogs.take(IMPORT_PURPOSE) : std::nullopt;
        answer && *answer) {
      chosen_ = std::move(*answer);
      systems_view::import_file(context);
    }
    // The id of the system whose export waits for its dialog; without one there is no export to
    // finish.
    auto& exporting = app_.views().systems_view.exporting;
    if (!exporting) return;
    auto answer = dialogs.take(EXPORT_PURPOSE);
    // Not answered yet: `exporting` is left as it is, so the next pass asks again.
    if (!answer) return;
    // Cleared before the checks below, so that a dialog closed without a path, or a system no
    // longer in the list, ends the export instead of leaving it waiting for an answer already
    // taken.
    const auto id = *std::exchange(exporting, std::nullopt);
    const auto* record = app_.systems().record(id);
    if (!*answer || !record) return;
    chosen_ = std::move(*answer);
    // A copy: the export may change the list the record lives in.
    const systems::Record shown = *record;
    systems_view::export_record(context, shown);
  }

 private:
  App& app_;
  // The path just answered, between take_answers and the save_path or open_path that uses it. It
  // lasts no longer than this object, which is built anew for each pass.
  std::optional<std::filesystem::path> chosen_;
};

// What the modal windows ask of the application.
class ModalActions final : public dialogs::Actions {
 public:
  ModalActions(App& app, view::Context* window) : app_(app), window_(window) {}

  void eq_defaults() override { app_.eq_defaults(); }
  bool start_raw() override { return app_.start_raw(); }
  bool answer_kept(bool start_over) override { return app_.answer_kept(start_over); }
  bool measure_from_guide() override { return app_.measure_from_guide(); }
  bool request_final() override { return app_.request_final(); }
  void reset_auto_eq() override { app_.drop_proposal(); }
  bool has_proposals() const override { return !app_.assistant().auto_eq().drafts().empty(); }
  void restore_factory_settings() override { app_.restore_factory_settings(); }
  void change_settings(Settings settings) override { app_.change_settings(std::move(settings)); }

  // Each side measured before and after the equaliser, at the microphone's last raw position,
  // where the final measurement is taken.
  std::vector<dialogs::Gap> target_gaps() const override {
    // Holds at most two entries, left then right, and stays empty until both a raw and a final
    // measurement exist.
    std::vector<dialogs::Gap> gaps;
    const auto& raw = app_.assistant().raw();
    const auto& final = app_.assistant().final();
    if (!raw || !final) return gaps;
    const auto allotment = app_.allotment();
    // Only the upper edge comes from the allotment: a band of 40 to 300 is compared from 20 to
    // 300, and without a band the comparison runs from 20 to 500.
    const std::pair<double, double> band{20.0, allotment && allotment->band ? allotment->band->second : 500.0};
    const auto target = app_.eq_target();
    for (const auto side : {measurement::Side::Left, measurement::Side::Right}) {
      // Before and after are taken against the same target over the same band; otherwise their
      // difference would not show what the equaliser changed.
      const auto before = raw->target_gap_db(side, target, band.first, band.second);
      const auto after = final->target_gap_db(side, target, band.first, band.second);
      // A side with only one of the two figures has nothing to compare and is left out.
      if (!before || !after) continue;
      gaps.push_back({std::string(measurement::speaker(side).text()), before->first, after->first, band});
    }
    return gaps;
  }

  bool systems_window() override {
    SystemsActions actions(app_);
    systems_view::Context context{app_.systems(), app_.devices(), app_.views().systems_view, actions, app_.gate()};
    // Before the window is drawn, so that an import or export answered since the last pass is
    // carried out first and the window then shows its result.
    actions.take_answers(context);
    const bool close = systems_view::window(context);
    // After drawing, so that a dialog opened on this very pass is dropped too.
    if (close) actions.drop_answers();
    return close;
  }
  void systems_window_closed() override {
    systems_view::closed(app_.views().systems_view);
    // A temporary object is enough: drop_answers needs only the application, not a path held from
    // before.
    SystemsActions(app_).drop_answers();
  }
  void mic_guide(std::optional<std::size_t> position, float width) override {
    // The flag tells "no position" from the first one, since both pass 0 as the index.
    mic_guide::show(position.has_value(), position.value_or(0), width);
  }
  // The edition's logo is not drawn by the window yet.
  void brand_logo() override { view::brand_logo(); }
  void input_row() override {
    if (window_) view::input_row(*window_);
  }
  std::optional<measurement::MeasurementReport> take_report() override { return app_.take_report(); }
  void keep_report(measurement::MeasurementReport report) override { app_.keep_report(std::move(report)); }
  std::expected<void, std::string> send_measurement_report(measurement::MeasurementReport report,
                                                           std::string note) override {
    return app_.send_measurement_report(std::move(report), note);
  }
  std::expected<void, std::string> send_report(std::string text, report::Kind kind,
                                               std::vector<report::Attachment> files) override {
    return app_.send_report(std::move(text), kind, std::move(files));
  }
  void answer_question(std::optional<std::string> password) override { app_.answer_question(std::move(password)); }
  void write_settings(const ampwire::settings::SettingsUpdate& update) override { app_.write_settings(update); }
  void repaint_soon() override {
    // A delay of zero asks for the next pass at once; without a window there is none to ask.
    if (window_) window_->actions.repaint_after(std::chrono::milliseconds(0));
  }

 private:
  App& app_;
  // May be null: input_row and repaint_soon then do nothing.
  view::Context* window_;
};

}  // namespace

// Lends the window a systems context while `draw` runs, so that what it draws can show the
// systems' notices and act on them. The context and its actions live on this stack frame: nothing
// drawn may keep the pointer for later.
void with_systems_notices(App& app, view::Context& window, const std::function<void()>& draw) {
  SystemsActions actions(app);
  systems_view::Context notices{app.systems(), app.devices(), app.views().systems_view, actions, app.gate()};
  window.systems_view = &notices;
  draw();
  // Cleared before `notices` and `actions` are destroyed, or the window would be left pointing at
  // them.
  window.systems_view = nullptr;
}

// Built on each pass from the application's own fields. The dialogs therefore keep no state in
// these objects; what must last from one pass to the next lives in the application.
void modals(App& app, view::Context* window) {
  ModalActions actions(app, window);
  dialogs::Context context{app.views(),    app.devices(), app.wanted(), app.assistant(), app.amps(),
                           app.settings(), app.systems(), actions,      app.admin(),     app.gate()};
  dialogs::modals(context);
}

}  // namespace app::ui
