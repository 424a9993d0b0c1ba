/*
 * Takes an Updater through start, checks, offers, installation and exit. Most tests give it a
 * scripted backend whose answers and counters they share, and pass the time in, so hours go by
 * without waiting. A started check or installation finishes apart from the test; its outcome
 * reaches the offer, the notice and the settings through pump or, at the end, at_exit. The last
 * test swaps the script for the real check and install against a local website.
 */
#include "app/update.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/settings.hpp"
#include "update/release_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using app::self_update::Action;
using app::self_update::Backend;
using app::self_update::Clock;
using app::self_update::InstallResult;
using app::self_update::Stage;
using app::self_update::Updater;
using Kind = update::Location::Kind;
using namespace std::chrono_literals;

// The version must parse, since the result is dereferenced unchecked. The address and digest are
// mere filler: the scripted install never reads them.
update::Release release_of(std::string version, std::uint64_t build = 0,
                           std::optional<i18n::Message> notes = std::nullopt) {
  update::Release r;
  r.version = *update::SemVer::parse(version);
  r.build = build;
  r.asset = {"q.app.zip", "https://h/q.app.zip", std::string(64, 'a'), 10};
  r.notes = std::move(notes);
  return r;
}

// A backend whose check answers what the test says, counting its calls.
struct Fake {
  // The shared pointers let the closures made by backend() and the test see the same values after
  // the Updater is built. Copies of a Fake therefore share their counters too.
  std::shared_ptr<std::atomic<int>> checks = std::make_shared<std::atomic<int>>(0);
  // Holds a successful check that found no release, which is different from an unexpected message,
  // a check that failed.
  std::shared_ptr<update::CheckResult> answer = std::make_shared<update::CheckResult>(std::nullopt);
  std::shared_ptr<std::atomic<int>> frozen = std::make_shared<std::atomic<int>>(0);
  // One flat list: the folder first, then each argument.
  std::shared_ptr<std::vector<std::string>> relaunched = std::make_shared<std::vector<std::string>>();
  // Left as it is, the installation succeeds; an unexpected message makes it fail with that text.
  InstallResult installed;
  // Installs wait for the cancel flag when set.
  bool wait_for_cancel = false;
  bool throws = false;

  // The install closure copies the whole Fake, so installed, throws and wait_for_cancel must be
  // set before this call. Only what sits behind the shared pointers, such as *answer, can still be
  // changed afterwards.
  Backend backend(Kind kind = Kind::Bundle) const {
    return Backend{
        .location = {kind, kind == Kind::Bundle ? fs::path("/opt/q") : fs::path()},
        .check =
            [checks = checks, answer = answer](std::stop_token) {
              // The count rises before the answer is handed over, so a test that waits on the
              // count alone could go on too early.
              ++*checks;
              // This read takes no lock: tests replace *answer only while no check is running.
              return *answer;
            },
        .install =
            [*this](const update::Release&, const fs::path&, update::Progress& progress) -> InstallResult {
          if (throws) throw std::runtime_error("lost");
          while (wait_for_cancel && !progress.cancel) std::this_thread::sleep_for(1ms);
          // A cancelled wait also comes through here and returns `installed`, so cancelling does
          // not by itself make this installation fail.
          progress.stage = update::Progress::PLACING;
          return installed;
        },
        .relaunch = [relaunched = relaunched](const fs::path& folder, const std::vector<std::string>& args) {
          relaunched->push_back(folder.string());
          relaunched->insert(relaunched->end(), args.begin(), args.end());
        },
        .freeze_swaps = [frozen = frozen] { ++*frozen; },
    };
  }
};

// Passes until the condition holds (the threads answer within milliseconds).
template <class F>
void pump_until(Updater& u, app::Settings& s, Clock::time_point now, F done) {
  // The condition is tested before the first pass, so nothing is pumped if it already holds. `now`
  // stays fixed during the wait, so no interval or notice runs out meanwhile. It gives up after
  // 2000 passes, at least two seconds.
  for (int i = 0; i < 2000 && !done(); ++i) {
    u.pump(s, now);
    std::this_thread::sleep_for(1ms);
  }
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_TRUE(done());
}

TEST(Updater, StartRemembersTheVersionAndShowsNotesOnce) {
  const i18n::Message notes = i18n::Message::same("What changed");
  struct Case {
    std::string last;
    std::optional<app::self_update::Notes> stored;
    std::string last_after;
    std::optional<app::self_update::Updated> updated;
  };
  // The table takes 0.8.7 as the running version. The stored version only moves up: 0.8.6 becomes
  // 0.8.7 but 0.9.0 stays, and unreadable text counts as none. Notes show when they are for 0.8.7,
  // even after 0.9.0 was seen; a rise without notes still reports an update, with nothing to show.
  const std::vector<Case> cases = {
      {"", std::nullopt, "0.8.7", std::nullopt},
      {"0.8.6", app::self_update::Notes{"0.8.7", notes}, "0.8.7", app::self_update::Updated{notes}},
      {"0.8.6", std::nullopt, "0.8.7", app::self_update::Updated{}},
      {"0.9.0", std::nullopt, "0.9.0", std::nullopt},
      {"0.9.0", app::self_update::Notes{"0.8.7", notes}, "0.9.0", app::self_update::Updated{notes}},
      {"0.8.7", app::self_update::Notes{"0.8.6", notes}, "0.8.7", std::nullopt},
      {"garbage", app::self_update::Notes{"0.9.0", notes}, "0.8.7", std::nullopt},
  };
  for (const auto& c : cases) {
    app::Settings s;
    s.last_version = c.last;
    s.update_notes = c.stored;
    s.update_later = "0.9.1";
    Updater u(s, {}, Fake{}.backend(Kind::Unbundled));
    EXPECT_EQ(s.last_version, c.last_after) << c.last;
    // Stored notes are cleared whether they were shown or not, so they cannot come back at the
    // next start.
    EXPECT_EQ(s.update_notes, std::nullopt) << c.last;
    EXPECT_EQ(u.updated().has_value(), c.updated.has_value()) << c.last;
    if (u.updated() && c.updated) {
      EXPECT_EQ(u.updated()->notes, c.updated->notes) << c.last;
    }
    EXPECT_EQ(u.later(), "0.9.1");
  }
}

TEST(Updater, ChecksEveryFourHoursAndReportsOnlyWhatTheUserAsked) {
  Fake fake;
  *fake.answer = std::unexpected(i18n::Message::same("down"));
  app::Settings s;
  const auto t0 = Clock::now();
  Updater u(s, {}, fake.backend(), t0);
  // Waits for the end of the check as well as its count, since the count rises before the answer
  // is in.
  pump_until(u, s, t0, [&] { return *fake.checks == 1 && !u.checking(); });
  EXPECT_TRUE(std::holds_alternative<std::monostate>(u.said())) << "an automatic failure is only logged";
  EXPECT_FALSE(u.card_wanted());

  // Four hours are 14400 s: one second less starts nothing.
  u.pump(s, t0 + 14399s);
  EXPECT_FALSE(u.checking());
  u.pump(s, t0 + 14400s);
  EXPECT_TRUE(u.checking());
  pump_until(u, s, t0 + 14400s, [&] { return !u.checking(); });
  EXPECT_EQ(*fake.checks, 2);

  u.check_now(t0 + 14401s);
  EXPECT_TRUE(u.card_wanted()) << "the spinner while the user's check runs";
  pump_until(u, s, t0 + 14401s, [&] { return !u.checking(); });
  ASSERT_TRUE(std::holds_alternative<app::self_update::CheckFailed>(u.said()));
  EXPECT_EQ(std::get<app::self_update::CheckFailed>(u.said()).message.en, "down");
  // The answer came at 14401 s, so the notice is 7 s old here and 8 s old on the next pass.
  u.pump(s, t0 + 14408s);
  EXPECT_FALSE(std::holds_alternative<std::monostate>(u.said()));
  u.pump(s, t0 + 14409s);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(u.said())) << "gone after 8 s";
  // The manual start pushed the next automatic check four hours on.
  u.pump(s, t0 + 14401s + 14399s);
  // This pass is at 28800 s, exactly four hours after the automatic check at 14400 s. Had the
  // manual check not restarted the interval, one would start here.
  EXPECT_FALSE(u.checking());
}

TEST(Updater, ACopyOutsideAProgramFolderNeverChecksByItself) {
  Fake fake;
  app::Settings s;
  Updater u(s, {}, fake.backend(Kind::Unbundled));
  // Each pass jumps five hours, more than the interval, so only the kind of location holds the
  // check back.
  for (int i = 0; i < 5; ++i) u.pump(s, Clock::now() + std::chrono::hours(5 * i));
  EXPECT_FALSE(u.checking());
  EXPECT_EQ(*fake.checks, 0);
  u.check_now();
  pump_until(u, s, Clock::now(), [&] { return !u.checking(); });
  EXPECT_TRUE(std::holds_alternative<app::self_update::UpToDate>(u.said()));
}

TEST(Updater, OffersPutOffWithLaterComeBackOnlyOnRequest) {
  Fake fake;
  *fake.answer = release_of("0.9.0", 70);
  app::Settings s;
  const auto t0 = Clock::now();
  Updater u(s, {}, fake.backend(), t0);
  pump_until(u, s, t0, [&] { return u.offer().has_value(); });
  EXPECT_TRUE(u.offer()->stage.is<Stage::Offered>());
  EXPECT_TRUE(u.card_wanted());

  u.apply(Action::Later, false);
  // apply is not given the settings; this pass carries the choice into them.
  u.pump(s, t0);
  i18n::set_current(i18n::Lang::En);
  EXPECT_EQ(s.update_later, "0.9.0 build 70");
  EXPECT_EQ(u.shown_offer(), nullptr);
  EXPECT_FALSE(u.card_wanted());

  u.pump(s, t0 + 14400s);
  pump_until(u, s, t0 + 14400s, [&] { return !u.checking(); });
  EXPECT_EQ(u.shown_offer(), nullptr) << "an automatic check keeps it put off";

  u.check_now(t0 + 14500s);
  // The request clears the put-off mark in the updater and, through these passes, in the settings.
  pump_until(u, s, t0 + 14500s, [&] { return !u.checking(); });
  EXPECT_EQ(u.later(), std::nullopt);
  EXPECT_NE(u.shown_offer(), nullptr);
  EXPECT_EQ(s.update_later, std::nullopt);
  i18n::set_current(i18n::Lang::Fr);
}

TEST(Updater, AFailedOfferIsWithdrawnWhenNothingNewerIsFound) {
  Fake fake;
  *fake.answer = release_of("0.9.0");
  app::Settings s;
  const auto t0 = Clock::now();
  Updater u(s, {}, fake.backend(Kind::Mounted), t0);
  pump_until(u, s, t0, [&] { return u.offer().has_value(); });
  // A mounted copy is refused within apply itself: the stage is Failed without another pass.
  u.apply(Action::Install, false);
  ASSERT_TRUE(u.offer()->stage.is<Stage::Failed>());
  EXPECT_EQ(std::get<Stage::Failed>(u.offer()->stage.state).message.en, "This copy is not updated in-app.");

  // The same version published again keeps the failure but takes the new file's digest.
  auto again = release_of("0.9.0");
  again.asset.sha256 = std::string(64, 'b');
  *fake.answer = again;
  // This pass starts the check that is now due. Without it pump_until would return at once, as
  // nothing is being checked yet.
  u.pump(s, t0 + 14400s);
  pump_until(u, s, t0 + 14400s, [&] { return !u.checking(); });
  EXPECT_TRUE(u.offer()->stage.is<Stage::Failed>());
  EXPECT_EQ(u.offer()->release.asset.sha256, std::string(64, 'b'));

  *fake.answer = std::nullopt;
  u.pump(s, t0 + 28800s);
  pump_until(u, s, t0 + 28800s, [&] { return !u.checking(); });
  EXPECT_FALSE(u.offer());
}

TEST(Updater, AnInstallationEndsInstalledFailedOrInterrupted) {
  const i18n::Message notes = i18n::Message::same("Notes");
  struct Case {
    std::string name;
    Fake fake;
    std::string stage;
  };
  // Each outcome needs its own Fake, because copies would share the answer, the freeze count and
  // the relaunch list.
  Fake ok;
  Fake refused;
  refused.installed = std::unexpected(i18n::Message::same("Invalid archive: no app"));
  Fake lost;
  lost.throws = true;
  for (const auto& [name, fake, stage] : std::vector<Case>{{"ok", ok, "installed"},
                                                           {"refused", refused, "Invalid archive: no app"},
                                                           {"lost", lost, "Interrupted."}}) {
    SCOPED_TRACE(name);
    *fake.answer = release_of("0.9.0", 0, notes);
    app::Settings s;
    const auto t0 = Clock::now();
    Updater u(s, {"--demo"}, fake.backend(), t0);
    pump_until(u, s, t0, [&] { return u.offer().has_value(); });
    // Hides the card first, so that the later hidden() expectation proves the end of the
    // installation brings it back.
    u.apply(Action::Dismiss, false);
    u.apply(Action::Install, false);
    ASSERT_TRUE(u.offer()->stage.is<Stage::Installing>());
    pump_until(u, s, t0, [&] { return !u.offer()->stage.is<Stage::Installing>(); });
    EXPECT_FALSE(u.hidden()) << "the end of an installation shows the card again";
    if (stage == "installed") {
      EXPECT_TRUE(u.offer()->stage.is<Stage::Installed>());
      // The notes are stored under the new version, which is what the next start compares with its
      // own.
      EXPECT_EQ(s.update_notes, (app::self_update::Notes{"0.9.0", notes}));
      // Checks leave an installed release alone.
      u.check_now(t0 + 1s);
      EXPECT_FALSE(u.checking());
      // With true the restart is refused and relaunch() stays false; the same action with false is
      // accepted.
      EXPECT_FALSE(u.apply(Action::Restart, true)) << "not during a measurement";
      EXPECT_FALSE(u.relaunch());
      EXPECT_TRUE(u.apply(Action::Restart, false));
      EXPECT_TRUE(u.relaunch());
      u.at_exit(s);
      EXPECT_EQ(*fake.relaunched, (std::vector<std::string>{"/opt/q", "--demo"}));
    } else {
      ASSERT_TRUE(u.offer()->stage.is<Stage::Failed>());
      EXPECT_EQ(std::get<Stage::Failed>(u.offer()->stage.state).message.en, stage);
      EXPECT_EQ(s.update_notes, std::nullopt);
      EXPECT_FALSE(u.apply(Action::Restart, false));
      // Exit starts the program again only after an accepted restart, so nothing is launched here.
      u.at_exit(s);
      EXPECT_TRUE(fake.relaunched->empty());
    }
    // Both branches have called at_exit once by now: swaps are frozen whatever the installation's
    // outcome.
    EXPECT_EQ(*fake.frozen, 1);
    u.at_exit(s);
    EXPECT_EQ(*fake.frozen, 1) << "frozen once";
  }
}

TEST(Updater, StopAndExitReachTheInstallThread) {
  Fake fake;
  fake.wait_for_cancel = true;
  *fake.answer = release_of("0.9.0", 0, i18n::Message::same("Kept"));
  app::Settings s;
  const auto t0 = Clock::now();
  Updater u(s, {}, fake.backend(), t0);
  pump_until(u, s, t0, [&] { return u.offer().has_value(); });
  u.apply(Action::Install, false);
  // Keeps its own hold on the progress, so the flag can be read whatever stage the offer moves to
  // after Stop.
  const auto progress = std::get<Stage::Installing>(u.offer()->stage.state).progress;
  u.apply(Action::Stop, false);
  EXPECT_TRUE(progress->cancel);

  // An installation past its last stop answers success during the exit wait: its notes stay.
  fake.installed = {};
  // A new backend is needed, since the install closure keeps the Fake as it was when backend() was
  // called.
  Updater v(s, {}, fake.backend(), t0);
  pump_until(v, s, t0, [&] { return v.offer().has_value(); });
  v.apply(Action::Install, false);
  // The scripted install returns only once cancelled, so at_exit has to raise the flag, wait for
  // the answer and store the notes itself, with no further pass.
  v.at_exit(s);
  EXPECT_EQ(s.update_notes, (app::self_update::Notes{"0.9.0", i18n::Message::same("Kept")}));
  EXPECT_TRUE(v.offer()->stage.is<Stage::Installed>());
}

// The whole road against a local website: found, downloaded, checked, swapped, relaunched.
TEST(Updater, InstallsAReleaseFromTheWebsite) {
  test_support::TempFolder apps("updater-apps");
  const fs::path folder = apps / "quellor";
  update_test::make_program_folder(folder);
  // Signs the published release and also supplies the installer's identity below, so the two
  // match. The install closure refers to the key and the site, which must outlive the Updater.
  update_test::SigningKey key;
  update_test::Website site;
  site.publish("0.9.0", update_test::zip_of(update_test::program_entries("quellor", "0.9.0")), key,
               R"({"en":"Better"})");
  auto relaunched = std::make_shared<std::vector<std::string>>();
  Backend backend{
      .location = {Kind::Bundle, folder},
      .check = [service = site.service()](std::stop_token stop) { return update::check(service, stop); },
      .install =
          [&](const update::Release& r, const fs::path& f, update::Progress& p) {
            update::Setup setup{.service = site.service(), .identity = [&] { return key.identity(); }};
            return update::install_with(r, f, p, setup);
          },
      .relaunch = [relaunched](const fs::path& f, const std::vector<std::string>& args) {
        *relaunched = update::platform::relaunch_command(f, args).args;
      },
      .freeze_swaps = [] {},
  };
  app::Settings s;
  Updater u(s, {"--admin"}, backend);
  pump_until(u, s, Clock::now(), [&] { return u.offer().has_value(); });
  u.apply(Action::Install, false);
  pump_until(u, s, Clock::now(), [&] { return !u.offer()->stage.is<Stage::Installing>(); });
  ASSERT_TRUE(u.offer()->stage.is<Stage::Installed>())
      << std::get<Stage::Failed>(u.offer()->stage.state).message.en;
  // The new content is found at the original path, so the folder was replaced in place.
  EXPECT_EQ(test_support::read_file(folder / "share/notes.txt"), "new notes");
  EXPECT_EQ(s.update_notes, (app::self_update::Notes{"0.9.0", i18n::Message::same("Better")}));
  EXPECT_TRUE(u.apply(Action::Restart, false));
  u.at_exit(s);
  // The relaunch closure only records the command: the program inside the updated folder, then the
  // arguments the Updater was given.
  EXPECT_EQ(*relaunched, (std::vector<std::string>{(folder / "bin/orvane-audio-velamo").string(), "--admin"}));
}

}  // namespace
