// The per-pass driver on virtual time: debounced writes held while a pointer is down, a
// measurement that waits for pending writes, the stop keys, the shortcuts, the close protocol and
// the exit deadline.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "app/device/wanted_rig.hpp"
#include "app/systems/systems_rig.hpp"
#include "app_rig.hpp"
#include "demo_road.hpp"
#include "global_mutes.hpp"
#include "process/edition.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using app_test::FakeViewport;

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    app = app::App::create(nullptr, {}, app_test::quiet_services(clock));
    app->logic(vp);  // the first pass takes the values as the history's start
  }
  void TearDown() override { i18n::CURRENT = 0; }

  app::Instant now() const { return clock->now(); }

  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::unique_ptr<app::App> app;
  FakeViewport vp;
};

TEST_F(Driver, APointerDownMovesOnlyTheArmedDeadlines) {
  auto& d = app::AppRig{*app}.devices();
  d.send_eq_at(now() + 100ms);
  vp.next.pointer_down = true;
  clock->advance(50ms);
  app->logic(vp);
  EXPECT_EQ(d.debounced().eq_at(), now() + 800ms);
  EXPECT_FALSE(d.debounced().sub_at());

  d.send_sub_at(now() + 10ms);
  clock->advance(5ms);
  app->logic(vp);
  EXPECT_EQ(d.debounced().sub_at(), now() + 1500ms);
  EXPECT_EQ(d.debounced().eq_at(), now() + 800ms);

  // Released: the deadlines stay where the last pass with the button down put them.
  vp.next.pointer_down = false;
  const auto eq_at = d.debounced().eq_at();
  clock->advance(100ms);
  app->logic(vp);
  EXPECT_EQ(d.debounced().eq_at(), eq_at);
}

TEST_F(Driver, AMeasurementRequestWaitsForPendingWrites) {
  auto& d = app::AppRig{*app}.devices();
  // Asked for as from the card: the application itself asks for none that the units would refuse.
  app::AppRig{*app}.assistant().ask(true);
  d.send_eq_at(now() + 800ms);
  vp.next.pointer_down = true;  // keeps the write from going out
  for (int i = 0; i < 3; ++i) {
    clock->advance(100ms);
    app->logic(vp);
    EXPECT_TRUE(app->assistant().request());
  }
  vp.next.pointer_down = false;
  app::device::DevicesRig{d}.debounced().flush_eq();
  app->logic(vp);
  // Started: the request is taken, and with nothing connected the start is refused.
  EXPECT_FALSE(app->assistant().request());
  EXPECT_TRUE(app->assistant().refusal());
  EXPECT_FALSE(app->assistant().run());
}

TEST_F(Driver, EscapeOrSpaceCancelsARequestAndSpaceIsTakenOnlyThen) {
  app::AppRig{*app}.assistant().ask(false);
  vp.next.pointer_down = true;
  app::AppRig{*app}.devices().send_sub_at(now() + 1s);  // the request cannot start yet
  vp.next.escape = true;
  app->logic(vp);
  EXPECT_FALSE(app->assistant().request());

  vp.next = {};
  vp.next.space = true;
  vp.next.typing = true;
  app->logic(vp);
  EXPECT_EQ(vp.spaces_taken, 0);  // typed as usual

  app::AppRig{*app}.assistant().ask(true);
  vp.next.pointer_down = true;
  app->logic(vp);
  EXPECT_FALSE(app->assistant().request());
  EXPECT_EQ(vp.spaces_taken, 1);
}

TEST_F(Driver, F1OpensTheDocumentationEvenWhileTyping) {
  vp.next.help = true;
  vp.next.typing = true;
  app->logic(vp);
  ASSERT_EQ(vp.opened.size(), 1u);
  EXPECT_EQ(vp.opened[0], EDITION.docs_url);
}

TEST_F(Driver, UndoAndRedoShortcutsWaitForTheKeyboardToBeFree) {
  auto& w = app::AppRig{*app}.wanted();
  w.store();
  app->logic(vp);  // what the units hold, before any edit
  app::device::WantedRig{w}.adjustments().sub_gain_db = -3.0;
  w.store();
  w.mark_sub_chosen();
  app->logic(vp);  // recorded as one step
  ASSERT_EQ(app->history().undo_steps().size(), 1u);

  vp.next.undo = true;
  vp.next.typing = true;
  app->logic(vp);
  EXPECT_EQ(w.adjustments().sub_gain_db, -3.0);

  vp.next.typing = false;
  app->logic(vp);
  EXPECT_EQ(w.adjustments().sub_gain_db, 0.0);
  EXPECT_TRUE(app->devices().debounced().sub_at());

  // Command+Shift+Z reports both: redo wins.
  vp.next.redo = true;
  app->logic(vp);
  EXPECT_EQ(w.adjustments().sub_gain_db, -3.0);
}

// Held for the amplifiers, a close goes 12 s after the first request at the latest, whatever
// asks again meanwhile: a second click, or a signal (a logout) during the window's close.
TEST(DriverHeldForTheAmplifiers, TheCloseHoldsTwelveSecondsWithoutRestartingTheClock) {
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "a signal during the window's close" : "a second click");
    auto clock = std::make_shared<base::VirtualClock>();
    auto app = app::App::create(nullptr, {}, app_test::quiet_services(clock));
    FakeViewport vp;
    app->logic(vp);
    auto& d = app::AppRig{*app}.devices();
    const auto busy = [&] { app::device::DevicesRig{d}.sessions().enter(app::device::Session::SoundCut); };
    busy();
    vp.next.close_requested = true;
    app->logic(vp);
    EXPECT_EQ(vp.cancelled, 1);
    ASSERT_TRUE(app->close_requested_at());
    const auto first = *app->close_requested_at();

    vp.next.close_requested = false;
    clock->advance(6s);
    busy();
    app->logic(vp);
    if (signal) {
      app::AppRig{*app}.restart_asked() = true;
    } else {
      vp.next.close_requested = true;
    }
    busy();
    app->logic(vp);
    EXPECT_EQ(vp.cancelled, 2);
    EXPECT_EQ(app->close_requested_at(), first);
    EXPECT_EQ(vp.closed, 0);

    vp.next.close_requested = false;
    clock->advance(5s + 900ms);
    busy();
    app->logic(vp);
    EXPECT_EQ(vp.closed, 0);
    clock->advance(100ms);
    busy();
    app->logic(vp);
    EXPECT_EQ(vp.closed, 1);
    EXPECT_TRUE(app->closing());
    EXPECT_EQ(app->exit_deadline(), 2s);

    // Once granted, the protocol stays out of the way.
    const auto cancelled = vp.cancelled;
    vp.next.close_requested = true;
    app->logic(vp);
    EXPECT_EQ(vp.cancelled, cancelled);
    EXPECT_EQ(vp.closed, 1);
  }
}

// A unit waiting for its password to be put back is not being put back: it holds no close.
TEST_F(Driver, ARestoreWaitingForAPasswordDoesNotHoldTheClose) {
  for (const bool locked : {true, false}) {
    SCOPED_TRACE(locked ? "waiting for a password" : "being put back");
    auto& units = app::device::DevicesRig{app::AppRig{*app}.devices()}.units();
    app::device::Restore restore;
    restore.locked = locked;
    units["emulator:1"].restore = std::move(restore);
    vp = {};
    vp.next.close_requested = true;
    app->logic(vp);
    EXPECT_EQ(vp.cancelled, locked ? 0 : 1);
    EXPECT_EQ(app->close_requested_at().has_value(), !locked);
    EXPECT_EQ(app->close_holds().putting_back, !locked);
    units.clear();
  }
}

TEST_F(Driver, TheCloseIsGrantedAsSoonAsNothingIsBusy) {
  app::device::DevicesRig{app::AppRig{*app}.devices()}.sessions().enter(app::device::Session::SoundCut);
  vp.next.close_requested = true;
  app->logic(vp);
  EXPECT_EQ(vp.cancelled, 1);
  vp.next.close_requested = false;
  app::device::DevicesRig{app::AppRig{*app}.devices()}.sessions().enter(app::device::Session::Idle);
  clock->advance(1s);
  app->logic(vp);
  EXPECT_EQ(vp.closed, 1);
}

TEST_F(Driver, ACloseWhileIdleIsNotHeldBack) {
  vp.next.close_requested = true;
  app->logic(vp);
  EXPECT_EQ(vp.cancelled, 0);
  EXPECT_FALSE(app->close_requested_at());
}

// A second signal ends the program without waiting: the log line it leaves names what the close
// was still waiting for.
TEST_F(Driver, WhatACloseLeavesUnsentIsNamedForTheLog) {
  EXPECT_EQ(app->left_unsent(app->devices()), "nothing");
  auto& d = app::AppRig{*app}.devices();
  using app::device::Job;
  app::device::DevicesRig{d}.queue().push(
      app::device::Pending{"emulator:2", Job{Job::Kind::Volume, 0}, amplink::Op::Refresh{}, {}, {}, {}, {}});
  app::device::DevicesRig{d}.queue().push(
      app::device::Pending{"emulator:1", Job{Job::Kind::Eq, 0}, amplink::Op::Refresh{}, {}, {}, {}, {}});
  d.send_sub_at(now() + 1500ms);
  app::device::DevicesRig{d}.sessions().enter(app::device::Session::Ending);
  EXPECT_EQ(app->left_unsent(app->devices()),
            "Volume on emulator:2, Eq on emulator:1, the subwoofers' write, the measuring session's end");
  app::device::DevicesRig{d}.queue().clear();
  app::device::DevicesRig{d}.debounced().flush_sub();
  app::device::DevicesRig{d}.sessions().enter(app::device::Session::Idle);
}

// A system whose last changes a full disk refused: the close tries it again at once and, while it
// still fails, waits for it (saved again every five seconds) or for the window to be closed once
// more; a close by a signal or a restart, which nobody may be watching, waits no longer than for
// the amplifiers, and so does the window's once a signal comes during it.
TEST(DriverWithARecordNotSaved, TheCloseWaitsForItUntilItIsSavedOrTheWindowIsClosedAgain) {
  struct Case {
    const char* name;
    bool by_window;
    std::optional<std::chrono::seconds> room_after;  // the disk has room again after this long
    bool closed_again;
    std::optional<std::chrono::seconds> closed_after;  // none: still open after a minute
    bool saved;
    std::optional<std::chrono::seconds> signal_after = std::nullopt;  // a signal during the window's close
  };
  const std::vector<Case> cases{
      {"room before the close", true, 0s, false, 0s, true, std::nullopt},
      {"room during the close", true, 40s, false, 40s, true, std::nullopt},
      {"closed again", true, std::nullopt, true, 1s, false, std::nullopt},
      {"never room", true, std::nullopt, false, std::nullopt, false, std::nullopt},
      {"a signal's close", false, std::nullopt, false, 12s, false, std::nullopt},
      {"a signal during the window's close", true, std::nullopt, false, 32s, false, 20s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder data;
    auto clock = std::make_shared<base::VirtualClock>();
    auto services = app_test::quiet_services(clock);
    services.data_dir = data.path();
    auto app = app::App::create(nullptr, {}, std::move(services));
    FakeViewport vp;
    app->logic(vp);
    auto& store = app::AppRig{*app}.systems();
    app::systems::Record salon;
    salon.id = "0123456789ab";
    salon.name = "Salon";
    store.add(salon);
    const auto file = data / "systemes" / "0123456789ab" / "systeme.json";
    // A folder where the record goes: its save fails as a full disk's would.
    std::filesystem::create_directories(file / "full");
    ASSERT_TRUE(store.save("0123456789ab"));
    ASSERT_TRUE(store.not_kept());
    EXPECT_EQ(store.not_kept()->en.rfind("The last changes to “Salon” are not saved: ", 0), 0u) << store.not_kept()->en;

    const auto t0 = clock->now();
    if (c.room_after == 0s) std::filesystem::remove_all(file);
    if (c.by_window) {
      vp.next.close_requested = true;
    } else {
      app::AppRig{*app}.restart_asked() = true;
    }
    app->logic(vp);
    vp.next.close_requested = false;
    if (c.closed_after == 0s) {
      // Saved at the request: nothing holds the close, which the shell grants on its own.
      EXPECT_EQ(vp.cancelled, 0);
      EXPECT_FALSE(app->close_requested_at());
    } else {
      EXPECT_EQ(vp.cancelled, 1);
      EXPECT_TRUE(app->record_holds_close());
      EXPECT_EQ(vp.closed, 0);
      while (vp.closed == 0 && clock->now() - t0 < 60s) {
        clock->advance(1s);
        if (c.room_after && clock->now() - t0 >= *c.room_after) std::filesystem::remove_all(file);
        if (c.closed_again && clock->now() - t0 == 1s) vp.next.close_requested = true;
        if (c.signal_after && clock->now() - t0 == *c.signal_after) app::AppRig{*app}.restart_asked() = true;
        app->logic(vp);
        vp.next.close_requested = false;
      }
      if (c.closed_after) {
        EXPECT_EQ(vp.closed, 1);
        // Saved again within the five seconds after the room came back.
        EXPECT_LE(clock->now() - t0, *c.closed_after + 5s);
        EXPECT_GE(clock->now() - t0, *c.closed_after);
        EXPECT_FALSE(app->record_holds_close());
      } else {
        EXPECT_EQ(vp.closed, 0);
        EXPECT_TRUE(app->record_holds_close());
      }
    }
    EXPECT_EQ(std::filesystem::is_regular_file(file), c.saved);
    EXPECT_EQ(store.not_kept().has_value(), !c.saved);
  }
}

// The window's close held for such a record may last as long as the user leaves it, the window
// still in use: an equaliser edited meanwhile, over a demonstration unit, is given the
// amplifiers' time once the record is saved, both before the window goes and at the exit. Once
// the close goes, a pointer still held no longer holds the write back.
TEST(DriverWithARecordNotSaved, TheAmplifiersTimeBeginsOnceTheRecordLetsTheWindowsCloseGo) {
  struct Case {
    const char* name;
    bool edited;  // an equaliser edit at 29 s, the pointer held from then on
    std::optional<std::chrono::milliseconds> release;  // after the record is saved; none: held on
  };
  const std::vector<Case> cases{
      {"nothing to send", false, std::nullopt},
      {"a write made during the hold, the pointer let go after the save", true, 2000ms},
      {"a write made during the hold, the pointer held on", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder data;
    auto clock = std::make_shared<base::VirtualClock>();
    auto app = app_test::demo_app(app_test::home_services(clock, app_test::demo_units(clock, {"monitor"}), data.path()));
    FakeViewport vp;
    ASSERT_TRUE(app_test::pass_until(*app, vp, *clock, [&] { return app_test::settled(*app, 1); }, 20s));
    app::AppRig rig{*app};
    auto& store = rig.systems();
    app::systems::Record salon;
    salon.id = "0123456789ab";
    salon.name = "Salon";
    store.add(salon);
    const auto file = data / "systemes" / "0123456789ab" / "systeme.json";
    std::filesystem::create_directories(file / "full");
    ASSERT_TRUE(store.save("0123456789ab"));

    const auto t0 = clock->now();
    vp.next.close_requested = true;
    app->logic(vp);
    vp.next.close_requested = false;
    ASSERT_TRUE(app->record_holds_close());
    std::optional<app::Instant> saved;
    bool edited = false, room = false;
    const auto real_bound = std::chrono::steady_clock::now() + 60s;
    while (vp.closed == 0 && clock->now() - t0 < 90s && std::chrono::steady_clock::now() < real_bound) {
      clock->advance(100ms);
      const auto since = clock->now() - t0;
      // The link's thread moves the same clock: moments are crossed, not met.
      if (c.edited && !edited && since >= 29s) {
        edited = true;
        app::device::WantedRig{rig.wanted()}.eqs()[0].bands[3].gain_db = -3.0;
        app->eq_changed();
      }
      vp.next.pointer_down = c.edited && since >= 29s && (!saved || !c.release || clock->now() - *saved < *c.release);
      if (!room && since >= 30s) room = std::filesystem::remove_all(file) > 0;
      app->logic(vp);
      if (!saved && !app->record_holds_close()) saved = clock->now();
      std::this_thread::sleep_for(1ms);  // the link's thread answers in its own time
    }
    ASSERT_TRUE(saved);
    ASSERT_EQ(vp.closed, 1);
    const auto waited = clock->now() - *saved;
    const double deadline = std::chrono::duration<double>(app->exit_deadline()).count();
    const double waited_s = std::chrono::duration<double>(waited).count();
    if (!c.edited) {
      EXPECT_LE(waited, 300ms);
      EXPECT_GE(deadline, 11.5);
    } else {
      // Sent 0.8 s after the pointer last held it, whether or not it let go; the window goes
      // then, leaving the exit the rest.
      EXPECT_FALSE(app->devices().sending());
      EXPECT_GE(waited, 700ms);
      EXPECT_LT(waited, c.release ? *c.release : 8s);
      EXPECT_NEAR(deadline, 12.0 - waited_s, 0.4);
    }
  }
}

TEST(ExitDeadline, TwelveSecondsLessTheWaitButNeverUnderTwo) {
  const app::Instant t0{std::chrono::hours(1)};
  struct Case {
    std::optional<std::chrono::seconds> since;
    std::chrono::seconds deadline;
  };
  for (const auto& c : {Case{std::nullopt, 12s}, Case{5s, 7s}, Case{11s, 2s}, Case{30s, 2s}, Case{0s, 12s}}) {
    const auto requested = c.since ? std::optional(t0) : std::nullopt;
    EXPECT_EQ(app::App::exit_deadline(requested, t0 + c.since.value_or(0s)), c.deadline);
  }
}

TEST_F(Driver, AVolumeRequestExpiresTwoSecondsAfterItWasMade) {
  app->views().volume_request = {-20.0, now()};
  clock->advance(2s);
  app->logic(vp);
  EXPECT_TRUE(app->views().volume_request.at);
  clock->advance(1ms);
  app->logic(vp);
  EXPECT_FALSE(app->views().volume_request.at);
}

}  // namespace

namespace {

// Over the demonstration units of a 2.1 system: a requested measurement waits while an
// equaliser edit's write is debounced or being sent, and starts once the queue is empty.
TEST(DriverOverDemoUnits, AFinalMeasurementStartsOnlyOnceTheEqualiserWriteIsOut) {
  app_test::DemoRoad road;
  auto& a = road.app;
  app::device::WantedRig{app::AppRig{*a}.wanted()}.eqs()[0].bands[3].gain_db = -3.0;
  a->eq_changed();
  ASSERT_TRUE(a->request_final());
  a->logic(road.vp);
  EXPECT_TRUE(a->assistant().request());  // the write is still debounced
  ASSERT_TRUE(road.pass_until([&] {
    if (a->devices().debounced().eq_at() || !a->devices().queue().idle()) {
      EXPECT_TRUE(a->assistant().request());
    }
    return !a->assistant().request();
  }));
  EXPECT_FALSE(a->devices().debounced().eq_at());
  EXPECT_TRUE(a->devices().queue().waiting().empty());
  EXPECT_TRUE(a->assistant().run()) << (a->assistant().refusal() ? a->assistant().refusal()->en : "");
  a->stop_measurement();
  EXPECT_TRUE(road.measured());
}

// Over the demonstration units of a 2.1 system muted as a whole: a final measurement that may not
// be asked for now, or that the units would refuse, leaves them muted and asks for nothing; one
// asked for lifts the mutes before it plays.
TEST(DriverOverDemoUnits, TheGlobalMutesAreLiftedOnlyForAFinalMeasurementAskedFor) {
  app_test::DemoRoad road;
  auto& a = road.app;
  auto& vp = road.vp;
  auto& clock = road.clock;
  const auto pass_until = [&](auto done) { return road.pass_until(done); };
  const auto muted = [&] { return app_test::global_mutes(*a); };
  app_test::mute_all(*a);
  const std::vector<bool> all_muted(3, true);
  ASSERT_TRUE(pass_until([&] { return muted() == all_muted && app_test::settled(*a, 3); }));

  struct Case {
    const char* name;
    std::function<void()> hold, release;
  };
  const Case held[] = {
      // The restore notice waits for its answer: the result may not be measured.
      {"the restore notice",
       [&] {
         app::systems::SystemsRig{app::AppRig{*a}.systems()}.restore() =
             app::systems::Restore{"0123456789ab", {}, false, 0.0};
       },
       [&] { app::systems::SystemsRig{app::AppRig{*a}.systems()}.restore().reset(); }},
      // No speaker to measure: the run would be refused before it plays.
      {"no speaker ticked", [&] { a->choose_sides({false, false}); }, [&] { a->choose_sides({true, true}); }},
  };
  for (const auto& c : held) {
    SCOPED_TRACE(c.name);
    c.hold();
    EXPECT_FALSE(a->request_final());
    for (int i = 0; i < 10; ++i) {
      a->logic(vp);
      clock->advance(20ms);
    }
    EXPECT_EQ(muted(), all_muted);
    EXPECT_FALSE(a->assistant().request());
    EXPECT_FALSE(a->assistant().run());
    c.release();
  }

  ASSERT_TRUE(a->request_final());
  EXPECT_TRUE(pass_until([&] { return muted() == std::vector<bool>(3, false); }));
  EXPECT_TRUE(pass_until([&] { return a->assistant().run().has_value(); }))
      << (a->assistant().refusal() ? a->assistant().refusal()->en : "");
  a->stop_measurement();
  EXPECT_TRUE(road.measured());
}

// Over demonstration units read anew, as at a start: a close waits for a write, never for reads,
// whose answers only this run would use.
TEST(DriverOverDemoUnits, ACloseIsHeldForWritesButNotForReads) {
  struct Case {
    const char* name;
    bool by_window;
    bool eq_edited;
  };
  for (const auto& c : {Case{"the window's close", true, false}, Case{"a signal's close", false, false},
                        Case{"the window's close with an equaliser write", true, true},
                        Case{"a signal's close with an equaliser write", false, true}}) {
    SCOPED_TRACE(c.name);
    auto clock = std::make_shared<base::VirtualClock>();
    auto a = app_test::demo_app(app_test::demo_services(clock, {"monitor", "sub"}));
    FakeViewport vp;
    const auto pass_until = [&](auto done) { return app_test::pass_until(*a, vp, *clock, done, 20s); };
    ASSERT_TRUE(pass_until([&] { return app_test::settled(*a, 2); }));

    app::AppRig rig{*a};
    rig.devices().reread_except(rig.base(), std::nullopt);
    if (c.eq_edited) {
      app::device::WantedRig{rig.wanted()}.eqs()[0].bands[3].gain_db = -3.0;
      a->eq_changed();
    }
    ASSERT_FALSE(a->devices().queue().waiting().empty());
    if (c.by_window) {
      vp.next.close_requested = true;
    } else {
      rig.restart_asked() = true;
    }
    a->logic(vp);
    vp.next.close_requested = false;
    // Read as the close was asked: the reads had not all been answered.
    EXPECT_FALSE(a->devices().queue().idle());
    if (!c.eq_edited) {
      EXPECT_EQ(vp.cancelled, 0);
      EXPECT_FALSE(a->close_requested_at());
      EXPECT_EQ(vp.closed, c.by_window ? 0 : 1);  // the shell grants the window's own
      continue;
    }
    EXPECT_EQ(vp.cancelled, 1);
    ASSERT_TRUE(a->close_requested_at());
    ASSERT_TRUE(pass_until([&] {
      if (vp.closed == 0) {
        EXPECT_TRUE(a->devices().sending());
      }
      return vp.closed == 1;
    }));
    EXPECT_FALSE(a->devices().sending());
    EXPECT_LT(a->now() - *a->close_requested_at(), app::App::CLOSE_WAIT);
  }
}

}  // namespace

namespace {

// Over demonstration units at a start: the volume is changed while the units are still being read,
// then the close is asked for. It waits for the volume, which goes ahead of the reads still
// waiting: the window goes once the units hold it, the reads left unsent. A window kept for a
// record that cannot be saved may stay in use: its units are read meanwhile as ever.
TEST(DriverOverDemoUnits, AVolumeChangedDuringTheStartsReadsIsAllACloseWaitsFor) {
  enum class Close { Window, Signal, KeptForARecord };
  struct Case {
    const char* name;
    Close close;
  };
  for (const auto& c : {Case{"the window's close", Close::Window}, Case{"a signal's close", Close::Signal},
                        Case{"a window kept for a record", Close::KeptForARecord}}) {
    SCOPED_TRACE(c.name);
    test_support::TempFolder data;
    auto clock = std::make_shared<base::VirtualClock>();
    auto a = app_test::demo_app(
        app_test::home_services(clock, app_test::demo_units(clock, {"monitor", "sub"}), data.path()));
    FakeViewport vp;
    const auto pass_until = [&](auto done) { return app_test::pass_until(*a, vp, *clock, done, 20s); };
    const auto& queue = a->devices().queue();
    const auto reads_waiting = [&] {
      return std::ranges::count_if(queue.waiting(), [](const auto& p) { return app::device::Job::only_reads(p.job.kind); });
    };
    ASSERT_TRUE(pass_until([&] { return a->devices().units().size() == 2 && reads_waiting() >= 3; }));
    if (c.close == Close::KeptForARecord) {
      auto& store = app::AppRig{*a}.systems();
      app::systems::Record salon;
      salon.id = "0123456789ab";
      salon.name = "Salon";
      store.add(salon);
      // A folder where the record goes: its save fails as a full disk's would.
      std::filesystem::create_directories(data / "systemes" / "0123456789ab" / "systeme.json" / "full");
      ASSERT_TRUE(store.save("0123456789ab"));
    }

    a->set_volume(-30.0);
    const auto volume = app::device::Job{app::device::Job::Kind::Volume, 0};
    ASSERT_TRUE(queue.has(volume));
    ASSERT_TRUE(app::device::Job::only_reads(queue.waiting().front().job.kind));  // behind the reads
    if (c.close == Close::Signal) {
      app::AppRig{*a}.restart_asked() = true;
    } else {
      vp.next.close_requested = true;
    }
    a->logic(vp);
    vp.next.close_requested = false;
    EXPECT_EQ(vp.cancelled, 1);
    ASSERT_TRUE(a->close_requested_at());

    if (c.close == Close::KeptForARecord) {
      ASSERT_TRUE(pass_until([&] { return app_test::settled(*a, 2) && !a->devices().sending(); }));
      EXPECT_EQ(vp.closed, 0);
      EXPECT_TRUE(a->record_holds_close());
      EXPECT_TRUE(queue.reads_left().empty());
      continue;
    }
    std::size_t left = 0;
    ASSERT_TRUE(pass_until([&] {
      if (vp.closed == 0) return false;
      left = queue.reads_left().size();
      return true;
    }));
    EXPECT_FALSE(a->devices().sending());
    EXPECT_FALSE(queue.has(volume) || queue.in_flight(volume));
    // Read as the window went: reads were still to be sent.
    EXPECT_GT(left, 0u);
    EXPECT_EQ(reads_waiting(), 0);
  }
}

}  // namespace
