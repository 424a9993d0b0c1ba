// What the assistant's pump makes of a run that has ended: raw results added to or replacing the
// kept ones, the final step invalidated, the report of a run that went wrong, a final run cut at
// the bass check, a loader answer that comes too late, and the report's text itself. The runs are
// real runs on an empty plan whose events the test writes, so every outcome is chosen, not raced.
#include <gtest/gtest.h>

#include <thread>

#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
#include "fake_amps.hpp"
#include "recordings.hpp"
#include "test_support/language.hpp"

namespace {

using namespace app::measurement;
using namespace std::chrono_literals;
using measure::MeasureError;
using measure::session::SessionError;
using measure_test::FakeAmps;
using Event = Run::Event;
namespace session = measure::session;

// Kept measurements that live in the test: the loader answers when the test says so.
class FakeKeeper final : public Keeper {
 public:
  base::Receiver<Loaded> load_in_background(const std::string& key) override {
    loads.push_back(key);
    auto [tx, rx] = base::channel<Loaded>();
    loader.emplace(std::move(tx));
    return std::move(rx);
  }
  base::Receiver<app::measurement::Saved> save_in_background(Results results, const std::string& key,
                                                         bool final) override {
    auto [tx, rx] = base::channel<app::measurement::Saved>();
    saved.push_back({std::move(results), key, final, std::move(tx)});
    return std::move(rx);
  }
  std::expected<void, std::string> forget_final(const std::string& key) override {
    forgotten.push_back(key);
    return {};
  }
  void forget_raw(const std::string&) override {}

  struct Save {
    Results results;
    std::string key;
    bool final = false;
    base::Sender<app::measurement::Saved> answer;  // the test says how the save went
  };
  std::vector<std::string> loads;
  std::optional<base::Sender<Loaded>> loader;
  std::vector<Save> saved;
  std::vector<std::string> forgotten;
};

// A run that ends the way the test writes it: the real run on an empty plan (nothing plays), its
// events replaced by `events`, after which the channel closes.
Run scripted(FakeAmps& amps, std::vector<TargetInfo> targets, std::vector<Event> events,
             std::optional<std::size_t> target_count = std::nullopt) {
  const auto count = target_count.value_or(targets.size());
  auto run = Run::start(amps, session::Plan{},
                        std::move(targets), session::Audio{session::Audio::Simulated{measure::sim::SimConfig::speaker(1), false}}, {});
  EXPECT_TRUE(run) << run.error().en;
  auto [tx, rx] = base::channel<Event>();
  for (auto& e : events) tx.send(std::move(e));
  run->events = std::move(rx);
  run->target_count = count;
  return std::move(*run);
}

Event recorded(Recording r) { return Event{Event::Recorded{*r}}; }
Event finished_ok() { return Event{Event::Finished{std::vector<session::Switch>{}}}; }
Event finished_with(SessionError e) { return Event{Event::Finished{std::unexpected(std::move(e))}}; }
SessionError stopped_error() { return SessionError::Play{MeasureError::Stopped{}}; }

// A position on `target` whose analysis failed.
Recording unusable(std::size_t target, MeasureError error) {
  auto r = std::make_shared<session::Recorded>();
  r->target = target;
  r->analysis = std::unexpected(std::move(error));
  return r;
}
Recording usable(std::size_t target) { return measure_test::recording(target, {std::nullopt, 0.0, std::nullopt}); }

std::vector<TargetInfo> both_sides() { return {measure_test::on(Side::Left), measure_test::on(Side::Right)}; }

// Pumps until the run has ended and its outcome is taken.
void pump_out(Assistant& assistant, FakeAmps& amps, const Assistant::RecordMaker& system_record = {}) {
  for (int i = 0; i < 100000 && assistant.run(); ++i) {
    assistant.pump(amps, system_record);
    if (assistant.run()) std::this_thread::sleep_for(1ms);
  }
  ASSERT_FALSE(assistant.run()) << "the run did not end";
}

// ---- adding to or replacing the raw results ---------------------------------------------------------

TEST(RawResults, CompatibleWithinHalfAHertzAndHalfADecibelOrFiveHundredthsPerPreset) {
  struct Case {
    const char* name;
    std::function<void(Results& kept, Results& fresh)> set;
    bool compatible;
  };
  const auto offsets = [](double left_monitor, double right_sub) {
    Offsets o;
    o.monitors_db = {left_monitor, 0.0};
    o.subs_db = {0.0, right_sub};
    return o;
  };
  const Case cases[] = {
      {"same settings", [](Results&, Results&) {}, true},
      {"low-pass 0.5 Hz apart", [](Results& k, Results& f) { k.lowpass_hz = 80.0, f.lowpass_hz = 80.5; }, true},
      {"low-pass 0.5 Hz apart in tenths", [](Results& k, Results& f) { k.lowpass_hz = 127.8, f.lowpass_hz = 128.3; },
       true},
      {"low-pass 0.6 Hz apart", [](Results& k, Results& f) { k.lowpass_hz = 80.0, f.lowpass_hz = 80.6; }, false},
      {"low-pass only known now", [](Results&, Results& f) { f.lowpass_hz = 120.0; }, true},
      {"sub offset 0.5 dB apart, no preset offsets",
       [](Results& k, Results& f) { k.sub_offset_db = -2.0, f.sub_offset_db = -1.5; }, true},
      {"sub offset 0.5 dB apart in tenths", [](Results& k, Results& f) { k.sub_offset_db = 1.1, f.sub_offset_db = 1.6; },
       true},
      {"sub offset 0.6 dB apart, no preset offsets",
       [](Results& k, Results& f) { k.sub_offset_db = -2.0, f.sub_offset_db = -1.4; }, false},
      {"sub offset 0.6 dB apart, preset offsets only in the new results",
       [&](Results& k, Results& f) { k.sub_offset_db = -2.0, f.sub_offset_db = -1.4, f.offsets = offsets(0, 0); },
       false},
      {"sub offset 3 dB apart, preset offsets on both: the presets decide",
       [&](Results& k, Results& f) {
         k.sub_offset_db = -2.0, f.sub_offset_db = 1.0;
         k.offsets = f.offsets = offsets(0, 0);
       },
       true},
      {"a monitor preset 0.05 dB apart", [&](Results& k, Results& f) { k.offsets = offsets(1.25, 0), f.offsets = offsets(1.3, 0); },
       true},
      {"a monitor preset 0.06 dB apart", [&](Results& k, Results& f) { k.offsets = offsets(1.25, 0), f.offsets = offsets(1.31, 0); },
       false},
      {"a sub preset 0.05 dB apart", [&](Results& k, Results& f) { k.offsets = offsets(0, -0.05), f.offsets = offsets(0, 0); },
       true},
      {"a sub preset 0.06 dB apart", [&](Results& k, Results& f) { k.offsets = offsets(0, -0.06), f.offsets = offsets(0, 0); },
       false},
      {"a preset known on one side only", [&](Results& k, Results& f) {
         k.offsets = offsets(0, 0);
         f.offsets = offsets(0, 0);
         f.offsets.monitors_db[1].reset();
         k.offsets.monitors_db[1] = 4.0;
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Results kept, fresh;
    c.set(kept, fresh);
    EXPECT_EQ(compatible(kept, fresh), c.compatible);
    EXPECT_EQ(compatible(fresh, kept), c.compatible);
  }
}

// A raw run after kept raw results: added when the amplifiers still play as they did and the user
// did not start over, else in their place; either way the final step is gone, on disk too, and
// the new results are saved. Results that were to be added to and are replaced are marked, for the
// prompt after the run to say so.
TEST(RawResults, ARawRunAddsToOrReplacesTheKeptOnesAndDropsTheFinalStep) {
  struct Case {
    const char* name;
    double lowpass_now;
    bool from_disk;
    std::size_t recordings_after;
    std::optional<bool> start_over = std::nullopt;  // the user's answer about the kept results
    bool replaced_unlike = false;
  };
  const Case cases[] = {
      {"low-pass as before", 80.0, false, 3},
      {"low-pass 0.5 Hz higher", 80.5, false, 3},
      {"low-pass 0.6 Hz higher", 80.6, false, 1, std::nullopt, true},
      {"kept results read from disk", 80.0, true, 1},
      {"read from disk, added to", 80.0, true, 3, false},
      {"read from disk, started over", 80.0, true, 1, true},
      {"measured in this session, started over", 80.0, false, 1, true},
      {"added to, but another low-pass", 80.6, true, 1, false, true},
      {"started over with another low-pass", 80.6, true, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAmps amps;
    measure_test::stereo(amps, true);
    amps.lowpass = c.lowpass_now;
    FakeKeeper keeper;
    Assistant assistant;
    assistant.keep_with(&keeper);
    AssistantRig{assistant}.loaded_key() = amps.key;  // the kept measurements of this system are already in
    AssistantRig{assistant}.raw() = measure_test::results_of({Side::Left, Side::Right}, {usable(0), usable(1)});
    AssistantRig{assistant}.raw()->lowpass_hz = 80.0;
    AssistantRig{assistant}.raw_from_disk() = c.from_disk;
    AssistantRig{assistant}.final() = measure_test::results_of({Side::Left}, {usable(0)});
    AssistantRig{assistant}.bass_note() = "earlier";

    AssistantRig{assistant}.run() =
        scripted(amps, {measure_test::on(Side::Left)}, {recorded(usable(0)), finished_ok()});
    AssistantRig{assistant}.run_start_over() = c.start_over;
    // What the run status tells of the position being measured follows the same answer.
    EXPECT_EQ(assistant.adds_to_raw(), c.start_over ? !*c.start_over : !c.from_disk);
    pump_out(assistant, amps);

    EXPECT_EQ(*assistant.outcome(), Outcome{Outcome::Done{}});
    ASSERT_TRUE(assistant.raw());
    EXPECT_EQ(assistant.raw()->recordings.size(), c.recordings_after);
    EXPECT_EQ(assistant.replaced_unlike(), c.replaced_unlike);
    if (c.recordings_after == 1) {
      EXPECT_EQ(assistant.raw()->lowpass_hz, c.lowpass_now);
    }
    EXPECT_FALSE(assistant.raw_from_disk());
    EXPECT_FALSE(assistant.final());
    EXPECT_FALSE(assistant.bass_note());
    EXPECT_EQ(keeper.forgotten, std::vector<std::string>{*amps.key});
    ASSERT_EQ(keeper.saved.size(), 1u);
    EXPECT_FALSE(keeper.saved[0].final);
    EXPECT_EQ(keeper.saved[0].results.recordings.size(), c.recordings_after);
    EXPECT_FALSE(assistant.report());
  }
}

// Kept measurements the loader could not read, and recordings it left out, are held for their
// card until new ones of that step are kept.
TEST(RawResults, KeptMeasurementsNotReadAreHeldUntilNewOnesAreKept) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  FakeKeeper keeper;
  Assistant assistant;
  assistant.keep_with(&keeper);
  assistant.pump(amps);
  ASSERT_TRUE(keeper.loader);
  Loaded refused;
  refused.not_read[0] = i18n::Message::same("brute/enregistrement-0.wav: sample 1 is not a number");
  refused.left_out[0] = {i18n::Message::same("Left speaker, position 2 (enregistrement-1.wav: too short)")};
  keeper.loader->send(std::move(refused));
  assistant.pump(amps);
  EXPECT_FALSE(assistant.raw());
  EXPECT_EQ(assistant.not_read()[0], i18n::Message::same("brute/enregistrement-0.wav: sample 1 is not a number"));
  EXPECT_FALSE(assistant.not_read()[1]);
  EXPECT_EQ(assistant.left_out()[0].size(), 1u);
  EXPECT_TRUE(assistant.left_out()[1].empty());

  AssistantRig{assistant}.run() = scripted(amps, {measure_test::on(Side::Left)}, {recorded(usable(0)), finished_ok()});
  pump_out(assistant, amps);
  ASSERT_EQ(keeper.saved.size(), 1u);
  EXPECT_TRUE(assistant.not_read()[0]);  // until the new ones are kept
  EXPECT_EQ(assistant.left_out()[0].size(), 1u);
  keeper.saved[0].answer.send(app::measurement::Saved{});
  assistant.pump(amps);
  EXPECT_FALSE(assistant.not_read()[0]);
  EXPECT_TRUE(assistant.left_out()[0].empty());
}

// The kept measurements answer after the user has measured: what was measured wins, and the
// loader's answer is dropped. While the run goes on, the answer is dropped too.
TEST(RawResults, AKeptMeasurementAnsweringLateIsDiscarded) {
  for (const bool during_run : {false, true}) {
    SCOPED_TRACE(during_run ? "answer during the run" : "answer after the run");
    FakeAmps amps;
    measure_test::stereo(amps, true);
    FakeKeeper keeper;
    Assistant assistant;
    assistant.keep_with(&keeper);
    assistant.pump(amps);  // the system's key is followed: its kept measurements are asked for
    ASSERT_EQ(keeper.loads, std::vector<std::string>{*amps.key});
    ASSERT_TRUE(assistant.loading());

    Loaded late;
    late.raw = measure_test::results_of({Side::Left, Side::Right}, {usable(0), usable(1), usable(1)});
    late.final = measure_test::results_of({Side::Left}, {usable(0)});
    late.accepted = std::chrono::system_clock::now();
    AssistantRig{assistant}.run() =
        scripted(amps, {measure_test::on(Side::Left)}, {recorded(usable(0)), finished_ok()});
    if (during_run) {
      keeper.loader->send(std::move(late));
      auto [quiet_tx, quiet_rx] = base::channel<Event>();  // the run goes on: nothing arrives
      AssistantRig{assistant}.run()->events = std::move(quiet_rx);
      assistant.pump(amps);
      EXPECT_TRUE(assistant.run());
      EXPECT_FALSE(assistant.loading());
      EXPECT_FALSE(assistant.raw());
      AssistantRig{assistant}.run().reset();
      AssistantRig{assistant}.run() =
          scripted(amps, {measure_test::on(Side::Left)}, {recorded(usable(0)), finished_ok()});
      pump_out(assistant, amps);
    } else {
      pump_out(assistant, amps);
      ASSERT_TRUE(assistant.raw());
      keeper.loader->send(std::move(late));
      assistant.pump(amps);
    }
    EXPECT_FALSE(assistant.loading());
    ASSERT_TRUE(assistant.raw());
    EXPECT_EQ(assistant.raw()->recordings.size(), 1u);
    EXPECT_FALSE(assistant.raw_from_disk());
    EXPECT_FALSE(assistant.final());
    EXPECT_FALSE(assistant.accepted_loaded());
  }
}

// A save that fails (a full disk) is followed until the window can say so; the next save that
// succeeds, or results that are gone, end it.
TEST(RawResults, AFailedSaveIsToldUntilTheResultsAreKeptOrGone) {
  FakeAmps amps;
  measure_test::stereo(amps, true);
  FakeKeeper keeper;
  Assistant assistant;
  assistant.keep_with(&keeper);
  AssistantRig{assistant}.loaded_key() = amps.key;
  const auto measure = [&](bool final) {
    AssistantRig{assistant}.is_final() = final;
    AssistantRig{assistant}.run() =
        scripted(amps, {measure_test::on(Side::Left)}, {recorded(usable(0)), finished_ok()});
    pump_out(assistant, amps);
  };

  measure(false);
  ASSERT_EQ(keeper.saved.size(), 1u);
  EXPECT_TRUE(AssistantRig::saving(assistant, false));
  assistant.pump(amps);  // nothing answered yet: nothing to tell
  EXPECT_FALSE(assistant.not_kept()[0]);
  keeper.saved[0].answer.send(
      std::unexpected(i18n::Message::same("brute.nouvelle/enregistrement-0.wav: No space left on device")));
  assistant.pump(amps);
  EXPECT_EQ(assistant.not_kept()[0],
            i18n::Message::same("brute.nouvelle/enregistrement-0.wav: No space left on device"));
  EXPECT_FALSE(AssistantRig::saving(assistant, false));
  ASSERT_TRUE(assistant.raw());

  measure(true);
  ASSERT_EQ(keeper.saved.size(), 2u);
  keeper.saved[1].answer.send(std::unexpected(i18n::Message::same("full")));
  assistant.pump(amps);
  EXPECT_EQ(assistant.not_kept()[1], i18n::Message::same("full"));
  EXPECT_TRUE(assistant.not_kept()[0]);  // the raw results are still not on disk

  // New raw results drop the final ones, and their failure with them; their own save succeeds.
  measure(false);
  EXPECT_FALSE(assistant.final());
  EXPECT_FALSE(assistant.not_kept()[1]);
  ASSERT_EQ(keeper.saved.size(), 3u);
  keeper.saved[2].answer.send({});
  assistant.pump(amps);
  EXPECT_FALSE(assistant.not_kept()[0]);

  // A keeper that goes without answering tells nothing.
  measure(false);
  keeper.saved.clear();
  assistant.pump(amps);
  EXPECT_FALSE(AssistantRig::saving(assistant, false));
  EXPECT_FALSE(assistant.not_kept()[0]);
}

// ---- the report of a run that went wrong ------------------------------------------------------------

TEST(RunReport, LeftByEveryRunThatWentWrongAndByNoCleanOne) {
  test_support::Language english;
  struct Case {
    const char* name;
    std::function<std::vector<Event>()> events;
    bool by_user;
    bool lost;
    std::optional<std::string> head;  // the report's first two lines; none: no report
  };
  const std::string weak = MeasureError(MeasureError::NoReference{}).text();
  const Case cases[] = {
      {"done and clean", [] { return std::vector{recorded(usable(0)), recorded(usable(1)), finished_ok()}; }, false,
       false, std::nullopt},
      {"stopped, every position analysed",
       [] { return std::vector{recorded(usable(0)), finished_with(stopped_error())}; }, true, false, std::nullopt},
      {"stopped with an unusable position",
       [] {
         return std::vector{recorded(usable(0)), recorded(unusable(1, MeasureError::NoReference{})),
                            finished_with(stopped_error())};
       },
       true, false, "Measurement (raw): Stopped\nUnusable, Right: " + weak + "\n"},
      {"lost, every position analysed",
       [] { return std::vector{recorded(usable(0)), recorded(usable(1)), finished_with(stopped_error())}; }, false,
       true, "Measurement (raw): Lost\n\nUnits:\n"},
      {"failed",
       [] { return std::vector{finished_with(SessionError::Open{MeasureError::Device{"no device"}})}; }, false, false,
       "Measurement (raw): " + SessionError(SessionError::Open{MeasureError::Device{"no device"}}).text() + "\n\nUnits:\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAmps amps;
    measure_test::stereo(amps, true);
    Assistant assistant;
    AssistantRig{assistant}.run() = scripted(amps, both_sides(), c.events());
    if (c.by_user) assistant.stop(amps);
    if (c.lost) amps.state = app::device::Session::Idle;
    // The system record is made once for the report, and not at all without one.
    int records_made = 0;
    const std::vector<std::uint8_t> record{'{', '}'};
    pump_out(assistant, amps, [&]() -> std::optional<std::vector<std::uint8_t>> {
      ++records_made;
      return record;
    });
    EXPECT_EQ(records_made, c.head ? 1 : 0);
    if (!c.head) {
      EXPECT_FALSE(assistant.report()) << assistant.report()->text;
      continue;
    }
    ASSERT_TRUE(assistant.report());
    EXPECT_EQ(assistant.report()->text.substr(0, c.head->size()), *c.head) << assistant.report()->text;
    EXPECT_EQ(assistant.report()->kind, 0);
    EXPECT_EQ(assistant.report()->system, record);
    // The report holds the run alone, its unusable positions included.
    std::size_t recorded_events = 0;
    for (const auto& e : c.events()) recorded_events += std::holds_alternative<Event::Recorded>(e.value);
    EXPECT_EQ(assistant.report()->results.recordings.size(), recorded_events);
  }
}

// ---- a final run cut at the bass check --------------------------------------------------------------

TEST(FinalRun, CutAtTheBassCheckKeepsItsResultsAndSaysWhy) {
  test_support::Language english;
  struct Case {
    const char* name;
    bool by_user, lost;
    std::optional<SessionError> failed;
    std::optional<std::string> note;
  };
  const SessionError no_device = SessionError::Open{MeasureError::Device{"no device"}};
  const Case cases[] = {
      {"stopped by the user", true, false, std::nullopt, "measurement stopped"},
      {"the amplifier session lost", false, true, std::nullopt, "an amplifier lost"},
      {"failed", false, false, no_device, no_device.text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAmps amps;
    measure_test::stereo(amps, true);
    FakeKeeper keeper;
    Assistant assistant;
    assistant.keep_with(&keeper);
    AssistantRig{assistant}.loaded_key() = amps.key;
    AssistantRig{assistant}.is_final() = true;
    AssistantRig{assistant}.bass_note() = "from an earlier run";
    std::vector<Event> events{recorded(usable(0)), recorded(usable(1)),
                              finished_with(c.failed.value_or(stopped_error()))};
    AssistantRig{assistant}.run() = scripted(amps, both_sides(), std::move(events), 3);  // the bass check planned third
    if (c.by_user) assistant.stop(amps);
    if (c.lost) amps.state = app::device::Session::Idle;
    pump_out(assistant, amps);

    // Every side was measured: a done final measurement, whatever cut the bass check.
    EXPECT_EQ(*assistant.outcome(), Outcome{Outcome::Done{}}) << assistant.outcome()->debug();
    EXPECT_EQ(assistant.bass_note(), c.note);
    EXPECT_FALSE(assistant.bass_check());
    ASSERT_TRUE(assistant.final());
    EXPECT_EQ(assistant.final()->recordings.size(), 2u);
    ASSERT_EQ(keeper.saved.size(), 1u);
    EXPECT_TRUE(keeper.saved[0].final);
    // A lost or failed session still leaves its report.
    EXPECT_EQ(assistant.report().has_value(), !c.by_user);
  }
}

// A final run that ended before every side had a usable position is no final measurement: the
// one before it stays, and nothing of it is kept for the next start.
TEST(FinalRun, CutBeforeEverySideWasMeasuredIsNoFinalMeasurement) {
  test_support::Language english;
  struct Case {
    const char* name;
    bool by_user, lost;
    std::optional<SessionError> failed;
    bool earlier_final;
  };
  const SessionError no_device = SessionError::Open{MeasureError::Device{"no device"}};
  const Case cases[] = {
      {"stopped by the user, no final before", true, false, std::nullopt, false},
      {"stopped by the user over an earlier final", true, false, std::nullopt, true},
      {"the amplifier session lost", false, true, std::nullopt, false},
      {"failed", false, false, no_device, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeAmps amps;
    measure_test::stereo(amps, true);
    FakeKeeper keeper;
    Assistant assistant;
    assistant.keep_with(&keeper);
    AssistantRig{assistant}.loaded_key() = amps.key;
    AssistantRig{assistant}.is_final() = true;
    AssistantRig{assistant}.raw() = measure_test::results_of({Side::Left, Side::Right}, {usable(0), usable(1)});
    if (c.earlier_final) {
      AssistantRig{assistant}.final() = measure_test::results_of({Side::Left, Side::Right}, {usable(0), usable(1)});
    }
    const auto generation = assistant.generation();
    AssistantRig{assistant}.run() = scripted(
        amps, both_sides(), {recorded(usable(0)), finished_with(c.failed.value_or(stopped_error()))}, 3);
    if (c.by_user) assistant.stop(amps);
    if (c.lost) amps.state = app::device::Session::Idle;
    pump_out(assistant, amps);

    EXPECT_FALSE(assistant.outcome()->done()) << assistant.outcome()->debug();
    EXPECT_FALSE(assistant.bass_note());
    EXPECT_EQ(assistant.final().has_value(), c.earlier_final);
    if (c.earlier_final) {
      EXPECT_EQ(assistant.final()->recordings.size(), 2u);
    }
    EXPECT_EQ(assistant.generation(), generation);
    EXPECT_TRUE(keeper.saved.empty());
    EXPECT_EQ(assistant.raw()->recordings.size(), 2u);
  }
}

// ---- the report text ---------------------------------------------------------------------------------

TEST(RunReport, TheTextNamesUnitsTargetsChecksAndRecordings) {
  test_support::Language english;
  FakeAmps amps;
  measure_test::stereo(amps, false);
  amps.snapshot("L").identity.serial = "  SER-L ";
  amps.snapshot("L").project_name = "Salon";
  amps.units["L"].product = measure_test::monitor();
  amps.add("X", "SER-X", std::nullopt);  // on the link, in no slot

  auto run = scripted(amps, {measure_test::on(Side::Left), measure_test::on(Side::Right)}, {});
  run.targets[0].serial = "SER-L ";
  run.targets[1].serial = "SER-R";
  session::RefusedCheck refused{{}, session::Level::Weak{12.5}, {}, 1, 2};
  refused.take.stats.input_peak = 0.01;
  run.refused_checks.push_back(refused);
  run.level_checks.push_back({0, -12.34, 45.67});
  auto good = usable(0);
  auto heard = std::make_shared<session::Recorded>(*good);
  heard->output_desc = "Haut-parleurs";
  heard->input_desc = "Micro USB";
  heard->take.stats.input_peak = 0.5;
  heard->take.stats.clipped = 3;
  heard->take.stats.xruns = 1;
  heard->take.stats.last_xrun_frame = 4800;
  heard->take.stats.raw = {true, std::nullopt};
  heard->analysis->drift_ppm = 1.26;
  heard->analysis->latency = 480;
  heard->analysis->residual_us = 3.456;
  heard->analysis->warnings.push_back(measure::Warning::Clipped{2});
  run.recorded.push_back(heard);
  auto deaf = unusable(1, MeasureError::NoInput{});
  run.recorded.push_back(deaf);
  const std::vector<std::pair<Side, MeasureError>> lost_positions{{Side::Right, MeasureError::NoInput{}}};

  const auto text = report_text(run, Outcome{Outcome::Lost{}}, true, lost_positions, true, true, amps);
  const std::string no_input = MeasureError(MeasureError::NoInput{}).text();
  const std::string expected =
      "Measurement (final): Lost\n"
      "Unusable, Right: " + no_input + "\n"
      "The audio system processed the microphone (not opened raw)\n"
      "The audio system processed the output (not opened raw)\n"
      "\nUnits:\n"
      "  SER-L Zev3_213 firmware 5.83 project Some(\"Salon\") product Some(\"Quellor tolve\") side Some(Left)\n"
      "  SER-R Zev3_213 firmware 5.83 project None product None side Some(Right)\n"
      "  SER-X Zev3_213 firmware 5.83 project None product None side None\n"
      "\nTargets:\n"
      "  0: Left SER-L\n"
      "  1: Right SER-R\n"
      "Level check 2 of target 1 refused: " + session::Level(session::Level::Weak{12.5}).debug() +
      ", input peak -40.0 dBFS (niveau-1-2.wav)\n"
      "Level check of target 0: peak -12.3 dBFS, 45.7 dB above the noise\n"
      "\nRecordings:\n"
      "  target 0: Haut-parleurs / Micro USB; peak -6.0 dBFS, clipped 3, xruns 1 (last at Some(4800)), raw "
      "[Some(true), None], exclusive [None, None]\n"
      "    analysed: drift 1.3 ppm, latency 10.0 ms, residual 3.46 µs, warnings [" +
      measure::Warning(measure::Warning::Clipped{2}).debug() + "]\n"
      "  target 1:  / ; peak -200.0 dBFS, clipped 0, xruns 0 (last at None), raw [None, None], exclusive [None, "
      "None]\n"
      "    not analysed: " + no_input + "\n";
  EXPECT_EQ(text, expected);
}

}  // namespace
