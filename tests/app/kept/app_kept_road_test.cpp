// Kept measurements through the application, over the demonstration units and room, with a data
// folder that outlives each start: the raw button over results kept from last time asks before
// anything replaces or adds to them, and each answer does what it says; a final measurement
// cut short on one side is neither shown nor kept as done; an acceptance never marks measurements
// it was not computed from; a calibration chosen again under the same name is the one the next
// start uses.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app/app.hpp"
#include "app/measure/assistant.hpp"
#include "app/demo_road.hpp"
#include "app/kept/kept.hpp"
#include "app/kept/store_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/mic_cal.hpp"
#include "test_support/files.hpp"
#include "test_support/waits.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One start of the application on the demonstration units of a 2.1 system, over `data`: the
// system recognised and its kept measurements read.
struct Start : app_test::DemoRoad {
  explicit Start(const std::filesystem::path& data) : DemoRoad(data) {}

  std::size_t raw_count() const {
    const auto& raw = app->assistant().raw();
    return raw ? raw->recordings.size() : 0;
  }
  bool kept_window() const {
    const auto& dialog = app->views().dialog;
    return dialog && std::holds_alternative<app::dialog::KeptMeasurements>(*dialog);
  }
};

// The first start measures one position of each side; every later one finds it kept.
void measure_first_position(const std::filesystem::path& data) {
  Start first(data);
  ASSERT_FALSE(first.app->assistant().raw());
  first.app->measure_raw();  // the first time: where to put the microphone
  ASSERT_TRUE(first.app->views().dialog);
  ASSERT_TRUE(std::holds_alternative<app::dialog::MicGuide>(*first.app->views().dialog));
  first.app->start_raw();
  ASSERT_TRUE(first.measured());
  ASSERT_EQ(first.raw_count(), 2u) << (first.app->assistant().refusal() ? first.app->assistant().refusal()->en : "");
}

TEST(KeptRoad, MeasureOverResultsKeptFromLastTimeAsksFirstAndDoesWhatTheAnswerSays) {
  test_support::TempFolder data;
  ASSERT_NO_FATAL_FAILURE(measure_first_position(data.path()));

  {
    Start again(data.path());
    ASSERT_TRUE(again.app->assistant().raw_from_disk());
    ASSERT_EQ(again.raw_count(), 2u);
    again.app->measure_raw();
    EXPECT_TRUE(again.kept_window());
    EXPECT_FALSE(again.app->assistant().request());  // nothing starts before the answer

    again.app->answer_kept(false);  // "Add to them"
    EXPECT_FALSE(again.app->views().start_over);
    ASSERT_TRUE(again.measured());
    EXPECT_EQ(again.raw_count(), 4u);  // a second position of each side, beside the kept one
    EXPECT_FALSE(again.app->assistant().raw_from_disk());
  }
  {
    Start third(data.path());
    ASSERT_TRUE(third.app->assistant().raw_from_disk());
    ASSERT_EQ(third.raw_count(), 4u);  // the added position was kept
    third.app->measure_raw();
    EXPECT_TRUE(third.kept_window());

    third.app->answer_kept(true);  // "Start over"
    EXPECT_TRUE(third.app->views().start_over);
    ASSERT_TRUE(third.measured());
    EXPECT_EQ(third.raw_count(), 2u);  // the kept positions replaced by the new one
  }
  Start fourth(data.path());
  EXPECT_EQ(fourth.raw_count(), 2u);
}

// The road of an acceptance (or a restored equaliser) that moved the level offsets since the kept
// positions were measured: a position the user adds cannot be averaged with them and takes their
// place. The prompt after the run, which ticks one position again, says why.
TEST(KeptRoad, APositionAddedUnderOtherLevelOffsetsReplacesTheKeptOnesAndSaysSo) {
  test_support::TempFolder data;
  ASSERT_NO_FATAL_FAILURE(measure_first_position(data.path()));
  Start again(data.path());
  ASSERT_EQ(again.raw_count(), 2u);
  app::device::Offsets moved;
  moved.monitors_db = {-3.0, -3.0};
  app::AppRig{*again.app}.devices().set_volume_offsets(moved);
  ASSERT_TRUE(again.settle());
  ASSERT_NE(again.app->devices().preset_offsets(), again.app->assistant().raw()->offsets);

  again.app->measure_raw();
  ASSERT_TRUE(again.kept_window());
  again.app->answer_kept(false);  // "Add to them"
  ASSERT_TRUE(again.measured());
  EXPECT_EQ(again.raw_count(), 2u);
  EXPECT_TRUE(again.app->assistant().replaced_unlike());
  EXPECT_TRUE(again.app->views().measured_prompt);

  // The next position, under the same offsets, is added as asked.
  again.app->views().measured_prompt = false;
  again.app->start_raw();
  ASSERT_TRUE(again.measured());
  EXPECT_EQ(again.raw_count(), 4u);
  EXPECT_FALSE(again.app->assistant().replaced_unlike());
}

// "Start over" with every position measured replaces them rather than being refused for a sixth.
TEST(KeptRoad, StartingOverWithEveryPositionMeasuredReplacesThem) {
  test_support::TempFolder data;
  Start start(data.path());
  start.app->start_raw();
  ASSERT_TRUE(start.measured());
  for (std::size_t n = 1; n < app::measurement::Assistant::MAX_POSITIONS; ++n) {
    start.app->answer_kept(false);
    ASSERT_TRUE(start.measured());
  }
  ASSERT_EQ(start.raw_count(), 2 * app::measurement::Assistant::MAX_POSITIONS);
  ASSERT_TRUE(start.app->assistant().positions_refusal());
  start.app->measure_raw();
  EXPECT_TRUE(start.kept_window());
  start.app->answer_kept(true);
  ASSERT_TRUE(start.measured());
  EXPECT_FALSE(start.app->assistant().refusal()) << start.app->assistant().refusal()->en;
  EXPECT_EQ(start.raw_count(), 2u);
}

TEST(KeptRoad, AFinalMeasurementClosedDuringTheLeftSpeakerIsNotDone) {
  test_support::TempFolder data;
  ASSERT_NO_FATAL_FAILURE(measure_first_position(data.path()));
  {
    Start start(data.path());
    ASSERT_TRUE(start.app->assistant().raw());
    // The room in real time: the right speaker cannot be measured before the close.
    app::measurement::AssistantRig{app::AppRig{*start.app}.assistant()}.pace_demo(true);
    start.app->request_final();
    const auto& assistant = start.app->assistant();
    ASSERT_TRUE(start.pass_until([&] {
      return assistant.run() && !assistant.run()->recorded.empty();
    })) << (assistant.refusal() ? assistant.refusal()->en : "the final run did not record");
    ASSERT_EQ(assistant.run()->recorded.size(), 1u);
    // The window closed: the run stops, the units are put back, then the window goes.
    start.vp.next.close_requested = true;
    start.app->logic(start.vp);
    start.vp.next.close_requested = false;
    using app::measurement::AssistantRig;
    ASSERT_TRUE(start.pass_until([&] {
      return start.vp.closed > 0 && !assistant.run() && !AssistantRig::saving(assistant, false) &&
             !AssistantRig::saving(assistant, true);
    }));
    ASSERT_TRUE(assistant.outcome());
    EXPECT_FALSE(assistant.outcome()->done()) << assistant.outcome()->debug();
    EXPECT_FALSE(assistant.final());
  }
  Start next(data.path());
  EXPECT_TRUE(next.app->assistant().raw());
  EXPECT_FALSE(next.app->assistant().final());
}

// "Accept" of a proposal: the wanted equalisers with one band moved, as the automatic equaliser
// would leave them; the acceptance's work on disk done.
void accept_a_proposal(Start& start) {
  auto eqs = start.app->wanted().eqs();
  for (auto& eq : eqs) eq.bands[4].gain_db = -3.5;
  auto& assistant = app::AppRig{*start.app}.assistant();
  app::measurement::AutoEqRig{assistant.auto_eq()}.drafts() = {
      app::measurement::Draft{{}, std::nullopt, std::move(eqs)}};
  start.app->apply_auto_eq();
  app::AppRig{*start.app}.kept_store().wait();
}

// "Start over" on a nearly full disk: the new position could not be saved, so the raw folder
// still holds the positions from before, with the mark of their own acceptance. Accepting a
// proposal computed from the new position marks nothing there and takes the old mark away, as
// the units no longer hold what it stood for: the next start reads the old positions, unaccepted.
TEST(KeptRoad, AnAcceptanceAfterAFailedSaveLeavesNoMarkBesideTheMeasurementsKeptBefore) {
  test_support::TempFolder data;
  ASSERT_NO_FATAL_FAILURE(measure_first_position(data.path()));
  std::chrono::system_clock::time_point kept_when;
  {
    Start again(data.path());
    ASSERT_TRUE(again.app->assistant().raw_from_disk());
    kept_when = again.app->assistant().raw()->when;
    const auto raw = *app::kept::dir(data.path(), *again.app->kept_key(), false);
    accept_a_proposal(again);
    ASSERT_TRUE(app::kept::accepted(raw));

    again.app->measure_raw();
    ASSERT_TRUE(again.kept_window());
    app::kept::StoreRig{app::AppRig{*again.app}.kept_store()}.probe_saves(
        [](app::kept::SaveStep step) -> std::expected<void, std::string> {
          if (step == app::kept::SaveStep::WriteRecording) return std::unexpected("No space left on device");
          return {};
        });
    again.app->answer_kept(true);  // "Start over"
    ASSERT_TRUE(again.measured());
    ASSERT_TRUE(again.app->assistant().not_kept()[0]);
    ASSERT_NE(again.app->assistant().raw()->when, kept_when);

    accept_a_proposal(again);
    EXPECT_FALSE(fs::exists(raw / app::kept::ACCEPTED));
  }
  Start next(data.path());
  ASSERT_TRUE(next.app->assistant().raw());
  EXPECT_EQ(next.app->assistant().raw()->when, kept_when);
  EXPECT_FALSE(next.app->assistant().accepted_loaded());
}

// Connection's "Choose…" of a calibration file, then of another file of the same name with other
// contents: the system's copy follows the second, which the next start puts in force under the
// name the user knows it by.
TEST(KeptRoad, ACalibrationChosenAgainUnderTheSameNameIsTheOneInForceAfterARestart) {
  test_support::TempFolder data;
  const test_support::TempFolder downloads;
  test_support::write_file(downloads / "a" / "mic.txt", "20 0.0\n1000 0.0\n20000 0.0\n");
  test_support::write_file(downloads / "b" / "mic.txt", "20 6.0\n1000 6.0\n20000 6.0\n");
  const auto gain_at_1k = [](const std::filesystem::path& file) {
    const auto cal = app::mic_cal::read(file);
    return cal ? std::optional(cal->db_at(1000.0)) : std::nullopt;
  };
  {
    Start first(data.path());
    ASSERT_TRUE(first.app->systems().current());
    const auto copy = data / "systemes" / *first.app->systems().current() / "calibration.txt";
    ASSERT_FALSE(first.app->choose_calibration(downloads / "a" / "mic.txt"));
    ASSERT_TRUE(first.pass_until([&] { return gain_at_1k(copy) == 0.0; }));
    ASSERT_FALSE(first.app->choose_calibration(downloads / "b" / "mic.txt"));
    EXPECT_TRUE(first.pass_until([&] { return gain_at_1k(copy) == 6.0; }));
  }
  Start next(data.path());
  const auto& settings = next.app->settings().measure;
  ASSERT_TRUE(settings.cal);
  EXPECT_EQ(gain_at_1k(*settings.cal), 6.0);
  EXPECT_EQ(settings.cal_name, "mic");
}

}  // namespace
