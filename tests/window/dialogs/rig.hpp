// The modal windows as the main window's frame draws them, over a manager on a scripted link, an
// assistant, a systems store in a temporary folder and a record of what they asked of the
// application.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/device/fake_link.hpp"
#include "app/measure/fake_amps.hpp"
#include "base/clock.hpp"
#include "test_support/files.hpp"
#include "test_support/view_harness.hpp"
#include "window/dialogs/context.hpp"
#include "window/dialogs/eq_panel.hpp"
#include "window/dialogs/modals.hpp"

namespace dialogs_test {

struct Recorder final : app::dialogs::Actions {
  explicit Recorder(app::Settings* shown = nullptr, app::device::Devices* manager = nullptr,
                    app::measurement::Assistant* held = nullptr)
      : settings(shown), devices(manager), assistant(held) {}
  void change_settings(app::Settings changed) override {
    if (settings) *settings = std::move(changed);
  }
  void eq_defaults() override { ++eq_defaults_calls; }
  bool start_raw() override {
    ++raw_starts;
    return true;
  }
  bool answer_kept(bool start_over) override {
    kept_answers.push_back(start_over);
    return true;
  }
  bool measure_from_guide() override {
    ++raw_starts;
    return true;
  }
  bool request_final() override {
    ++final_requests;
    return !refuse_final;
  }
  void reset_auto_eq() override { ++auto_eq_resets; }
  bool has_proposals() const override { return proposals; }
  void restore_factory_settings() override { ++factory_restores; }
  std::vector<app::dialogs::Gap> target_gaps() const override { return gaps; }
  bool systems_window() override { return draw_systems ? draw_systems() : false; }
  void systems_window_closed() override { ++systems_closings; }
  void mic_guide(std::optional<std::size_t> position, float width) override {
    guide_positions.push_back(position);
    if (draw_guide) draw_guide(position, width);
  }
  void brand_logo() override {}
  void input_row() override { ++input_rows; }
  // The report waits on the world's own assistant, as on the application's.
  std::optional<app::measurement::MeasurementReport> take_report() override { return assistant->take_report(); }
  void keep_report(app::measurement::MeasurementReport report) override { assistant->keep_report(std::move(report)); }
  std::expected<void, std::string> send_measurement_report(app::measurement::MeasurementReport report,
                                                           std::string note) override {
    measurement_reports.emplace_back(std::move(report.text), std::move(note));
    return refuse_send ? std::expected<void, std::string>(std::unexpect, *refuse_send) : std::expected<void, std::string>();
  }
  std::expected<void, std::string> send_report(std::string text, report::Kind kind,
                                               std::vector<report::Attachment> files) override {
    reports.push_back({std::move(text), kind, std::move(files)});
    return refuse_send ? std::expected<void, std::string>(std::unexpect, *refuse_send) : std::expected<void, std::string>();
  }
  void answer_question(std::optional<std::string> password) override {
    if (devices) devices->answer_question(std::move(password));
  }
  void write_settings(const ampwire::settings::SettingsUpdate& update) override {
    if (devices) devices->write_settings(update);
  }

  struct Sent {
    std::string text;
    report::Kind kind;
    std::vector<report::Attachment> files;
  };
  int eq_defaults_calls = 0, raw_starts = 0, final_requests = 0, auto_eq_resets = 0, input_rows = 0;
  int systems_closings = 0, factory_restores = 0;
  bool proposals = false;
  // The application asks for no final measurement, as where the units would refuse it.
  bool refuse_final = false;
  std::optional<std::string> refuse_send;
  std::vector<app::dialogs::Gap> gaps;
  std::function<void(std::optional<std::size_t>, float)> draw_guide;
  std::function<bool()> draw_systems;
  std::vector<std::optional<std::size_t>> guide_positions;
  std::vector<bool> kept_answers;  // start over (true) or add to them (false), in order
  std::vector<std::pair<std::string, std::string>> measurement_reports;
  std::vector<Sent> reports;
  // The world's own, which the windows are drawn over.
  app::Settings* settings;
  app::device::Devices* devices;
  app::measurement::Assistant* assistant;
};

// What the equaliser views ask of the application, recorded.
struct EqHooks final : app::view::EqActions {
  explicit EqHooks(app::Settings* shown = nullptr, app::device::Wanted* edited = nullptr,
                   app::device::Devices* manager = nullptr)
      : settings(shown), wanted(edited), devices(manager) {}
  void change_settings(app::Settings changed) override {
    if (settings) *settings = std::move(changed);
  }
  bool eq_on() const override { return on; }
  void set_eq_on(bool switched) override {
    if (devices) devices->set_eq_on(switched);
  }
  std::optional<app::eq_editor::Groups> eq_groups() const override { return std::nullopt; }
  std::vector<eqlimits::Limits> eq_limits() const override { return {}; }
  void edit_eqs(std::vector<eqmodel::EqModel> eqs) override {
    if (wanted) wanted->edit_eqs(std::move(eqs));
    ++changes;
  }
  void undo() override { ++undos; }
  void redo() override { ++redos; }
  bool can_undo() const override { return undoable; }
  bool can_redo() const override { return false; }
  std::vector<std::optional<app::measurement::Side>> proposal_sides() const override { return sides; }
  std::span<const eqmodel::EqModel> proposal_eqs(std::size_t index) const override {
    shown_proposal = index;
    return proposal;
  }
  void edit_proposal(std::size_t, std::vector<eqmodel::EqModel> eqs) override {
    proposal = std::move(eqs);
    ++retouched;
  }
  void draft_bar(std::size_t index, bool, std::optional<std::string>) override { bar = index; }
  void auto_eq_block() override { ++auto_eq_blocks; }
  void link_row() override {}
  void bass_shelf_row() override {}
  void open_eq_defaults() override { ++defaults; }

  bool on = true, undoable = false;
  std::vector<std::optional<app::measurement::Side>> sides;
  std::vector<eqmodel::EqModel> proposal{eqmodel::EqModel::hfd_default()};
  mutable std::optional<std::size_t> shown_proposal;
  std::optional<std::size_t> bar;
  int changes = 0, undos = 0, redos = 0, retouched = 0, auto_eq_blocks = 0, defaults = 0;
  // The world's own, which the views are drawn over.
  app::Settings* settings;
  app::device::Wanted* wanted;
  app::device::Devices* devices;
};

// What the openers of the report and diagnostic windows do first.
inline void open_report_window(app::dialogs::State& state, app::Dialog kind) {
  state.dialog = std::move(kind);
  state.report_sent = false;
  state.report_send_failed.reset();
}

// Everything the modal windows read and change.
struct World {
  World() { measure_test::stereo(placed, true); }
  // The state refers to the fields beside it.
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  test_support::TempFolder data;
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  device_test::FakeLink* link = nullptr;
  app::device::Devices devices = [&] {
    auto fake = std::make_unique<device_test::FakeLink>();
    link = fake.get();
    return app::device::Devices(app::device::Devices::Makings{std::move(fake), std::nullopt,
                                                              app::device::Journals::in_memory(), clock, true});
  }();
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::measurement::Assistant assistant;
  app::measurement::DevicesAmps amps{devices};
  app::Settings settings;
  app::systems::Systems store = app::systems::Systems::open(data.path());
  // What the application keeps for the modal windows.
  app::dialogs::State state;
  Recorder actions{&settings, &devices, &assistant};
  app::dialogs::Context context{state, devices, wanted, assistant, amps, settings, store, actions, false};
  // A 2.1 system read and placed, as the measurement sees it: for the windows that need units
  // which would take a run, drawn over it once `over_placed` is called.
  measure_test::FakeAmps placed;
  app::dialogs::Context on_placed{state, devices, wanted, assistant, placed, settings, store, actions, false};
  // What the modals are drawn over.
  app::dialogs::Context* shown = &context;

  void over_placed() { shown = &on_placed; }
  void connect(const amplink::DeviceSnapshot& snapshot) {
    link->connect(snapshot);
    devices.pump(base, wanted);
  }
};

// The modals drawn headless, in English.
struct Rig : World {
  view_test::Harness h{[this] { app::dialogs::modals(*shown); }};

  Rig() { i18n::set_current(i18n::Lang::En); }
  bool shows(std::string_view label) const { return h.find(label) != nullptr; }
  bool enabled(std::string_view label) const {
    const auto* item = h.find(label);
    return item && item->enabled;
  }
};

}  // namespace dialogs_test
