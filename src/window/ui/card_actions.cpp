// The measurement cards over the application: their context built per pass, their actions
// answered by the application.
#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/trim.hpp"
#include "platform/dialogs.hpp"
#include "window/mic_guide.hpp"
#include "window/ui/adapters.hpp"
#include "window/view/step_bodies.hpp"

namespace app::ui {
namespace {

// What the measurement cards ask of the application.
class CardActions final : public measure_view::Actions,
                          public measure_view::AutoEqActions,
                          public measure_view::SubActions {
 public:
  // Holds the application by reference and no state of its own: `card_body` makes one on the stack
  // at each call, so whatever must outlast the pass is written to the application or its
  // `views()`.
  explicit CardActions(App& app) : app_(app) {}

  void measure_raw() override { app_.measure_raw(); }
  void open_report() override { app_.open_report(); }
  void delete_position(std::size_t recording) override { app_.delete_position(recording); }
  void confirming_deletion(bool up) override { app_.views().confirming_deletion = up; }
  void request_final() override { app_.request_final(); }
  // The result goes back to the card as it came and is not stored here; a text to be shown in
  // later passes has to be handed to `calibration_error`.
  std::optional<std::string> choose_calibration(const std::filesystem::path& file) override {
    return app_.choose_calibration(file);
  }
  void remove_calibration() override { app_.remove_calibration(); }
  // A choice inside a card keeps that card open while the user works in it.
  void change_settings(measurement::MeasureSettings settings) override {
    // `settings` is moved into the application here, so nothing after this line may read it.
    app_.change_measure_settings(std::move(settings));
    app_.views().guide.chose = true;
  }
  // Kept in the views because the context is rebuilt at each call: `card_body` reads it back from
  // there. An empty optional clears the text.
  void calibration_error(std::optional<std::string> error) override {
    app_.views().calibration_error = std::move(error);
  }
  void show_alone(std::optional<std::size_t> position) override {
    app_.views().graph_view.alone_position = position;
  }
  std::string position_hint(std::size_t position) override {
    return fmt::format("{} — {}", mic_guide::position_name(position), mic_guide::position_text(position));
  }
  void choose_sides(std::array<bool, 2> sides) override {
    app_.choose_sides(sides);
    app_.views().guide.chose = true;
  }
  void stop_measurement() override { app_.stop_measurement(); }
  void check_capabilities(const measurement::MeasureSettings& settings, bool simulated) override {
    app_.check_capabilities(settings, simulated);
  }
  void refresh_audio_devices() override { app_.refresh_audio_devices(); }
  void follow_audio_devices() override { app_.follow_audio_devices(); }

  // Finished computing is not enough to end this: as long as drafts remain, the work still counts
  // as under way.
  bool under_way() const override {
    return app_.assistant().auto_eq().computing() || !app_.assistant().auto_eq().drafts().empty();
  }
  // The target's rows changed what the proposal is made for: made again now, or once it may.
  void start_auto_eq() override { app_.recompute_auto_eq(); }

  void auto_align() override { app_.auto_align(); }
  void auto_level() override { app_.auto_level(); }
  void set_delay(std::int64_t samples) override { app_.set_sub_delay(samples); }

 private:
  App& app_;
};

// Builds the state of the subwoofer card from the application. A lock already set by
// `measure_view::sub_shown` is kept; the reason to wait only fills an empty one, so the card shows
// one reason at a time.
measure_view::SubShown sub_shown(App& app) {
  std::optional<std::pair<bool, i18n::Message>> note;
  // Stays empty when there is no note; otherwise the flag says whether it reports a success.
  if (const auto& said = app.sub_note()) note = std::pair{said->success, said->message};
  auto shown = measure_view::sub_shown(
      measure_view::sub_refusals(app.devices(), [&](const auto& unit) { return app.sub_refusal(unit); }),
      app.delay_range(), app.wanted().adjustments().sub_delay_samples, app.assistant().raw().has_value(), note);
  // What the card sets goes to the amplifiers: it waits as every control that writes does.
  if (const auto wait = app.waits(App::Work::SubCard); wait && !shown.lock) shown.lock = std::string(wait->text());
  return shown;
}

}  // namespace

void card_body(App& app, measurement::Step step) {
  // Declared before the contexts because they refer to it: it has to live until `step_body`
  // returns.
  CardActions actions(app);
  // The members are filled by position, so the order here must follow their declaration in
  // `Context`.
  measure_view::Context cards{app.assistant(), app.amps(), app.settings().measure, *app.file_dialogs(), actions,
                              app.settings().expert, app.admin(), app.eq_applied(),
                              app.another_preset(), app.knobs_apart(), app.views().calibration_error};
  cards.cal_not_kept = app.systems().calibration_not_kept(app.settings().measure);
  cards.replaces = app.raw_replaces();
  cards.gate = app.gate();
  cards.units_unread = app.start_lacks(App::Needs::Units);
  cards.measurements_unread = app.start_lacks(App::Needs::Measurements);
  cards.positions_parked = app.views().guide.kept_parked;
  const auto steps = app.steps();
  // Counted from 1: with the raw step at index 2 of `steps`, `raw_step` becomes 3. When the list
  // lacks that step, the field keeps its default.
  if (const auto raw = std::ranges::find(steps, measurement::Step::Raw); raw != steps.end())
    cards.raw_step = static_cast<std::size_t>(raw - steps.begin()) + 1;
  view::TargetParts target{app.devices().system().get(), &actions};
  // Other steps leave here, so the subwoofer refusals and delay range are worked out only for the
  // card that shows them.
  if (step != measurement::Step::Sub) {
    view::step_body(step, cards, target);
    return;
  }
  // A named local, since `SubParts` takes its address and the card reads it during the call.
  const auto sub = sub_shown(app);
  view::step_body(step, cards, target, view::SubParts{&sub, &actions});
}

}  // namespace app::ui
