// The accepted equaliser from one run to the next, over the demonstration exactly as the program
// starts it, with a data folder: the window says "sent" and "applied" only once the amplifiers
// hold it, the system's record holds it however the program ends (a close at once, a kill), and
// the next start offers to put it back into amplifiers that hold another equaliser. The road runs
// short sweeps in the synthetic room, one raw position.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ranges>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/systems/record.hpp"
#include "response/response.hpp"
#include "road.hpp"
#include "test_support/files.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::measurement::Step;
using road_test::Road;

constexpr std::string_view NOTICE = "Previously stored EQ settings removed or changed.";
constexpr std::string_view APPLIED = "Equaliser applied";
constexpr std::string_view SENDING = "Sending to the speakers\u2026";
// The child's data folder and the file it writes once it accepted (the killed run below).
constexpr const char* CHILD_DATA = "VELAMO_ACCEPT_ROAD_DATA";
constexpr std::string_view ACCEPTED_MARK = "accepted";

using SlotEqs = std::vector<std::pair<std::string, eqmodel::EqModel>>;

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

// Each place's wanted equaliser, as the record keeps them.
SlotEqs wanted_eqs(const app::App& app) {
  SlotEqs out;
  const auto& system = *app.devices.system;
  for (std::size_t s = 0; s < system.slots.size(); ++s) out.emplace_back(system.slots[s].id, app.wanted.of(s).eq);
  return out;
}

// The equalisers of the system's record in the data folder.
SlotEqs eqs_on_disk(const fs::path& data) {
  for (const auto& folder : fs::directory_iterator(data / "systemes")) {
    const auto file = folder.path() / "systeme.json";
    if (!fs::exists(file)) continue;
    auto record = app::systems::record_from_json_text(test_support::read_file(file));
    EXPECT_TRUE(record) << file;
    if (record) return record->eqs;
  }
  ADD_FAILURE() << "no system record under " << data;
  return {};
}

// From the placement to the proposal's "Accept", clicked; the subwoofers play 6 dB up, as the
// demonstration's record remembers them. Returns false (with a failure) when the road stops.
bool accept_a_proposal(Road& road) {
  auto& app = *road.app;
  road.quick();
  if (!road.place_every_unit(4)) {
    ADD_FAILURE() << "the units were not placed";
    return false;
  }
  app.devices.shift_sub_levels(std::nullopt, 6.0);
  if (!road.until([&] { return road.idle(); }) || !road.start_raw()) {
    ADD_FAILURE() << "no raw measurement";
    return false;
  }
  if (!road.until([&] { return app.measured_prompt && road.can_click("Skip remaining positions"); }, 600s)) {
    ADD_FAILURE() << (app.assistant.outcome ? app.assistant.outcome->debug() : "no outcome");
    return false;
  }
  road.press("Skip remaining positions");
  if (!road.until([&] { return !app.measured_prompt && road.idle(); })) return false;
  const auto steps = app.steps();
  if (std::ranges::find(steps, Step::Target) != steps.end()) {
    if (!road.until([&] { return road.shows("Harman"); })) return false;
    road.h.click("Harman", "segment");
    road.pass();
  }
  if (!road.until([&] { return road.can_click("Equalise automatically"); })) return false;
  road.h.click("Equalise automatically", "button");
  if (!road.until([&] { return !app.assistant.auto_eq.drafts.empty() && road.can_click("Accept"); }, 600s)) {
    ADD_FAILURE() << (app.assistant.auto_eq.error ? app.assistant.auto_eq.error->en : "no proposal");
    return false;
  }
  road.h.frames(3);
  // This edition leaves the sub's settings alone: the bar names the sub's level only when the
  // proposal writes a new one, never the level the subwoofers already play.
  const bool sub_changes = std::ranges::any_of(app.assistant.auto_eq.drafts, [](const auto& d) {
    return d.proposal.sub_level_change_db != 0;
  });
  EXPECT_TRUE(app.devices.eq_only);
  if (!sub_changes) {
    for (const auto& label : labels_starting(road, "Sub ")) EXPECT_EQ(label.find(" dB"), std::string::npos) << label;
  }
  road.h.click("Accept", "button");
  return app.assistant.auto_eq.drafts.empty();
}

// The next start over the same data folder: the units, fresh from the factory, hold another
// equaliser than the record. The notice offers it back, nothing says it is applied, the status
// line is quiet; "Restore EQ" puts the record's equalisers into the amplifiers.
void restart_and_restore(const fs::path& data, const SlotEqs& accepted) {
  Road road(std::nullopt, {1800.0f, 1050.0f}, data);
  auto& app = *road.app;
  ASSERT_TRUE(road.until([&] { return app.systems.current && app.systems.restore && road.shows(NOTICE); }))
      << "no restore notice";
  // Long enough for every read, the kept measurements and any write to have come and gone.
  for (int i = 0; i < 100; ++i) road.pass();
  EXPECT_TRUE(road.shows(NOTICE));
  EXPECT_TRUE(road.idle());
  EXPECT_FALSE(road.shows(SENDING));
  EXPECT_FALSE(app.assistant.auto_eq.applied);
  EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{});
  EXPECT_EQ(eqs_on_disk(data), accepted);

  road.h.click("Restore EQ", "button");
  ASSERT_TRUE(road.until([&] { return !app.systems.restore && road.idle(); }));
  for (int i = 0; i < 20; ++i) road.pass();
  EXPECT_FALSE(road.shows(NOTICE));
  EXPECT_FALSE(road.shows(SENDING));
  ASSERT_EQ(accepted.size(), app.devices.system->slots.size());
  for (const auto& [key, unit] : app.devices.units) {
    const auto slot = app.devices.slot_of(key);
    ASSERT_TRUE(slot && unit.holds_eq) << key;
    EXPECT_TRUE(sounds_like(*unit.holds_eq, accepted[*slot].second)) << key;
  }
  const auto held = road.held_eqs();
  for (std::size_t i = 0; i < held.size(); ++i) EXPECT_TRUE(among(held[i], accepted)) << "amplifier " << i;
}

// Accept, then close the window at once: the "accepted" prompt and the applied line wait for the
// writes, the record holds the accepted equalisers from the click on; the next start offers them
// back.
TEST(AcceptedEqualiserRoad, AcceptCloseAtOnceAndRestartOffersTheAcceptedEqualiserBack) {
  test_support::TempFolder data("accept-road");
  SlotEqs accepted;
  {
    Road road(std::nullopt, {1800.0f, 1050.0f}, data.path());
    auto& app = *road.app;
    ASSERT_TRUE(accept_a_proposal(road));
    accepted = wanted_eqs(app);
    EXPECT_TRUE(std::ranges::none_of(accepted, [](const auto& e) { return e.second.is_flat(); }));
    EXPECT_EQ(eqs_on_disk(data.path()), accepted);
    // Nothing is sent yet: no prompt, no applied line.
    road.h.frames(3);
    EXPECT_FALSE(road.idle());
    EXPECT_FALSE(road.shows("EQUALISER SENT"));
    EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{});

    // The window closes at once; what is on its way goes out while the program ends.
    road.viewport.next.close_requested = true;
    road.pass();
    road.viewport.next.close_requested = false;
    EXPECT_EQ(road.viewport.cancelled, 0);
    road.exit();
  }
  EXPECT_EQ(eqs_on_disk(data.path()), accepted);
  restart_and_restore(data.path(), accepted);
}

// The same road, on: the prompt and the applied line come once the writes are done, not before,
// and the applied line does not name the sub's level the subwoofers already played.
TEST(AcceptedEqualiserRoad, ThePromptAndTheAppliedLineComeOnceTheAmplifiersHoldTheEqualiser) {
  Road road;
  auto& app = *road.app;
  ASSERT_TRUE(accept_a_proposal(road));
  const bool sub_changed = app.assistant.auto_eq.sub_level_note != 0;
  EXPECT_FALSE(road.shows("EQUALISER SENT"));
  EXPECT_EQ(labels_starting(road, APPLIED), std::vector<std::string>{});
  bool early = false;
  ASSERT_TRUE(road.until([&] {
    early = early || (!road.idle() && (road.shows("EQUALISER SENT") || shows_starting(road, APPLIED)));
    return road.idle() && road.shows("EQUALISER SENT");
  }));
  EXPECT_FALSE(early) << "said before the writes ended";
  for (const auto& [key, unit] : app.devices.units) {
    const auto slot = app.devices.slot_of(key);
    ASSERT_TRUE(slot && unit.holds_eq) << key;
    EXPECT_TRUE(sounds_like(*unit.holds_eq, app.wanted.of(*slot).eq)) << key;
  }
  // The sub's level the subwoofers already played is no news of this acceptance.
  road.press("Later");
  for (int i = 0; i < 20; ++i) road.pass();
  for (const auto& line : labels_starting(road, APPLIED)) {
    if (!sub_changed) {
      EXPECT_EQ(line.find("sub +"), std::string::npos) << line;
    }
  }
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

// Killed right after "Accept", while the writes are still on their way: the next start finds the
// accepted equalisers in the record, says the amplifiers hold another, and can put them back.
TEST(AcceptedEqualiserRoad, KilledRightAfterAcceptTheNextStartOffersTheAcceptedEqualiserBack) {
  test_support::TempFolder folder("accept-kill");
  const auto data = folder / "data";
  fs::create_directories(data);
  const std::string env = std::string(CHILD_DATA) + "=" + data.string();
  std::vector<std::string> args{"/proc/self/exe", "--gtest_also_run_disabled_tests",
                                "--gtest_filter=AcceptedEqualiserRoad.DISABLED_ChildAcceptsThenWaitsToBeKilled"};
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
  ASSERT_EQ(::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()), 0);

  const auto deadline = std::chrono::steady_clock::now() + 900s;
  int status = 0;
  bool exited = false;
  while (!fs::exists(folder / ACCEPTED_MARK) && std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!exited) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(fs::exists(folder / ACCEPTED_MARK)) << "the child did not reach Accept";
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  const auto accepted = eqs_on_disk(data);
  ASSERT_FALSE(accepted.empty());
  EXPECT_TRUE(std::ranges::none_of(accepted, [](const auto& e) { return e.second.is_flat(); }));
  restart_and_restore(data, accepted);
}

}  // namespace
