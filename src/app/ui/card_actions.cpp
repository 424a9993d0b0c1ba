// The measurement cards over the application: their context built per pass, their actions
// answered by the application and its assistant.
#include <fmt/format.h>

#include "app/app.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/trim.hpp"
#include "app/mic_cal.hpp"
#include "app/mic_guide.hpp"
#include "app/ui/adapters.hpp"
#include "app/view/step_bodies.hpp"
#include "edition.hpp"
#include "platform/dialogs.hpp"
#include "platform/paths.hpp"

namespace app::ui {
namespace {

// What the measurement cards ask of the application.
class CardActions final : public measure_view::Actions, public measure_view::AutoEqActions {
 public:
  explicit CardActions(App& app) : app_(app) {}

  void measure_raw() override { app_.measure_raw(); }
  // A report sent earlier must not make the new window open on its "sent" notice.
  void open_report() override {
    app_.report_sent = false;
    app_.dialog = Dialog(dialog::Report{});
  }
  void delete_position(std::size_t recording) override {
    measure::delete_position(app_.assistant, recording, app_.kept_key(), &app_.kept_store);
  }
  void unmute_global_muted() override { app_.devices.unmute_global_muted(); }
  // Answers the error text of mic_cal::choose, or nothing when the choice succeeded, so an empty
  // optional means success.
  std::optional<std::string> choose_calibration(const std::filesystem::path& file) override {
    // Without a data folder there is no calibration folder to name either, and choose gets nullopt
    // in its place.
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
    // Drafts count as well as the job: proposals still waiting keep this true when no job is left.
    return app_.assistant.auto_eq.job.has_value() || !app_.assistant.auto_eq.drafts.empty();
  }
  void start_auto_eq() override { app_.start_auto_eq(); }
  void dry_changed(bool dry) override { app_.devices.dry = dry; }

 private:
  App& app_;
};

}  // namespace

// The amps, the actions and the context live on the stack for one call. The target parts hold the
// address of the actions, so step_body must not keep them for a later pass.
void card_body(App& app, measure::Step step) {
  measure::DevicesAmps amps(app.devices);
  CardActions actions(app);
  // app.file_dialogs must be set by now, as it is dereferenced here. The calibration error and the
  // lone graph position go in by address, so the cards work with the application's own fields,
  // while another_preset() and knobs_apart() are asked afresh on each call.
  measure_view::Context cards{app.assistant, amps, app.settings.measure, *app.file_dialogs, actions,
                              app.settings.expert, app.admin, app.acceptance.eq_accepted,
                              app.another_preset(), app.knobs_apart(), &app.calibration_error,
                              &app.graph_view.alone_position};
  view::step_body(step, cards, view::TargetParts{app.settings.measure.eq_target, app.devices.system.get(), &actions});
}

}  // namespace app::ui
