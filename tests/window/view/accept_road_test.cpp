// The accepted equaliser from one run to the next, over the demonstration exactly as the program
// starts it, with a data folder: the window says "sent" and "applied" only once the amplifiers
// hold it, the system's record holds it with the accepted levels however the program ends (a
// close, a kill), a close waits in view for the writes, and the next start offers to put it all
// back into amplifiers that hold another equaliser. A signal to end the program closes it as the
// window's close does. The road runs short sweeps in the synthetic room, one raw position.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app_rig.hpp"
#include "app/device/session.hpp"
#include "app/graph_cache.hpp"
#include "app/kept/kept.hpp"
#include "app/kept/store_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/systems/record.hpp"
#include "process/close_signals.hpp"
#include "products/product.hpp"
#include "response/response.hpp"
#include "road.hpp"
#include "autoeq/design.hpp"
#include "test_support/files.hpp"
#include "text/text.hpp"
#include "window/cards/auto_eq.hpp"
#include "window/ui/adapters.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::measurement::Step;
using road_test::Road;

constexpr std::string_view NOTICE = "Previously stored EQ settings removed or changed.";
constexpr std::string_view APPLIED = "Equaliser applied";
constexpr std::string_view SENDING = "Sending to the speakers\u2026";
constexpr std::string_view UP_TO_DATE = "\u2714 Speakers up to date";
// The child's data folder and the file it writes once it accepted (the killed run below).
constexpr const char* CHILD_DATA = "VELAMO_ACCEPT_ROAD_DATA";
constexpr std::string_view ACCEPTED_MARK = "accepted";

using SlotEqs = std::vector<std::pair<std::string, eqmodel::EqModel>>;

bool same_place(const ImRect& a, const ImRect& b) {
  return a.Min.x == b.Min.x && a.Min.y == b.Min.y && a.Max.x == b.Max.x && a.Max.y == b.Max.y;
}

bool shows_starting(const Road& road, std::string_view start) {
  return std::ranges::any_of(road.h.items(), [&](const view_test::Item& i) { return i.label.starts_with(start); });
}

// The labels drawn that begin so.
std::vector<std::string> labels_starting(const Road& road, std::string_view start) {
  std::vector<std::string> out;
  for (const auto& i : road.h.items()) {
    if (i.label.starts_with(start)) out.push_back(i.label);
  }
  return out;
}

// Equalisers that sound alike: a band at 0 dB may sit at any frequency (a product's shelf band
// is put in its own form on the way to the amplifier).
bool sounds_like(const eqmodel::EqModel& a, const eqmodel::EqModel& b) {
  const auto grid = response::log_frequencies(40, 20.0, 20'000.0);
  const auto ra = a.responses(grid);
  const auto rb = b.responses(grid);
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (std::abs(ra[i].norm() - rb[i].norm()) > 1e-6) return false;
  }
  return true;
}

// Whether an amplifier's equaliser is one of the accepted ones.
bool among(const eqmodel::EqModel& held, const SlotEqs& accepted) {
  return std::ranges::any_of(accepted, [&](const auto& a) { return sounds_like(a.second, held); });
}

// Each place's wanted equaliser, as the record keeps them: a tone band is its product's, as the
// first preset plays it.
SlotEqs wanted_eqs(const app::App& app) {
  SlotEqs out;
  const auto& system = *app.devices().system();
  for (std::size_t s = 0; s < system.slots.size(); ++s) {
    const auto& slot = system.slots[s];
    out.emplace_back(slot.id, product::as_played(slot.product.get(), app.wanted().of(s).eq, 1));
  }
  return out;
}

// The system's record in the data folder.
app::systems::Record record_on_disk(const fs::path& data) {
  for (const auto& folder : fs::directory_iterator(data / "systemes")) {
    const auto file = folder.path() / "systeme.json";
    if (!fs::exists(file)) continue;
    auto record = app::systems::record_from_json_text(test_support::read_file(file));
    EXPECT_TRUE(record) << file;
    if (record) return *record;
  }
  ADD_FAILURE() << "no system record under " << data;
  return {};
}

SlotEqs eqs_on_disk(const fs::path& data) { return record_on_disk(data).eqs; }

// The applied line of an acceptance, as the record keeps its levels.
std::string applied_line(const app::systems::AcceptedLevels& levels) {
  return app::measure_view::applied_text(levels.sub_level_db, levels.monitors_db, levels.subs_db);
}

// The record holds what the acceptance set besides the bands: the levels of its applied line,
// the volume offsets, and the subwoofers' offset they give, before any write has ended.
void expect_levels_kept(const app::App& app, const app::systems::Record& record) {
  const auto& auto_eq = app.assistant().auto_eq();
  ASSERT_TRUE(record.levels);
  ASSERT_TRUE(auto_eq.accepted() && auto_eq.accepted()->offsets);
  EXPECT_EQ(record.levels->offsets, auto_eq.accepted()->offsets->second);
  EXPECT_EQ(applied_line(*record.levels),
            app::measure_view::applied_text(auto_eq.sub_level_note(), auto_eq.applied_balance().monitors_db,
                                            auto_eq.applied_balance().subs_db));
  const auto subs = app::measurement::largest(record.levels->offsets.subs_db);
  ASSERT_TRUE(subs && record.sub_offset_db);
  EXPECT_NEAR(*record.sub_offset_db, *subs, 0.005);
}

// From the placement to the proposal's "Accept", clicked (after `before_accept`); the subwoofers
// play 6 dB up, as the demonstration's record remembers them. Returns false (with a failure) when
// the road stops.
bool accept_a_proposal(Road& road, const std::function<void()>& before_accept = {},
                       const std::function<void()>& before_measure = {}) {
  auto& app = *road.app;
  road.quick();
  if (!road.place_every_unit(4)) {
    ADD_FAILURE() << "the units were not placed";
    return false;
  }
  app::AppRig{app}.devices().shift_sub_levels(std::nullopt, 6.0);
  if (before_measure) before_measure();
  if (!road.until([&] { return road.idle(); }) || !road.start_raw()) {
    ADD_FAILURE() << "no raw measurement";
    return false;
  }
  if (!road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); })) {
    ADD_FAILURE() << (app.assistant().outcome() ? app.assistant().outcome()->debug() : "no outcome");
    return false;
  }
  road.press("Skip remaining positions");
  if (!road.until([&] { return !app.views().measured_prompt && road.idle(); })) return false;
  const auto steps = app.steps();
  if (std::ranges::find(steps, Step::Target) != steps.end()) {
    if (!road.until([&] { return road.shows("Harman"); })) return false;
    road.click_still("Harman", "segment");
    road.pass();
  }
  if (!road.until([&] { return road.can_click("Equalise automatically"); })) return false;
  road.click_still("Equalise automatically", "button");
  if (!road.until([&] { return !app.assistant().auto_eq().drafts().empty() && road.can_click("Accept"); })) {
    ADD_FAILURE() << (app.assistant().auto_eq().error() ? app.assistant().auto_eq().error()->en : "no proposal");
    return false;
  }
  road.h.frames(3);
  // This edition leaves the sub's settings alone: the bar names the sub's level only when the
  // proposal writes a new one, never the level the subwoofers already play.
  const bool sub_changes = std::ranges::any_of(app.assistant().auto_eq().drafts(),
                                               [](const auto& d) { return d.proposal.sub_level_change_db != 0; });
  EXPECT_TRUE(app.devices().eq_only());
  if (!sub_changes) {
    for (const auto& label : labels_starting(road, "Sub ")) EXPECT_EQ(label.find(" dB"), std::string::npos) << label;
  }
  if (before_accept) before_accept();
  road.click_still("Accept", "button");
  return app.assistant().auto_eq().drafts().empty();
}

// The next start over the same data folder: the units, fresh from the factory, hold another
// equaliser than the record. The notice offers it back, nothing says it is applied, the status
// line is quiet; "Restore EQ" puts the record's equalisers into the amplifiers.
void restart_and_restore(const fs::path& data, const SlotEqs& accepted,
                         std::optional<std::string> line = std::nullopt) {
  const auto kept = record_on_disk(data);
  Road road(std::nullopt, {1800.0f, 1050.0f}, data);
  auto& app = *road.app;
  // The notice comes once the units are read, when the page is already drawn: it pushes nothing
  // of it down.
  std::optional<ImRect> volume;
  ASSERT_TRUE(road.until([&] {
    const auto* label = road.h.find("Volume", "label");
    if (app.systems().current() && app.systems().restore() && road.shows(NOTICE)) {
      EXPECT_TRUE(label && volume && same_place(label->rect, *volume));
      return true;
    }
    if (label) volume = label->rect;
    return false;
  })) << "no restore notice";
  EXPECT_TRUE(volume) << "the page was not drawn before the notice";
  // Long enough for every read, the kept measurements and any write to have come and gone.
  for (int i = 0; i < 100; ++i) road.pass();
  EXPECT_TRUE(road.shows(NOTICE));
  EXPECT_TRUE(road.idle());
  EXPECT_FALSE(road.shows(SENDING));
  // The notice is the state: nothing is up to date while the user has to choose.
  EXPECT_FALSE(road.shows(UP_TO_DATE));
  EXPECT_FALSE(app.eq_applied());
  EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{});
  EXPECT_EQ(eqs_on_disk(data), accepted);

  road.h.click("Restore EQ", "button");
  ASSERT_TRUE(road.until([&] { return !app.systems().restore() && road.idle(); }));
  for (int i = 0; i < 20; ++i) road.pass();
  EXPECT_FALSE(road.shows(NOTICE));
  EXPECT_FALSE(road.shows(SENDING));
  EXPECT_TRUE(road.shows(UP_TO_DATE));
  ASSERT_EQ(accepted.size(), app.devices().system()->slots.size());
  for (const auto& [key, unit] : app.devices().units()) {
    const auto slot = app.devices().slot_of(key);
    ASSERT_TRUE(slot && unit.holds_eq) << key;
    EXPECT_TRUE(sounds_like(*unit.holds_eq, accepted[*slot].second)) << key;
  }
  const auto held = road.held_eqs();
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(among(held[i], accepted)) << "amplifier " << i;
  // The levels come back with the bands: the units hold the accepted offsets again, and the
  // applied line is the one the acceptance showed.
  ASSERT_TRUE(kept.levels);
  const auto offsets = app.devices().preset_offsets();
  const auto& wanted = kept.levels->offsets;
  for (std::size_t side = 0; side < 2; ++side) {
    for (const auto& [now, then] : {std::pair{offsets.monitors_db[side], wanted.monitors_db[side]},
                                    std::pair{offsets.subs_db[side], wanted.subs_db[side]}}) {
      if (!then) continue;
      ASSERT_TRUE(now) << side;
      EXPECT_NEAR(*now, std::clamp(*then, -12.0, 12.0), 0.006) << side;
    }
  }
  if (line) {
    // Once the kept acceptance is read back, the card names what the acceptance named. The kept
    // measurements are read once the notice is answered, under the pointer that answered it: the
    // card takes them in once it has left the panel.
    ASSERT_TRUE(road.until([&] { return app.assistant().accepted_loaded() && app.eq_applied(); }));
    road.h.move_to(ImVec2(1200.0f, 500.0f));
    road.pass();
    road.pass();
    EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{*line});
  }
}

// Accept, then close the window at once: the "accepted" prompt and the applied line wait for the
// writes, the record holds the accepted equalisers and levels from the click on; the close waits
// in view until the writes are done; the next start offers it all back, and "Restore EQ" puts
// back the levels with the bands.
TEST(AcceptedEqualiserRoad, AcceptCloseAtOnceAndRestartOffersTheAcceptedEqualiserBack) {
  test_support::TempFolder data("accept-road");
  SlotEqs accepted;
  std::string line;
  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
    auto& app = *road.app;
    ASSERT_TRUE(accept_a_proposal(road));
    accepted = wanted_eqs(app);
    EXPECT_TRUE(std::ranges::none_of(accepted, [](const auto& e) { return e.second.is_flat(); }));
    const auto record = record_on_disk(data.path());
    EXPECT_EQ(record.eqs, accepted);
    expect_levels_kept(app, record);
    if (record.levels) line = applied_line(*record.levels);
    // Nothing is sent yet: no prompt, no applied line.
    road.h.frames(3);
    EXPECT_FALSE(road.idle());
    EXPECT_FALSE(road.shows("EQUALISER SENT"));
    EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{});

    // The close waits in view, saying why, until the amplifiers hold what is on its way.
    road.viewport.next.close_requested = true;
    road.pass();
    road.viewport.next.close_requested = false;
    EXPECT_EQ(road.viewport.cancelled, 1);
    ASSERT_TRUE(app.close_requested_at());
    road.pass();
    EXPECT_TRUE(road.shows("Closing\u2026"));
    EXPECT_TRUE(road.shows("The window closes as soon as the speakers hold what is being sent to them."));
    EXPECT_TRUE(road.shows(SENDING));
    ASSERT_TRUE(road.until([&] { return road.viewport.closed > 0; }, 120s));
    // Granted once the writes were done, or at the close's deadline, never before.
    EXPECT_TRUE(road.idle() || app.now() - *app.close_requested_at() >= app::App::CLOSE_WAIT);
    road.exit();
  }
  EXPECT_EQ(eqs_on_disk(data.path()), accepted);
  restart_and_restore(data.path(), accepted, line);
}

constexpr std::string_view REPLACES =
    "This measurement replaces the earlier positions: they were measured with another sub low-pass or other level "
    "offsets, and cannot be averaged with it.";

// An acceptance gives the units other level offsets than the raw positions were measured with: a
// raw run cannot be averaged with them, and is never offered as if it could. In the session no
// window asks: the Raw card says beside "Measure", before the run, that it replaces them, and the
// run is the first position. After a restart, "Restore EQ" and "Measure", "Previous measurements"
// offers to start over, "Add to them" locked with the reason as its hover.
TEST(AcceptedEqualiserRoad, AfterAnAcceptanceARawRunSaysBeforeItStartsThatItReplacesThePositions) {
  test_support::TempFolder data("accept-replaces");
  test_support::TempFolder accepted_home("accept-replaces-restart");
  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
    auto& app = *road.app;
    // The left subwoofer louder than the right: the acceptance balances the sides.
    ASSERT_TRUE(accept_a_proposal(road, {}, [&] {
      app::AppRig{app}.devices().shift_sub_levels(std::vector{speaker_system::Side::Left}, 3.0);
    }));
    ASSERT_TRUE(road.until([&] { return road.idle() && road.can_click("Later"); }));
    road.press("Later");
    ASSERT_TRUE(road.until([&] { return !app.views().accepted_prompt && road.idle(); }));
    ASSERT_TRUE(app.raw_replaces()) << "the acceptance left the offsets the positions were measured with";
    ASSERT_FALSE(app.raw_question());
    // The home as the acceptance left it, for the restart below.
    app::AppRig{app}.kept_store().wait();
    fs::copy(data.path(), accepted_home.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    // The guide has folded the Raw card away: the user opens it.
    road.h.frames(3);
    if (!road.h.find("Measure", "button")) road.click_still("Raw measurement", "header");
    ASSERT_TRUE(road.until([&] { return road.shows(REPLACES); }, 30s));
    ASSERT_TRUE(road.can_click("Measure"));
    EXPECT_TRUE(road.hover_says("Measure", "button", "Measures each speaker with the equaliser off"
                                                     " (≈\u00a030\u00a0s per speaker, the others muted), then puts "
                                                     "your settings back: the automatic equaliser's proposal "
                                                     "follows. Esc or Space stops everything."))
        << "the hover promises no position added";
    const auto before = std::pair{road.positions(road_test::Side::Left), road.positions(road_test::Side::Right)};
    ASSERT_GE(before.first + before.second, 2u);
    ASSERT_TRUE(road.click_measure());
    EXPECT_FALSE(app.views().dialog) << "no window asks";
    ASSERT_TRUE(road.until([&] { return app.assistant().run().has_value(); }));
    EXPECT_FALSE(app.assistant().adds_to_raw());
    ASSERT_TRUE(road.until([&] { return shows_starting(road, "Position 1 — "); }));
    EXPECT_FALSE(shows_starting(road, "Position 2 — "));
    ASSERT_TRUE(road.until([&] { return app.views().measured_prompt && road.can_click("Skip remaining positions"); }));
    EXPECT_EQ(road.positions(road_test::Side::Left), 1u);
    EXPECT_EQ(road.positions(road_test::Side::Right), 1u);
    road.press("Skip remaining positions");
    ASSERT_TRUE(road.until([&] { return !app.views().measured_prompt && road.idle(); }));
    // Measured with the offsets the units play: the next run adds to it.
    EXPECT_FALSE(app.raw_replaces());
    EXPECT_FALSE(road.shows(REPLACES));
    road.exit();
  }

  Road road(std::nullopt, {1800.0f, 1050.0f}, accepted_home.path());
  auto& app = *road.app;
  road.quick();
  ASSERT_TRUE(road.until([&] { return app.systems().restore() && road.shows(NOTICE); }, 60s));
  // Long enough for every read and the kept measurements to have come.
  for (int i = 0; i < 100; ++i) road.pass();
  ASSERT_TRUE(road.can_click("Restore EQ"));
  road.h.click("Restore EQ", "button");
  ASSERT_TRUE(road.until([&] { return !app.systems().restore() && road.idle(); }));
  app.check_capabilities({}, true);
  ASSERT_TRUE(road.click_measure());
  ASSERT_TRUE(road.dialog_is<app::dialog::KeptMeasurements>());
  road.h.frames(3);
  EXPECT_TRUE(road.shows("PREVIOUS MEASUREMENTS"));
  // Not offered as positions it could be added to.
  EXPECT_TRUE(road.shows("Start over: the new measurement replaces the kept measurements."));
  EXPECT_FALSE(shows_starting(road, "The measurements of "));
  EXPECT_TRUE(road.shows(REPLACES));
  ASSERT_TRUE(road.h.find("Add to them", "button"));
  EXPECT_FALSE(road.h.find("Add to them", "button")->enabled);
  EXPECT_TRUE(road.can_click("Start over"));
  // The reason in the window, and again as the locked button's hover.
  const auto said = std::ranges::count_if(road.h.items(), [](const auto& i) { return i.label == REPLACES; });
  EXPECT_TRUE(road.hover_says("Add to them", "button", REPLACES));
  EXPECT_GT(std::ranges::count_if(road.h.items(), [](const auto& i) { return i.label == REPLACES; }), said);
  road.h.click("Add to them", "button");
  road.pass();
  EXPECT_FALSE(app.assistant().request()) << "a locked Add to them started a run";
  EXPECT_TRUE(road.dialog_is<app::dialog::KeptMeasurements>());
}

// A disk that refuses the record at "Accept": the amplifiers get the equaliser, and the Equaliser
// card says in red that the system could not be saved, until the record, unchanged since, is
// saved again once the disk has room.
TEST(AcceptedEqualiserRoad, ARecordThatCannotBeSavedAtAcceptIsSaidInRedUntilItIsSavedAgain) {
  test_support::TempFolder data("accept-refused");
  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  // Every save of the record goes through this temporary name: a folder with content there makes
  // each one fail, as a full disk does.
  const auto planted = [&] {
    return app.systems().current() ? std::optional(*app.systems().dir(*app.systems().current()) / "systeme.json.nouveau")
                               : std::nullopt;
  };
  ASSERT_TRUE(accept_a_proposal(road, [&] {
    ASSERT_TRUE(planted() && fs::exists(planted()->parent_path() / "systeme.json"));
    fs::create_directories(*planted() / "full");
  }));
  ASSERT_TRUE(road.until([&] { return road.idle() && shows_starting(road, APPLIED); }));
  road.press("Later");
  road.pass();
  const auto red = labels_starting(road, "The amplifiers hold the equaliser, but the system could not be saved (");
  ASSERT_EQ(red.size(), 1u);
  EXPECT_NE(red[0].find("): the next start will not know it."), std::string::npos) << red[0];
  EXPECT_TRUE(eqs_on_disk(data.path()) != wanted_eqs(app));

  fs::remove_all(*planted());
  ASSERT_TRUE(road.until([&] { return labels_starting(road, "The amplifiers hold the equaliser, but").empty(); }));
  EXPECT_EQ(eqs_on_disk(data.path()), wanted_eqs(app));
}

// A disk that refuses the raw measurements: "Accept" of the proposal computed from them gives the
// amplifiers the equaliser, the Equaliser card says in red that the next start will not show it
// as accepted, and nothing on disk marks measurements as accepted.
TEST(AcceptedEqualiserRoad, AnAcceptanceOfMeasurementsThatCouldNotBeSavedSaysSoInRed) {
  test_support::TempFolder data("accept-unsaved");
  Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
  auto& app = *road.app;
  app::kept::StoreRig{app::AppRig{app}.kept_store()}.probe_saves(
      [](app::kept::SaveStep step) -> std::expected<void, std::string> {
        if (step == app::kept::SaveStep::WriteRecording) return std::unexpected("No space left on device");
        return {};
      });
  ASSERT_TRUE(accept_a_proposal(road));
  ASSERT_TRUE(road.until([&] { return road.idle() && shows_starting(road, APPLIED); }));
  road.press("Later");
  road.pass();
  EXPECT_EQ(labels_starting(road, "The amplifiers hold the equaliser, but"),
            std::vector<std::string>{"The amplifiers hold the equaliser, but the measurements it was computed from "
                                     "could not be saved (No space left on device): the next start will not show it "
                                     "as accepted."});
  app::AppRig{app}.kept_store().wait();
  EXPECT_FALSE(fs::exists(data / "mesures" / *app.kept_key() / "brute" / "eq-acceptee.txt"));
}

// The same road, on: the prompt and the applied line come once the writes are done, not before,
// and the applied line does not name the sub's level the subwoofers already played.
TEST(AcceptedEqualiserRoad, ThePromptAndTheAppliedLineComeOnceTheAmplifiersHoldTheEqualiser) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(accept_a_proposal(road));
  const bool sub_changed = app.assistant().auto_eq().sub_level_note() != 0;
  EXPECT_FALSE(road.shows("EQUALISER SENT"));
  EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{});
  bool early = false;
  ASSERT_TRUE(road.until([&] {
    early = early || (!road.idle() && (road.shows("EQUALISER SENT") || shows_starting(road, APPLIED)));
    return road.idle() && road.shows("EQUALISER SENT");
  }));
  EXPECT_FALSE(early) << "said before the writes ended";
  for (const auto& [key, unit] : app.devices().units()) {
    const auto slot = app.devices().slot_of(key);
    ASSERT_TRUE(slot && unit.holds_eq) << key;
    EXPECT_TRUE(sounds_like(*unit.holds_eq, app.wanted().of(*slot).eq)) << key;
  }
  // The sub's level the subwoofers already played is no news of this acceptance.
  road.press("Later");
  for (int i = 0; i < 20; ++i) road.pass();
  for (const auto& line : labels_starting(road, APPLIED)) {
    if (!sub_changed) {
      EXPECT_EQ(line.find("sub +"), std::string::npos) << line;
    }
  }

  // A subwoofer write that waits for its control to rest is on its way as much as one queued:
  // the applied line waits for it too, and comes back once it went.
  ASSERT_TRUE(shows_starting(road, APPLIED));
  app::AppRig{app}.devices().send_sub_at(road.clock->now() + 2s);
  road.pass();
  road.pass();
  EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{}) << "applied with a subwoofer write to go";
  EXPECT_TRUE(road.until([&] { return road.idle() && shows_starting(road, APPLIED); }));
}

// The bar's deviation line follows the bands shown: a retouch that raises the bass gives the
// figure of the retouched bands, measured as the design measures its own, and undo
// gives the computed one back. After "Accept", while the switch is still on its way to the
// amplifiers, the graphs predict the response with the equaliser being sent.
TEST(AcceptedEqualiserRoad, ARetouchMovesTheDeviationLineAndAcceptPredictsWhatIsSent) {
  Road road;
  auto& app = *road.app;
  const auto line = [&] {
    const auto lines = labels_starting(road, "Deviation from the target: ");
    return lines.empty() ? std::string() : lines.front();
  };
  const auto figure = [](double db) { return app::text::number(1, false, db) + "\u00a0dB with the proposal"; };
  ASSERT_TRUE(accept_a_proposal(road, [&] {
    const auto& drafts = app.assistant().auto_eq().drafts();
    const std::string computed = line();
    ASSERT_FALSE(computed.empty());
    EXPECT_TRUE(computed.ends_with(figure(drafts.front().proposal.rms_with_db))) << computed;
    // A peak of +6 dB low in the evaluation band, in every group's first band: the sum rises there.
    auto eqs = drafts.front().eqs;
    for (auto& eq : eqs)
      eq.bands[0] = eqmodel::Band{ampwire::eq::EqBandType::BoostCut, 2.0 * drafts.front().proposal.from_hz, 1.0, 6.0, true};
    app.edit_proposal(0, eqs);
    road.pass();
    road.pass();
    const auto& draft = app.assistant().auto_eq().drafts().front();
    ASSERT_EQ(draft.eqs.front().bands[0].gain_db, 6.0);
    const auto retouched = autoeq::rms_with(draft.proposal, draft.eqs);
    ASSERT_TRUE(retouched);
    EXPECT_GT(std::abs(*retouched - draft.proposal.rms_with_db), 0.05);
    EXPECT_TRUE(line().ends_with(figure(*retouched))) << line();
    road.h.click("Undo", "button");
    road.pass();
    road.pass();
    EXPECT_EQ(line(), computed);
  }));

  auto view = app.views().graph_view;
  app::measure_view::GraphCache cache;
  const auto predicted = [&] {
    return app::ui::graph_pass(app, view, cache).data.curves[static_cast<std::size_t>(app::measure_view::Curve::Predicted)];
  };
  std::vector<std::vector<double>> while_off;
  ASSERT_TRUE(road.until([&] {
    if (!app.eq_on()) while_off.push_back(predicted());
    return road.idle() && app.eq_on();
  }));
  const auto sent = predicted();
  ASSERT_FALSE(sent.empty());
  EXPECT_FALSE(while_off.empty()) << "the switch was on before the acceptance";
  for (const auto& curve : while_off) {
    ASSERT_EQ(curve.size(), sent.size());
    for (std::size_t i = 0; i < curve.size(); i += 7) EXPECT_NEAR(curve[i], sent[i], 1e-9) << i;
  }
}

// Where the tools panel's buttons are, by label.
std::map<std::string, ImRect> buttons_of(const Road& road) {
  std::map<std::string, ImRect> out;
  for (const auto& i : road.h.items())
    if (i.kind == "button") out.emplace(i.label, i.rect);
  return out;
}

void expect_still(const std::map<std::string, ImRect>& before, const std::map<std::string, ImRect>& after,
                  std::string_view when) {
  for (const char* label : {"Default", "Equalise automatically", "Undo"}) {
    const auto b = before.find(label), a = after.find(label);
    ASSERT_TRUE(b != before.end() && a != after.end()) << label << " " << when;
    EXPECT_TRUE(same_place(b->second, a->second))
        << label << " moved " << when << ": from " << b->second.Min.x << ", " << b->second.Min.y << " to "
        << a->second.Min.x << ", " << a->second.Min.y;
  }
}

// Accepted, "Later", undone, then rejected: the undone acceptance is gone, and so is every step
// to redo. Neither "Redo" nor Ctrl+Y writes anything of the rejected proposal to the amplifiers;
// the wanted values stay those the undo gave back, and "Redo" stays off.
TEST(AcceptedEqualiserRoad, ARedoAfterRejectingAnUndoneAcceptanceWritesNothing) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(accept_a_proposal(road));
  ASSERT_TRUE(road.until([&] { return road.idle() && road.can_click("Later"); }));
  road.press("Later");
  ASSERT_TRUE(road.until([&] { return !app.views().accepted_prompt && road.idle() && road.can_click("Undo"); }));
  road.h.click("Undo", "button");
  ASSERT_TRUE(road.until([&] { return road.idle() && road.can_click("Reject"); }));
  ASSERT_FALSE(app.assistant().auto_eq().drafts().empty()) << "the undo gave the proposal back";
  EXPECT_TRUE(road.can_click("Redo")) << "the undone acceptance may still be made again";
  road.h.click("Reject", "button");
  ASSERT_TRUE(road.until([&] { return road.idle() && app.assistant().auto_eq().drafts().empty(); }));

  const auto wanted = app.wanted().values();
  const auto held = road.held_in_every_preset();
  const auto offsets = app.devices().preset_offsets();
  const auto redo_off = [&](std::string_view how) {
    bool wrote = false;
    for (int i = 0; i < 100; ++i) {
      road.pass();
      wrote = wrote || !road.idle();
    }
    EXPECT_FALSE(wrote) << how << ": a write went out";
    EXPECT_EQ(road.held_in_every_preset(), held) << how;
    EXPECT_EQ(app.devices().preset_offsets(), offsets) << how;
    EXPECT_TRUE(app.wanted().values() == wanted) << how;
    EXPECT_FALSE(app.eq_applied()) << how;
    ASSERT_TRUE(road.h.find("Redo", "button")) << how;
    EXPECT_FALSE(road.can_click("Redo")) << how;
  };
  redo_off("rejected");
  road.h.click("Redo", "button");
  redo_off("the button");
  road.viewport.next.redo = true;
  road.pass();
  road.viewport.next.redo = false;
  redo_off("Ctrl+Y");
}

// The original settings' "Restore" and the equaliser's "Reset" put the units' equaliser and
// levels back at their defaults: neither the applied line nor the equaliser step says "applied"
// any more, and one undo brings the acceptance back with the levels it wrote.
TEST(AcceptedEqualiserRoad, TheOriginalSettingsAndTheResetWithdrawTheAcceptanceAndOneUndoBringsItBack) {
  for (const bool from_menu : {true, false}) {
    SCOPED_TRACE(from_menu ? "the original settings" : "the equaliser's reset");
    Road road;
    auto& app = *road.app;
    ASSERT_TRUE(accept_a_proposal(road));
    ASSERT_TRUE(road.until([&] { return road.idle() && road.can_click("Later"); }, 60s));
    road.press("Later");
    ASSERT_TRUE(road.until([&] { return road.idle() && shows_starting(road, APPLIED) && app.eq_applied(); }, 60s));
    const auto accepted_offsets = app.devices().preset_offsets();
    const auto held = road.held_in_every_preset();

    if (from_menu) {
      road.h.click("☰", "button");
      road.pass();
      road.h.click("Back to the original settings…", "menu");
    } else {
      app.open(app::Dialog(app::dialog::EqDefaults{}));
    }
    road.press(from_menu ? "Restore" : "Reset");
    ASSERT_TRUE(road.until([&] { return road.idle() && !app.views().dialog; }, 60s));
    for (int i = 0; i < 20; ++i) road.pass();
    EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{}) << "the units no longer hold it";
    EXPECT_FALSE(app.eq_applied()) << "nor does the equaliser step";
    for (const auto& sides : {app.devices().preset_offsets().monitors_db, app.devices().preset_offsets().subs_db}) {
      for (const auto& side : sides) {
        if (side) {
          EXPECT_EQ(*side, 0.0);
        }
      }
    }

    ASSERT_TRUE(road.can_click("Undo"));
    road.h.click("Undo", "button");
    ASSERT_TRUE(road.until([&] { return road.idle() && shows_starting(road, APPLIED); }, 60s));
    EXPECT_TRUE(app.eq_applied());
    EXPECT_EQ(app.devices().preset_offsets(), accepted_offsets) << "the levels come back with the equalisers";
    EXPECT_EQ(road.held_in_every_preset(), held);
  }
}

// In a small window, where the final card lies below the panel's fold: "Later"
// leaves the panel where it was under the pointer, and the applied line keeps its room while the
// amplifiers take a change, so that the buttons below it stay where the user aims.
TEST(AcceptedEqualiserRoad, NothingMovesUnderThePointerWhenThePromptEndsOrTheAppliedLineIsSentAgain) {
  Road road(std::nullopt, {1100.0f, 600.0f});
  auto& app = *road.app;
  ASSERT_TRUE(accept_a_proposal(road));
  ASSERT_TRUE(road.until([&] { return road.idle() && road.shows("EQUALISER SENT"); }));
  road.h.frames(2);
  const auto prompted = buttons_of(road);
  road.press("Later");
  EXPECT_NE(app.views().scroll_to, app::measurement::ScrollRequest::to(Step::Final));
  for (int i = 0; i < 10; ++i) road.pass();
  EXPECT_FALSE(road.shows("EQUALISER SENT"));
  expect_still(prompted, buttons_of(road), "after Later");

  ASSERT_TRUE(road.until([&] { return road.idle() && shows_starting(road, APPLIED); }));
  const auto applied = buttons_of(road);
  // A change of volume goes to every amplifier: the line is unsaid until it is done.
  app.set_volume(app.devices().volume_reference()->status.master_volume_db - 3.0);
  bool unsaid = false;
  ASSERT_TRUE(road.until([&] {
    if (!shows_starting(road, APPLIED)) {
      unsaid = true;
      expect_still(applied, buttons_of(road), "while sending");
    }
    return unsaid && road.idle() && shows_starting(road, APPLIED);
  }));
  expect_still(applied, buttons_of(road), "once sent");
}

// "Measure the result" pressed on the final card while the acceptance's writes are on their way,
// before the "accepted" prompt that asks for it came up: the result is measured, and once its
// window is closed the prompt does not ask again for what was just measured.
TEST(AcceptedEqualiserRoad, AResultAskedFromTheCardDuringTheWritesDropsTheAcceptedPrompt) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(accept_a_proposal(road));
  constexpr std::string_view RESULT = "Measure the result";
  bool asked = false;
  ASSERT_TRUE(road.until([&] {
    if (!app.devices().sending()) return true;
    if (road.h.find(RESULT, "button") && road.can_click(RESULT)) {
      road.h.click(RESULT, "button");
      asked = app.assistant().request() || app.assistant().run() || app.views().dialog;
    } else if (!road.h.find(RESULT, "button") && road.h.find("Final measurement", "header")) {
      road.h.click("Final measurement", "header");
    }
    return asked;
  }));
  ASSERT_TRUE(asked) << "the writes ended before the card's button could be pressed";
  EXPECT_FALSE(road.shows("EQUALISER SENT"));
  if (road.dialog_is<app::dialog::MicGuide>()) {
    road.h.frames(3);
    road.click_last("Measure");
  }
  ASSERT_TRUE(road.until([&] { return app.views().final_prompt && road.can_click("Close"); }, 120s))
      << (app.assistant().outcome() ? app.assistant().outcome()->debug() : "no outcome");
  ASSERT_TRUE(app.assistant().final());
  road.press("Close");
  ASSERT_TRUE(road.until([&] { return !app.views().final_prompt && road.idle(); }, 60s));
  for (int i = 0; i < 20; ++i) road.pass();
  EXPECT_FALSE(app.views().accepted_prompt);
  EXPECT_FALSE(road.shows("EQUALISER SENT")) << "the prompt asks for the result just measured";
}

// What one emulated unit holds in each of its three presets, with its product.
struct Presets {
  product::ProductRef product;
  std::array<eqmodel::EqModel, 3> held;
};

std::vector<Presets> presets_held(const app::App& app) {
  std::vector<Presets> out;
  const auto& devices = app.devices();
  for (const auto& emulator : *devices.emulators()) {
    const std::string serial = emulator.lock()->serial();
    Presets p;
    for (const auto& d : devices.link_state().devices) {
      const auto it = devices.units().find(d.descriptor.path);
      if (devices.unit_serial(d.descriptor.path) == serial && it != devices.units().end()) p.product = it->second.product;
    }
    for (std::uint8_t preset = 1; preset <= 3; ++preset) p.held[preset - 1u] = proposal_test::stored(emulator, preset);
    out.push_back(std::move(p));
  }
  return out;
}

// Whether a preset holds every gain at 0 dB, but for its product's tone of that preset and the
// listener's shelf at `shelf_db`.
bool zeroed(const Presets& unit, std::uint8_t preset, double shelf_db) {
  const auto& product = *unit.product;
  const auto& eq = unit.held[preset - 1u];
  for (std::size_t n = 1; n <= eqmodel::BANDS; ++n) {
    const auto& band = eq.bands[n - 1u];
    if (product.tone && n == product.tone->band) {
      if (std::abs(band.gain_db - product.tone->presets[preset - 1u].gain_db) > 0.01) return false;
    } else if (product.bass_shelf && n == product.bass_shelf->band) {
      if (!product.bass_shelf->holds(band.snapped()) || product.bass_shelf->gain_of(band.snapped()) != shelf_db)
        return false;
    } else if (band.enabled && std::abs(band.gain_db) > 0.01) {
      return false;
    }
  }
  return true;
}

// "All gains to 0 dB" with "Every preset", the equaliser on, after an accepted proposal: each
// preset of a speaker gets the neutral equaliser (its own tone band kept); a subwoofer, whose
// three presets are designs of their own, gets it in the preset it plays, and its other presets
// keep what they hold. The status line says the speakers are up to date only once every preset
// written holds it.
TEST(AcceptedEqualiserRoad, AllGainsToZeroWithEveryPresetReachesEveryPresetThatSharesTheEqualiser) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(accept_a_proposal(road));
  ASSERT_TRUE(road.until([&] { return road.idle() && road.shows("EQUALISER SENT"); }));
  road.press("Later");
  ASSERT_TRUE(road.until([&] { return road.idle() && road.shows(UP_TO_DATE); }));
  ASSERT_FALSE(app.settings().per_preset);
  ASSERT_TRUE(app.eq_on());
  const double shelf_db = app.wanted().bass_shelf_db().value_or(0.0);
  const auto before = presets_held(app);
  ASSERT_EQ(before.size(), 4u);
  for (const auto& unit : before) ASSERT_TRUE(unit.product);
  // The accepted equaliser is not neutral: there is something to set to 0 dB.
  ASSERT_FALSE(std::ranges::all_of(before, [&](const Presets& u) { return zeroed(u, 1, shelf_db); }));

  road.click_still("All gains to 0 dB", "button");
  bool early = false;
  const auto all_hold = [&] {
    const auto now = presets_held(app);
    for (std::size_t u = 0; u < now.size(); ++u) {
      const bool sub = now[u].product->role == product::Role::Sub;
      for (std::uint8_t p = 1; p <= 3; ++p) {
        // The units play preset 1.
        if (sub && p != 1) {
          if (!(now[u].held[p - 1u] == before[u].held[p - 1u])) return false;
        } else if (!zeroed(now[u], p, shelf_db)) {
          return false;
        }
      }
    }
    return true;
  };
  ASSERT_TRUE(road.until([&] {
    if (road.shows(UP_TO_DATE) && !road.idle()) early = true;
    if (road.shows(UP_TO_DATE) && !all_hold()) early = true;
    return road.idle() && road.shows(UP_TO_DATE) && all_hold();
  })) << "not every preset holds it";
  EXPECT_FALSE(early) << "up to date before every preset held it";
}

// The child of the killed run: the road to "Accept", then it waits, doing nothing more, for the
// parent's SIGKILL. Run only by the test below.
TEST(AcceptedEqualiserRoad, DISABLED_ChildAcceptsThenWaitsToBeKilled) {
  const char* data = std::getenv(CHILD_DATA);
  ASSERT_TRUE(data);
  Road road(std::nullopt, {1800.0f, 1050.0f}, fs::path(data));
  ASSERT_TRUE(accept_a_proposal(road));
  std::ofstream(fs::path(data).parent_path() / ACCEPTED_MARK) << "accepted\n";
  for (;;) std::this_thread::sleep_for(1s);
}

// Runs one disabled test of this program as a child over `data`, sends it `signal` once it has
// written `mark` beside the data folder, and gives its wait status (-1 when it never started).
int child_signalled_at(std::string_view test, const fs::path& data, std::string_view mark, int signal) {
  const std::string env = std::string(CHILD_DATA) + "=" + data.string();
  std::vector<std::string> args{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                "--gtest_filter=AcceptedEqualiserRoad." + std::string(test)};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs{env};
  // The child runs its one test whatever share of the tests this run is.
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("GTEST_")) envs.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;

  const auto deadline = std::chrono::steady_clock::now() + 900s;
  const auto marked = data.parent_path() / mark;
  int status = 0;
  while (!fs::exists(marked) && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(child, fs::exists(marked) ? signal : SIGKILL);
  ::waitpid(child, &status, 0);
  return status;
}

// Killed right after "Accept", while the writes are still on their way: the next start finds the
// accepted equalisers and levels in the record, says the amplifiers hold another, and can put
// them back.
TEST(AcceptedEqualiserRoad, KilledRightAfterAcceptTheNextStartOffersTheAcceptedEqualiserBack) {
  test_support::TempFolder folder("accept-kill");
  const auto data = folder / "data";
  fs::create_directories(data);
  const int status = child_signalled_at("DISABLED_ChildAcceptsThenWaitsToBeKilled", data, ACCEPTED_MARK, SIGKILL);
  ASSERT_TRUE(fs::exists(folder / ACCEPTED_MARK)) << "the child did not reach Accept";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const auto accepted = eqs_on_disk(data);
  ASSERT_FALSE(accepted.empty());
  EXPECT_TRUE(std::ranges::none_of(accepted, [](const auto& e) { return e.second.is_flat(); }));
  restart_and_restore(data, accepted);
}

constexpr std::string_view MEASURING_MARK = "measuring";
constexpr std::string_view PUT_BACK_MARK = "put back";

// The child of the signalled run: a measurement at the room's pace, ended by the parent's
// SIGTERM, which closes the program as its window's close does: the amplifiers are put back
// before the window goes.
TEST(AcceptedEqualiserRoad, DISABLED_ChildMeasuresUntilASignalClosesIt) {
  const char* data = std::getenv(CHILD_DATA);
  ASSERT_TRUE(data);
  close_signals::install();
  Road road(std::nullopt, {1800.0f, 1050.0f}, fs::path(data));
  auto& app = *road.app;
  road.quick();
  app::measurement::AssistantRig{app::AppRig{app}.assistant()}.pace_demo(true);
  ASSERT_TRUE(road.place_every_unit(4));
  ASSERT_TRUE(road.until([&] { return road.idle(); }));
  const auto before = road.steady_statuses();
  ASSERT_TRUE(road.start_raw());
  ASSERT_TRUE(road.until([&] { return app.devices().sessions().state() == app::device::Session::Measuring; }));
  std::ofstream(fs::path(data).parent_path() / MEASURING_MARK) << "measuring\n";
  ASSERT_TRUE(road.until([&] { return app.close_requested_at().has_value(); }, 120s)) << "no signal came";
  road.pass();
  EXPECT_TRUE(road.shows("Closing\u2026"));
  ASSERT_TRUE(road.until([&] { return road.viewport.closed > 0; }, 120s));
  EXPECT_EQ(app.devices().sessions().state(), app::device::Session::Idle);
  EXPECT_TRUE(std::ranges::none_of(app.devices().units(), [](const auto& u) { return u.second.restore.has_value(); }));
  EXPECT_TRUE(road.until([&] { return road.steady_statuses() == before; }, 30s)) << road.status_differences(before);
  road.exit();
  if (!::testing::Test::HasFailure()) std::ofstream(fs::path(data).parent_path() / PUT_BACK_MARK) << "put back\n";
}

TEST(AcceptedEqualiserRoad, ASigtermDuringAMeasurementPutsTheAmplifiersBackBeforeTheProgramEnds) {
  test_support::TempFolder folder("signal-close");
  const auto data = folder / "data";
  fs::create_directories(data);
  const int status = child_signalled_at("DISABLED_ChildMeasuresUntilASignalClosesIt", data, MEASURING_MARK, SIGTERM);
  ASSERT_TRUE(fs::exists(folder / MEASURING_MARK)) << "the child did not measure";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(folder / PUT_BACK_MARK));
}

}  // namespace
