// What the manager does for connected units without being asked, over a scripted link: reads
// after a preset change, the mutes lifted at start, the start-up volume after a volume edit, and
// the presets ready for writes.
#include <gtest/gtest.h>

#include "app/device/devices_rig.hpp"
#include "app/device/debounce.hpp"
#include "app/device/listening.hpp"
#include "app/device/session.hpp"
#include "manager_rig.hpp"
#include "session_rig.hpp"

namespace {

using namespace session_test;
using amplink::OpKind;

TEST(FollowPreset, AnotherPresetIsReadAgainAndTheMastersValuesCountAgain) {
  session_test::Rig rig;
  rig.connect({unit("u1", "S1")});
  const auto sent = rig.link->started.size();
  rig.status("u1", [](auto& s) { s.preset = 1; });
  EXPECT_EQ(rig.link->started.size(), sent);  // the same preset: nothing read

  rig.wanted.mark_eq_chosen();
  rig.wanted.mark_sub_chosen();
  rig.devices.send_eq_at(rig.clock->now() + 1s);
  rig.status("u1", [](auto& s) { s.preset = 2; });
  EXPECT_FALSE(rig.devices.units().at("u1").read);
  EXPECT_FALSE(rig.wanted.eq_chosen());
  EXPECT_FALSE(rig.wanted.sub_chosen());
  EXPECT_FALSE(rig.devices.debounced().eq_at());
  EXPECT_EQ(rig.kinds(sent), (std::vector<OpKind>{OpKind::ReadPresetIir}));
  // Not read yet: a further report asks for nothing more.
  rig.status("u1", [](auto& s) { s.preset = 3; });
  EXPECT_EQ(rig.devices.queue().waiting().size(), 1u);  // the equaliser read of preset 2
}

TEST(UnmuteAtStart, EachUnitIsLookedAtOncePerRun) {
  struct Case {
    const char* what;
    std::vector<bool> channels;
    bool global;
    std::uint8_t protocol_app;
    bool cleared;
  };
  const Case cases[] = {
      {"nothing muted", {false, false, false}, false, 5, false},
      {"a channel muted", {false, true, false}, false, 5, true},
      {"the global mute on", {false, false, false}, true, 5, true},
      {"early firmware, nothing muted", {false, false, false}, false, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session_test::Rig rig;
    auto u = unit("u1", "S1");
    u.status.mute.channels = c.channels;
    u.status.mute.global = c.global;
    u.identity.info.protocol = {c.protocol_app, 5};
    if (c.protocol_app < 5) u.identity.info.bundle = {1, 51};  // a first-generation unit's firmware
    rig.connect({u});
    std::size_t mutes = 0;
    for (const auto& s : rig.link->started) {
      if (const auto* m = std::get_if<Op::Mutes>(&s.op.value)) {
        ++mutes;
        EXPECT_EQ(m->channels, (std::array<bool, 3>{false, false, false}));
        EXPECT_EQ(m->global, false);
      }
    }
    EXPECT_EQ(mutes, c.cleared ? 1u : 0u);
    EXPECT_EQ(rig.devices.units().at("u1").mutes_set, c.cleared);
    EXPECT_TRUE(rig.devices.listening().unmuted("S1"));
    // Plugged in again, it is left as it is.
    rig.link->disconnect("u1");
    rig.connect({u});
    EXPECT_FALSE(rig.devices.units().at("u1").mutes_set);
  }
}

TEST(StartupVolume, FollowsTheSettledVolumeWithinItsLimits) {
  struct Case {
    double volume_db;
    double offset_db;
    std::optional<double> written;
  };
  const Case cases[] = {
      {-20.03, 0, std::nullopt},  // within 0.05 dB of the unit's −20
      {-25, 2, -23},
      {-100, 0, -96},
      {30, 0, 18},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume_db);
    session_test::Rig rig;
    auto u = unit("u1", "S1");
    u.status.startup_volume_db = -20;
    rig.connect({u});
    const auto sent = rig.link->started.size();
    app::device::DevicesRig{rig.devices}.listening().keep_volume_edit(
        app::device::VolumeEdit{{{"u1", c.offset_db}}, rig.clock->now() + 3s, c.volume_db});
    app::device::DevicesRig{rig.devices}.sessions().enter(Session::Measuring);
    rig.clock->advance(3s);
    rig.pump();
    EXPECT_TRUE(rig.devices.listening().volume_edit());  // waits for the session to end
    app::device::DevicesRig{rig.devices}.sessions().enter(Session::Idle);
    rig.pump();
    EXPECT_FALSE(rig.devices.listening().volume_edit());
    if (!c.written) {
      EXPECT_EQ(rig.link->started.size(), sent);
      continue;
    }
    ASSERT_EQ(rig.link->started.size(), sent + 1);
    const auto& settings = std::get<Op::Settings>(rig.link->started.back().op.value);
    EXPECT_EQ(settings.update->startup_volume_db, std::optional<std::optional<double>>(*c.written));
  }
}

TEST(PresetsReady, NoRecognisedUnitMeansNoPresetIsReady) {
  session_test::Rig rig;
  EXPECT_EQ(rig.devices.presets_ready(rig.base), (std::array<bool, 3>{false, false, false}));
  auto stranger = unit("u1", "S1");
  stranger.project_name = "unknown";
  rig.connect({stranger});
  EXPECT_EQ(rig.devices.presets_ready(rig.base), (std::array<bool, 3>{false, false, false}));
  EXPECT_TRUE(rig.devices.ready_presets("u1", rig.base).empty());
}

}  // namespace

// Whether a unit is still being read: until the preset it plays is read, and while a read of any
// preset waits or runs (a placement or a preset change asks for more), whatever asked for it.
TEST(Reading, LastsWhileAUnitOrAnyOfItsPresetsIsStillToBeRead) {
  write_test::ManagerRig rig;
  EXPECT_FALSE(rig.devices.reading());  // no unit, none on its way

  rig.connect({write_test::unit("u1", "S1", "tolve")});
  EXPECT_FALSE(rig.devices.units().at("u1").read);
  EXPECT_TRUE(rig.devices.reading());
  rig.drain();
  ASSERT_TRUE(rig.devices.units().at("u1").read);
  EXPECT_FALSE(rig.devices.reading());

  rig.devices.push("u1", app::device::Job{app::device::Job::Kind::ReadOther, 0}, amplink::Op::ReadInputEq{2});
  EXPECT_TRUE(rig.devices.reading());  // waiting
  rig.pump();
  ASSERT_TRUE(rig.devices.queue().running());
  EXPECT_TRUE(rig.devices.reading());  // in flight
  rig.drain();
  EXPECT_FALSE(rig.devices.reading());

  // A write alone is no read.
  rig.devices.push("u1", app::device::Job{app::device::Job::Kind::Volume, 0}, amplink::Op::Volume{-30.0});
  EXPECT_FALSE(rig.devices.reading());
}

// The start's reads against reads of units it has read whole: the start reads until every unit
// listed and every preset it is given to read (the others once the unit has its place) came back
// once; another preset chosen then, or the names read again, only reads again; a unit plugged
// again is read as at the start.
TEST(Reading, TheStartReadsWhatWasNeverReadAndAPresetChosenLaterIsReadAgain) {
  write_test::ManagerRig rig;
  struct Said {
    bool start, again;
    bool operator==(const Said&) const = default;
  };
  const auto said = [&] {
    EXPECT_EQ(rig.devices.reading(), rig.devices.start_reading() || rig.devices.reading_again());
    return Said{rig.devices.start_reading(), rig.devices.reading_again()};
  };
  const Said start{true, false}, again{false, true}, quiet{false, false};
  // One job of those queued answered, the rest left waiting.
  const auto answer_one = [&] {
    rig.pump();
    ASSERT_TRUE(rig.devices.queue().running());
    rig.link->finish(rig.answer(rig.link->started.back()));
    rig.pump();
  };
  EXPECT_EQ(said(), quiet) << "no unit, none on its way";

  rig.connect({write_test::unit("u1", "S1", "tolve"), write_test::unit("u2", "S2", "tolve")});
  EXPECT_EQ(said(), start) << "listed, nothing read";
  answer_one();
  EXPECT_EQ(rig.devices.queue().running()->second.job.kind, Kind::ReadEq) << "the sectors of preset 1 came first";
  EXPECT_EQ(said(), start) << "the sectors of the played preset read, its equaliser not";
  rig.drain();
  EXPECT_EQ(said(), quiet) << "the played presets read";

  // Placed, each unit is given its other presets to read: the start reads them.
  rig.devices.place("u1", speaker_system::Side::Left, rig.base, rig.wanted);
  ASSERT_TRUE(rig.devices.slot_of("u1") && rig.devices.slot_of("u2"));
  ASSERT_TRUE(rig.devices.queue().reading());
  EXPECT_EQ(said(), start) << "the other presets not read yet";
  rig.drain();
  EXPECT_EQ(said(), quiet) << "read whole";

  // Another preset played, as after a choice: read again, not the start's.
  for (const std::uint8_t preset : {2, 3, 1}) {
    SCOPED_TRACE(preset);
    for (const auto* key : {"u1", "u2"}) {
      auto report = rig.link->state().device(key)->status;
      report.preset = preset;
      rig.link->events.push_back(
          {amplink::LinkEvent::Status{key, std::make_shared<const ampwire::status::StatusReport>(report)}});
    }
    rig.pump();
    ASSERT_FALSE(rig.devices.units().at("u1").read);
    EXPECT_EQ(said(), again) << "the preset chosen read again";
    answer_one();
    EXPECT_EQ(said(), again);
    rig.drain();
    EXPECT_EQ(said(), quiet);
  }
  // The names read again, as after the units are named.
  rig.devices.push("u1", Job{Kind::ReadNames, 0}, amplink::Op::Refresh{});
  EXPECT_EQ(said(), again) << "the names read again";
  rig.drain();
  EXPECT_EQ(said(), quiet);

  // Plugged again: a new record, read as at the start; the other unit's reads stay its own.
  rig.link->disconnect("u2");
  rig.pump();
  // What the one left holds may be read again for its new place, never as the start.
  EXPECT_FALSE(said().start) << "the unit left";
  rig.drain();
  EXPECT_EQ(said(), quiet);
  rig.connect({write_test::unit("u2", "S2", "tolve")});
  EXPECT_EQ(said(), start) << "plugged again, nothing read";
  rig.drain();
  EXPECT_EQ(said(), quiet);
}
