// Putting units back from their journals over a scripted link: the plan of writes for each cause
// and each state of the stored program, the end of a restore with its journal, failures, the
// emergency stop with the sound cut after it, the refusals meanwhile, and the close at exit.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <optional>

#include "app/device/devices_rig.hpp"
#include "app/device/listening.hpp"
#include "app/device/debounce.hpp"
#include "app/device/session.hpp"
#include "session_rig.hpp"

namespace {

using namespace session_test;
using amplink::OpKind;
using app::device::Cause;
using app::device::Warning;

journal::Journal journal_of(std::string serial, const session_test::Rig& rig, const std::vector<std::uint8_t>& original) {
  journal::Journal j;
  j.serial = std::move(serial);
  j.preset = 1;
  j.volume_db = -20;
  j.input = ampwire::status::Source::AnalogXlr;
  j.eq_active = true;
  j.original = *journal::Image::make(original);
  j.input_eq = rig.eq;
  return j;
}

// The Restore jobs sent, by operation.
std::vector<OpKind> restore_writes(const session_test::Rig& rig) {
  std::vector<OpKind> out;
  for (const auto& s : rig.link->started) {
    if (s.op.kind() != OpKind::ReadPresetIir && s.op.kind() != OpKind::ReadInputEq) out.push_back(s.op.kind());
  }
  return out;
}

TEST(RestorePlan, TheStoredProgramDecidesTheSectorStep) {
  const Images images;
  std::vector<std::uint8_t> interrupted(images.own.begin(), images.own.begin() + 700);
  interrupted.resize(images.own.size(), 0xFF);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> read;
    bool probe_journaled;
    std::uint8_t playing;
    bool eq_only;
    std::vector<OpKind> writes;
    bool reprogrammed;
  };
  const Case cases[] = {
      {"its own program while a probe was journaled: played again", images.own, true, 1, false,
       {OpKind::Reload, OpKind::Mutes}, false},
      {"its own program on a preset it does not play", images.own, true, 2, false, {OpKind::Mutes}, false},
      {"its own program under the equaliser-only policy", images.own, true, 1, true, {OpKind::Mutes}, false},
      {"its own program without probe", images.own, false, 1, false, {OpKind::Mutes}, false},
      {"an interrupted write", interrupted, false, 1, false, {OpKind::Upload, OpKind::Mutes}, false},
      {"the probe", images.probe, true, 1, false, {OpKind::Upload, OpKind::Mutes}, false},
      {"another complete program", images.other, true, 1, false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session_test::Rig rig(Journals::in_memory(), c.read);
    rig.base = images.base;
    app::device::DevicesRig{rig.devices}.eq_only() = c.eq_only;
    auto j = journal_of("S1", rig, images.own);
    if (c.probe_journaled) j.temporary = *journal::Image::make(images.probe);
    app::device::DevicesRig{rig.devices}.journals().keep(j);
    rig.connect({unit("u1", "S1", c.playing)});

    EXPECT_EQ(restore_writes(rig), c.writes);
    const auto& u = rig.devices.units().at("u1");
    EXPECT_FALSE(u.restore);
    if (c.reprogrammed) {
      ASSERT_TRUE(u.warning);
      EXPECT_EQ(u.warning->kind, Warning::Kind::Reprogrammed);
      EXPECT_FALSE(rig.devices.journals().get("S1")->has_value());  // set aside
      EXPECT_FALSE(rig.devices.sessions().notice());
    } else {
      // The scripted unit goes on answering with the image it held, a probe's included.
      EXPECT_TRUE(!u.warning || u.warning->kind == Warning::Kind::Temporary) << u.warning->message().en;
      EXPECT_TRUE(rig.devices.sessions().notice());
    }
    if (!c.writes.empty() && c.writes.front() == OpKind::Upload) {
      const auto& up = std::get<Op::Upload>(rig.link->started[2].op.value);
      EXPECT_EQ(up.preset, 1);
      ASSERT_TRUE(up.iir);
      EXPECT_EQ(*up.iir, *sector_of(images.own)->to_iir_preset());
    }
  }
}

TEST(RestorePlan, EachCauseWritesBackWhatDiffersAndEndsWithItsMutes) {
  const Images images;
  struct Case {
    Session session;  // when the journaled unit connects
    std::vector<OpKind> writes;
    std::array<bool, 3> channels;
    std::optional<bool> global;
    bool journal_kept;
    Session after;
  };
  const Case cases[] = {
      {Session::Idle,
       {OpKind::WriteInputEq, OpKind::Volume, OpKind::Input, OpKind::EqActive, OpKind::Mutes},
       {false, false, false}, false, false, Session::Idle},
      {Session::Ending,
       {OpKind::WriteInputEq, OpKind::Volume, OpKind::Input, OpKind::EqActive, OpKind::Mutes},
       {true, false, true}, true, false, Session::Idle},
      {Session::Stopping,
       {OpKind::Mutes, OpKind::WriteInputEq, OpKind::Volume, OpKind::Input, OpKind::EqActive},
       {true, true, true}, true, true, Session::SoundCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.session));
    session_test::Rig rig(Journals::in_memory(), images.own);
    auto j = journal_of("S1", rig, images.own);
    j.volume_db = -31;
    j.input = ampwire::status::Source::AnalogRca;
    j.eq_active = false;
    j.channel_mutes = {true, false, true};
    j.global_mute = true;
    auto eq = ampwire::eq::InputEq::hfd_default();
    eq.sections[8] = ampwire::eq::EqBand{ampwire::eq::EqBandType::ShelfHi, 2000.0, 0.707, 3.0, true};
    j.input_eq = block_of(eq);
    app::device::DevicesRig{rig.devices}.journals().keep(j);
    app::device::DevicesRig{rig.devices}.sessions().enter(c.session);
    rig.connect({unit("u1", "S1")});

    auto writes = restore_writes(rig);
    // Stopping mutes the unit at once, straight through the worker.
    EXPECT_EQ(rig.link->urgent.size(), c.session == Session::Stopping ? 2u : 0u);
    ASSERT_EQ(writes, c.writes);
    const auto& mutes = [&] {
      for (const auto& s : rig.link->started) {
        if (const auto* m = std::get_if<Op::Mutes>(&s.op.value)) return *m;
      }
      return Op::Mutes{};
    }();
    EXPECT_EQ(mutes.channels, c.channels);
    EXPECT_EQ(mutes.global, c.global);
    EXPECT_TRUE(mutes.reassert);
    for (const auto& s : rig.link->started) {
      if (const auto* w = std::get_if<Op::WriteInputEq>(&s.op.value)) {
        EXPECT_EQ(journal::block_bytes(block_of(w->eq)), journal::block_bytes(*j.input_eq));
      }
      if (const auto* v = std::get_if<Op::Volume>(&s.op.value)) {
        EXPECT_EQ(v->db, -31);
      }
    }
    EXPECT_EQ(rig.devices.sessions().state(), c.after);
    // Without a guard there is no sector to write, so the rest still goes.
    EXPECT_FALSE(rig.devices.units().at("u1").warning);
    rig.clock->advance(3s);
    rig.pump();
    EXPECT_EQ(rig.devices.journals().get("S1")->has_value(), c.journal_kept);
  }
}

// A journal without a program to put back (the equaliser-only policy journals none when the
// sector is not complete) and no base configuration: nothing for a guard to check under that
// policy, so the normal road logs no warning; without the policy the missing guard is told.
TEST(RestorePlan, AMissingGuardIsAWarningOnlyWhereAProgramCouldBeWritten) {
  for (const bool eq_only : {true, false}) {
    SCOPED_TRACE(eq_only);
    const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("restore", sink));
    {
      session_test::Rig rig(Journals::in_memory(), Images().own);
      app::device::DevicesRig{rig.devices}.eq_only() = eq_only;
      auto j = journal_of("S1", rig, Images().own);
      j.original.reset();
      app::device::DevicesRig{rig.devices}.journals().keep(j);
      rig.connect({unit("u1", "S1")});
      EXPECT_FALSE(rig.devices.units().at("u1").restore);
    }
    spdlog::set_default_logger(previous);
    const auto lines = sink->last_formatted();
    const bool warned = std::ranges::any_of(
        lines, [](const std::string& l) { return l.find("[warning] no guard to restore unit") != std::string::npos; });
    EXPECT_EQ(warned, !eq_only);
  }
}

TEST(RestoreEnd, TheJournalGoesThreeSecondsAfterTheLastSettingsWrite) {
  const Images images;
  session_test::Rig rig(Journals::in_memory(), images.own);
  auto j = journal_of("S1", rig, images.own);
  j.volume_db = -31;
  app::device::DevicesRig{rig.devices}.journals().keep(j);
  rig.link->connect(unit("u1", "S1"));
  rig.drain([&](const device_test::Started& s) -> std::optional<amplink::OpResult> {
    if (s.op.kind() == OpKind::Mutes) rig.clock->advance(1s);  // the restore ends a second after its volume
    return std::nullopt;
  });
  EXPECT_FALSE(rig.devices.units().at("u1").journal);
  ASSERT_EQ(rig.devices.sessions().finished_journals().size(), 1u);
  rig.clock->advance(1900ms);
  rig.pump();
  EXPECT_TRUE(rig.devices.journals().get("S1")->has_value());
  rig.clock->advance(200ms);
  rig.pump();
  EXPECT_FALSE(rig.devices.journals().get("S1")->has_value());
  EXPECT_TRUE(rig.devices.sessions().finished_journals().empty());
}

TEST(RestoreEnd, AFailedStepKeepsTheJournalForTheNextConnection) {
  const Images images;
  test_support::TempFolder folder{"restore-failed"};
  session_test::Rig rig(Journals::in_folder(folder.path()), images.own);
  auto j = journal_of("S1", rig, images.own);
  j.volume_db = -31;
  ASSERT_TRUE(journal::save(folder.path(), j));
  rig.link->connect(unit("u1", "S1"));
  rig.drain([](const device_test::Started& s) -> std::optional<amplink::OpResult> {
    if (s.op.kind() == OpKind::Volume) return std::unexpected(amplink::LinkError::not_connected());
    return std::nullopt;
  });
  const auto& u = rig.devices.units().at("u1");
  EXPECT_FALSE(u.restore);
  ASSERT_TRUE(u.warning);
  EXPECT_EQ(u.warning->kind, Warning::Kind::Journal);
  EXPECT_EQ(u.warning->message().en,
            "putting it back after the measurement failed (The amplifier is not connected); it will be tried again "
            "at its next connection.");
  EXPECT_NE(u.warning->message().fr.find("\u00a0; il sera retenté"), std::string::npos);
  EXPECT_TRUE(u.journal);
  EXPECT_TRUE(std::filesystem::exists(journal::path(folder.path(), "S1")));
  // Nothing waits any more: the unit is read again and changes are no longer refused.
  EXPECT_TRUE(u.read);
  EXPECT_FALSE(rig.devices.refusal());
}

TEST(EmergencyStop, MutesEveryReachableUnitAndPutsTheJournaledOnesBackMuted) {
  const Images images;
  session_test::Rig rig(Journals::in_memory(), images.own);
  rig.connect({unit("u1", "S1"), unit("u2", "S2")});
  ASSERT_FALSE(rig.devices.begin_session());
  auto journals = rig.devices.journaled(false);
  ASSERT_EQ(journals.size(), 2u);
  // Writes still queued when the stop comes are dropped; reads stay.
  rig.devices.push("u1", Job{Job::Kind::Volume, 0}, Op::Volume{-3});
  rig.devices.push("u1", Job{Job::Kind::ReadEq, 0}, Op::ReadInputEq{1});
  rig.devices.send_eq_at(rig.clock->now());

  rig.devices.emergency_stop();
  // Two passes, the second confirmed, global mute on for journaled units.
  ASSERT_EQ(rig.link->urgent.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& m = std::get<Op::Mutes>(rig.link->urgent[i].op.value);
    EXPECT_EQ(m.channels, (std::array<bool, 3>{true, true, true}));
    EXPECT_EQ(m.reassert, i >= 2);
    EXPECT_EQ(m.global, true);
  }
  EXPECT_EQ(rig.devices.sessions().state(), Session::Stopping);
  EXPECT_FALSE(rig.devices.debounced().eq_at());
  EXPECT_FALSE(rig.devices.queue().has(Job{Job::Kind::Volume, 0}));
  EXPECT_TRUE(rig.devices.queue().has(Job{Job::Kind::ReadEq, 0}));
  EXPECT_EQ(rig.devices.refusal()->en, "A measurement is running: this change is not sent.");

  rig.drain();
  EXPECT_EQ(rig.devices.sessions().state(), Session::SoundCut);
  EXPECT_EQ(rig.devices.refusal()->en, "Sound cut: restore the sound first.");
  for (const auto& [key, u] : rig.devices.units()) EXPECT_TRUE(u.journal) << key;

  // Restoring the sound unmutes each unit through a restore that reads nothing first.
  const auto sent = rig.link->started.size();
  rig.devices.restore_sound();
  EXPECT_EQ(rig.devices.sessions().state(), Session::Idle);
  rig.drain();
  EXPECT_EQ(rig.kinds(sent), (std::vector<OpKind>{OpKind::Mutes, OpKind::Mutes}));
  for (const auto& [key, u] : rig.devices.units()) {
    EXPECT_FALSE(u.journal) << key;
    EXPECT_FALSE(rig.devices.journals().get(rig.devices.unit_serial(key).value())->has_value());
  }
  EXPECT_FALSE(rig.devices.refusal());
}

TEST(EmergencyStop, WithoutSessionTheSoundIsCutAtOnce) {
  session_test::Rig rig;
  rig.connect({unit("u1", "S1")});
  rig.devices.emergency_stop();
  EXPECT_EQ(rig.link->urgent.size(), 2u);
  // A unit without journal keeps its global mute as it is.
  EXPECT_EQ(std::get<Op::Mutes>(rig.link->urgent[0].op.value).global, std::nullopt);
  EXPECT_EQ(rig.devices.sessions().state(), Session::SoundCut);
  rig.devices.show_problem(app::device::sound_cut());
  rig.devices.restore_sound();
  EXPECT_FALSE(rig.devices.problem());
  ASSERT_EQ(rig.devices.queue().waiting().size(), 1u);
  EXPECT_EQ(std::get<Op::Mutes>(rig.devices.queue().waiting()[0].op.value).channels, (std::array<bool, 3>{false, false, false}));
}

TEST(Refusals, ALockedRestoreBlocksTheBaseButNotTheUsersChanges) {
  const Images images;
  session_test::Rig rig(Journals::in_memory(), images.own);
  app::device::DevicesRig{rig.devices}.eq_only() = false;
  app::device::DevicesRig{rig.devices}.journals().keep(journal_of("S1", rig, images.own));
  auto locked = unit("u1", "S1");
  locked.status.password_set = true;
  rig.connect({locked});
  ASSERT_TRUE(rig.devices.units().at("u1").restore);
  EXPECT_TRUE(rig.devices.units().at("u1").restore->locked);
  EXPECT_FALSE(rig.devices.refusal());
  EXPECT_EQ(rig.devices.base_refusal()->en, "Not during a measurement or a restoration.");
  // Another problem stays where a refusal's own text would go.
  rig.devices.show_problem(i18n::Message("x", "other", "x", "x"));
  rig.devices.clear_refusal();
  EXPECT_TRUE(rig.devices.problem());
}

TEST(Close, ReturnsByItsDeadlineWhateverTheStateShowingEachPass) {
  const Images images;
  for (const bool measuring : {true, false}) {
    SCOPED_TRACE(measuring);
    session_test::Rig rig(Journals::in_memory(), images.own);
    rig.connect({unit("u1", "S1")});
    if (measuring) {
      ASSERT_FALSE(rig.devices.begin_session());
    } else {
      // A listening mute is lifted on the way out.
      auto muted = unit("u1", "S1");
      muted.status.mute.channels = {false, true, false};
      rig.link->connect(muted);
      rig.drain();
      app::device::DevicesRig{rig.devices}.units().at("u1").mutes_set = true;
    }
    auto* link = rig.link;
    const auto clock = rig.clock;
    const auto start = clock->now();
    // Nothing ever answers: only the deadline ends the wait. The caller sees the manager being
    // closed at each pass of it (the application takes a second close signal there).
    std::size_t passes = 0;
    bool put_back = false;
    std::optional<std::size_t> closing_after;
    Devices::close(std::move(rig.devices), rig.base, rig.wanted, 12s,
                   {.each_pass =
                        [&](const Devices& closing) {
                          ++passes;
                          put_back = put_back || std::ranges::any_of(closing.units(), [](const auto& u) {
                                       return u.second.restore.has_value();
                                     });
                        },
                    .link_closing = [&] { closing_after = passes; }});
    EXPECT_GT(passes, 1000u);
    EXPECT_EQ(put_back, measuring);
    // The link's shutdown is announced once, after the last pass and before it begins.
    EXPECT_EQ(closing_after, passes);
    EXPECT_GE(clock->now() - start, 12s);
    EXPECT_LE(clock->now() - start, 12s + app::device::CLOSE_PASS);
    ASSERT_EQ(link->shutdowns.size(), 1u);
    EXPECT_EQ(link->shutdowns[0], 4s);
    if (measuring) {
      EXPECT_EQ(link->urgent.size(), 2u);  // muted at once
      EXPECT_EQ(link->started.back().op.kind(), OpKind::ReadInputEq);  // the restore's first read
    } else {
      const auto& m = std::get<Op::Mutes>(link->started.back().op.value);
      EXPECT_EQ(m.channels, (std::array<bool, 3>{false, false, false}));
      EXPECT_EQ(m.global, std::nullopt);
    }
  }
}

// What only reads a unit would serve this run alone: a close leaves what still waits of it and
// sends the rest, so that a close right after a start does not wait seconds for reads.
TEST(Close, LeavesTheReadsStillWaitingAndSendsTheRest) {
  using Kind = Job::Kind;
  struct Case {
    const char* name;
    bool read_in_flight;
    std::vector<Kind> waiting;
    std::vector<OpKind> sent;  // by the close, in order
  };
  const std::vector<Case> cases{
      {"reads alone", false, {Kind::ReadOther, Kind::ReadSub, Kind::ReadEq, Kind::ReadNames}, {}},
      {"a write behind reads", false, {Kind::ReadOther, Kind::Volume, Kind::ReadOther}, {OpKind::Volume}},
      {"a read in flight", true, {Kind::ReadOther, Kind::Mutes}, {OpKind::ReadInputEq, OpKind::Mutes}},
  };
  const auto op_of = [](Kind kind) -> Op {
    switch (kind) {
      case Kind::ReadSub:
        return Op::ReadPresetIir{1};
      case Kind::ReadEq:
      case Kind::ReadOther:
        return Op::ReadInputEq{2};
      case Kind::ReadNames:
        return Op::Refresh{};
      case Kind::Volume:
        return Op::Volume{-25};
      default:
        return Op::Mutes{{false, false, false}, false, std::nullopt};
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_test::Rig rig;
    rig.connect({unit("u1", "S1")});
    ASSERT_TRUE(rig.devices.queue().idle());
    if (c.read_in_flight) {
      rig.devices.push("u1", Job{Kind::ReadOther, 0}, Op::ReadInputEq{2});
      rig.pump();
      ASSERT_TRUE(rig.devices.queue().running());
    }
    for (const auto kind : c.waiting) rig.devices.push("u1", Job{kind, 0}, op_of(kind));
    EXPECT_EQ(rig.devices.sending(), std::ranges::any_of(c.waiting, [](Kind k) { return !Job::only_reads(k); }));
    const auto from = rig.link->started.size() - (c.read_in_flight ? 1 : 0);
    auto* link = rig.link;
    const auto start = rig.clock->now();
    std::optional<std::uint64_t> answered;
    // The link answers every job at once.
    Devices::close(std::move(rig.devices), rig.base, rig.wanted, 12s, {.each_pass = [&](const Devices& closing) {
                     if (!closing.queue().running() || answered == link->started.back().ticket) return;
                     answered = link->started.back().ticket;
                     link->finish(amplink::OpResult(rig.answer(link->started.back())));
                   },
                   .link_closing = {}});
    std::vector<OpKind> sent;
    for (std::size_t i = from; i < link->started.size(); ++i) sent.push_back(link->started[i].op.kind());
    EXPECT_EQ(sent, c.sent);
    EXPECT_LT(rig.clock->now() - start, 1s);
  }
}

// A link that answers nothing but what the test lets through: a close that waited for a read
// would last its whole deadline. Neither the read in flight nor the reads of a unit that connects
// during the close hold it; a write does.
TEST(Close, WaitsForNoReadAtAnyMomentOfIt) {
  enum class Write { None, Answered, Never };
  struct Case {
    const char* name;
    bool read_in_flight;
    bool connects_during;
    Write write;
  };
  const std::vector<Case> cases{
      {"a read in flight", true, false, Write::None},
      {"a unit connecting while a write goes", false, true, Write::Answered},
      {"a write behind a read in flight", true, false, Write::Never},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_test::Rig rig;
    rig.connect({unit("u1", "S1")});
    if (c.read_in_flight) rig.devices.push("u1", Job{Job::Kind::ReadEq, 0}, Op::ReadInputEq{2});
    if (c.write != Write::None) rig.devices.push("u1", Job{Job::Kind::Volume, 0}, Op::Volume{-25});
    rig.pump();
    ASSERT_TRUE(rig.devices.queue().running());
    auto* link = rig.link;
    const auto start = rig.clock->now();
    int passes = 0;
    Devices::close(std::move(rig.devices), rig.base, rig.wanted, 12s, {.each_pass = [&](const Devices& closing) {
                     ++passes;
                     if (c.connects_during && passes == 1) link->connect(unit("u2", "S2"));
                     if (c.write == Write::Answered && passes == 3) {
                       ASSERT_EQ(link->started.back().op.kind(), OpKind::Volume);
                       ASSERT_TRUE(closing.queue().running());
                       link->finish(amplink::OpResult(OpOutput::Done{}));
                     }
                   },
                   .link_closing = {}});
    if (c.write == Write::Never) {
      EXPECT_GE(rig.clock->now() - start, 12s);
    } else {
      EXPECT_LT(rig.clock->now() - start, 1s);
    }
    if (c.connects_during) {
      EXPECT_GE(passes, 3);
    }
  }
}

}  // namespace

namespace {

// What a close's deadline leaves unwritten is said once per unit, naming the writes in their
// order; reads are only counted, and a close whose writes all went says nothing of writes.
TEST(Close, NamesOnceEachUnitsWritesItsDeadlineLeaves) {
  for (const bool answered : {false, true}) {
    SCOPED_TRACE(answered ? "every job answered" : "nothing answered");
    const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("close", sink));
    {
      session_test::Rig rig;
      rig.connect({unit("u1", "S1"), unit("u2", "S2")});
      ASSERT_TRUE(rig.devices.queue().idle());
      rig.devices.push("u1", Job{Job::Kind::Volume, 0}, Op::Volume{-25});
      rig.devices.push("u2", Job{Job::Kind::ReadOther, 0}, Op::ReadInputEq{2});
      rig.devices.push("u2", Job{Job::Kind::Mutes, 0}, Op::Mutes{{false, false, false}, false, std::nullopt});
      rig.devices.push("u1", Job{Job::Kind::Input, 0}, Op::Input{std::nullopt, ampwire::status::Source::AnalogXlr});
      rig.pump();
      ASSERT_TRUE(rig.devices.queue().running());
      auto* link = rig.link;
      std::optional<std::uint64_t> done;
      Devices::close(std::move(rig.devices), rig.base, rig.wanted, 2s, {.each_pass = [&](const Devices& closing) {
                       if (!answered || !closing.queue().running() || done == link->started.back().ticket) return;
                       done = link->started.back().ticket;
                       link->finish(amplink::OpResult(OpOutput::Done{}));
                     },
                     .link_closing = {}});
    }
    spdlog::set_default_logger(previous);
    std::vector<std::string> writes;
    std::vector<std::string> reads;
    for (auto line : sink->last_formatted()) {
      const auto said = line.find("the close leaves");
      if (said == std::string::npos) continue;
      line = line.substr(said, line.find_last_not_of('\n') + 1 - said);
      (line.find("read(s)") != std::string::npos ? reads : writes).push_back(line);
    }
    if (answered) {
      EXPECT_TRUE(writes.empty());
    } else {
      EXPECT_EQ(writes, (std::vector<std::string>{
                            "the close leaves 2 write(s) to unit S1 (u1) unsent: Volume (in flight), Input",
                            "the close leaves 1 write(s) to unit S2 (u2) unsent: Mutes"}));
    }
    EXPECT_EQ(reads, (std::vector<std::string>{"the close leaves 1 read(s) of the amplifiers unsent"}));
  }
}

// A volume the user changed just before the close: the units get it as their power-on volume too,
// as they would have once the change had settled, before the link goes.
TEST(Close, GivesAVolumeChangeNotSettledYetAsThePowerOnVolume) {
  session_test::Rig rig;
  auto u = unit("u1", "S1");
  u.status.startup_volume_db = -20;
  rig.connect({u});
  ASSERT_TRUE(rig.devices.queue().idle());
  app::device::DevicesRig{rig.devices}.listening().keep_volume_edit(
      app::device::VolumeEdit{{{"u1", 0.0}}, rig.clock->now() + 3s, -25.0});
  auto* link = rig.link;
  const auto from = link->started.size();
  std::optional<std::uint64_t> done;
  Devices::close(std::move(rig.devices), rig.base, rig.wanted, 2s, {.each_pass = [&](const Devices& closing) {
                   if (!closing.queue().running() || done == link->started.back().ticket) return;
                   done = link->started.back().ticket;
                   link->finish(amplink::OpResult(OpOutput::Done{}));
                 },
                 .link_closing = {}});
  ASSERT_EQ(link->started.size(), from + 1);
  const auto* settings = std::get_if<Op::Settings>(&link->started.back().op.value);
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->update->startup_volume_db, std::optional<std::optional<double>>(-25.0));
}

}  // namespace
