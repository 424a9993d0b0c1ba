// Output mute switching against a hand-driven link worker: routing forms, which units get an
// operation, confirmation and its recording, every failure of the link and of the read-back,
// the stop protocol, the probes' reset, the hook's simulated switch and channels, and the
// switch records' JSON.
#include "measure/mute_switch.hpp"

#include <functional>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "text/json_read.hpp"

namespace {

using namespace measure;
using namespace measure::session;
using namespace std::chrono_literals;
using amplink::Command;
using amplink::ErrorKind;
using amplink::LinkError;
using amplink::OpOutput;
using amplink::OpResult;

// The worker's end of the command channel, answered by the test.
struct FakeWorker {
  std::optional<base::Receiver<Command>> commands;
  std::optional<amplink::LinkHandle> handle;
  struct Seen {
    std::string path;
    amplink::Op::Mutes op;
    base::Sender<OpResult> reply;
  };
  std::vector<Seen> seen;

  FakeWorker() {
    auto [tx, rx] = base::channel<Command>();
    commands.emplace(std::move(rx));
    handle.emplace(std::move(tx), std::make_shared<std::atomic<std::uint64_t>>(1));
  }
  // Takes every Run sent so far.
  std::size_t take() {
    std::size_t n = 0;
    for (;;) {
      auto got = commands->try_recv();
      auto* c = std::get_if<Command>(&got);
      if (!c) return n;
      auto& run = std::get<Command::Run>(c->value);
      seen.push_back({run.path, std::get<amplink::Op::Mutes>(run.op->value), std::move(*run.reply)});
      ++n;
    }
  }
  // Answers with a status report showing `channels` as the mutes.
  static void report(const Seen& s, std::vector<bool> channels) {
    auto status = std::make_shared<ampwire::status::StatusReport>();
    status->mute.channels = std::move(channels);
    s.reply.send(OpResult(OpOutput(OpOutput::Status(status))));
  }
  static void echo(const Seen& s) { report(s, std::vector<bool>(s.op.channels.begin(), s.op.channels.end())); }
};

// Virtual time that runs a test's step at the first wait, while the switch awaits its answers.
class AnsweringClock final : public base::Clock {
 public:
  std::function<void()> on_first_sleep;
  TimePoint now() const override { return time_.now(); }
  void sleep_for(Duration d) override {
    if (auto step = std::exchange(on_first_sleep, nullptr)) step();
    time_.advance(d);
  }

 private:
  base::VirtualClock time_;
};

MuteSwitch make(FakeWorker& w, std::size_t units, std::vector<bool> unswitched = {}, Stop stop = {}) {
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < units; ++i) paths.push_back("unit" + std::to_string(i));
  return MuteSwitch(*w.handle, std::move(paths), std::move(unswitched), std::move(stop));
}

constexpr Mutes OPEN{false, false, false};
constexpr Mutes SHUT{true, true, true};

TEST(Routing, BothFormsDecodeIntoChannelSetsAndMutes) {
  struct Case {
    Routing routing;
    std::size_t units;
    std::vector<std::uint8_t> sets;
    std::uint8_t way;
  };
  const Case cases[] = {
      {0x0106, 3, {0, 6, 0}, 6},                               // single unit 1 on outputs 2 and 3
      {0x0501, 3, {0, 0, 0}, 1},                               // a unit past the list: all muted
      {ALL_MUTED, 2, {0, 0}, 0},
      {SET_FORM | 7 | (1u << 3) | (6u << 6), 3, {1, 6, 0}, 7},  // set form, units 0 and 1
      {SET_FORM | 1 | (7u << 27), 11, {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0}, 1},  // unit 8 plays, 9 and 10 never
  };
  for (const auto& c : cases) {
    EXPECT_EQ(channel_sets(c.routing, c.units), c.sets) << std::hex << c.routing;
    EXPECT_EQ(way_code(c.routing), c.way) << std::hex << c.routing;
  }
  EXPECT_EQ(mutes(std::uint8_t{0b101}), (Mutes{false, true, false}));
  EXPECT_EQ(mutes(std::uint8_t{0xF8}), SHUT);  // higher bits are ignored
}

TEST(MuteSwitch, SendsOnlyWhatChangesAndRecordsEachConfirmedSwitchOnce) {
  FakeWorker w;
  auto sw = make(w, 3, {false, false, true});
  sw.request(0x0001);  // unit 0 output 1
  ASSERT_EQ(w.take(), 2u);  // unit 2 is unswitched
  EXPECT_EQ(w.seen[0].path, "unit0");
  EXPECT_EQ(w.seen[0].op.channels, (Mutes{false, true, true}));
  EXPECT_FALSE(w.seen[0].op.reassert);
  EXPECT_FALSE(w.seen[0].op.global);
  EXPECT_EQ(w.seen[1].op.channels, SHUT);
  EXPECT_FALSE(sw.confirmed());
  FakeWorker::echo(w.seen[0]);
  EXPECT_FALSE(sw.confirmed());
  FakeWorker::echo(w.seen[1]);
  EXPECT_TRUE(sw.confirmed());
  ASSERT_EQ(sw.switches().size(), 1u);
  EXPECT_EQ(sw.switches()[0], (Switch{0x0001, {{false, true, true}, SHUT, SHUT}}));

  // The same routing again: nothing sent, confirmed at once, not recorded twice.
  sw.request(0x0001);
  EXPECT_EQ(w.take(), 0u);
  EXPECT_TRUE(sw.confirmed());
  EXPECT_EQ(sw.switches().size(), 1u);
  // Only unit 1 changes for the set form with unit 1 on outputs 2 and 3.
  sw.request(SET_FORM | 6 | (1u << 3) | (6u << 6));
  ASSERT_EQ(w.take(), 1u);
  EXPECT_EQ(w.seen[2].path, "unit1");
  FakeWorker::echo(w.seen[2]);
  EXPECT_TRUE(sw.confirmed());
  EXPECT_EQ(sw.take_switches().size(), 2u);

  // After the probes every unit is written again, the first operations marked as such.
  sw.forget_after_probes();
  sw.request(SET_FORM | 6 | (1u << 3) | (6u << 6));
  ASSERT_EQ(w.take(), 2u);
  EXPECT_TRUE(w.seen[3].op.reassert);
  EXPECT_TRUE(w.seen[4].op.reassert);
  sw.request(ALL_MUTED);  // abandons the answers still awaited
  ASSERT_EQ(w.take(), 2u);
  EXPECT_FALSE(w.seen[5].op.reassert);
  FakeWorker::echo(w.seen[5]);
  FakeWorker::echo(w.seen[6]);
  EXPECT_TRUE(sw.confirmed());
  EXPECT_EQ(sw.switches().back().routing, ALL_MUTED);
}

TEST(MuteSwitch, EveryFailureNamesTheUnitAndStopsTheRun) {
  struct Case {
    const char* name;
    std::function<void(const FakeWorker::Seen&)> answer;
    LinkError expected;
  };
  const Case cases[] = {
      {"other mutes", [](const auto& s) { FakeWorker::report(s, {true, false, true}); },
       LinkError(ErrorKind::NotVerified, "the unit reports other mutes than those written")},
      {"no status report", [](const auto& s) { s.reply.send(OpResult(OpOutput(OpOutput::Done{}))); },
       LinkError(ErrorKind::NotVerified, "the unit reports other mutes than those written")},
      {"an error", [](const auto& s) { s.reply.send(OpResult(std::unexpected(LinkError(ErrorKind::Busy, "x")))); },
       LinkError(ErrorKind::Busy, "x")},
  };
  for (const auto& c : cases) {
    FakeWorker w;
    Stop stop;
    auto sw = make(w, 2, {}, stop);
    sw.request(0x0106);
    ASSERT_EQ(w.take(), 2u);
    FakeWorker::echo(w.seen[0]);
    c.answer(w.seen[1]);
    EXPECT_FALSE(sw.confirmed()) << c.name;
    ASSERT_TRUE(sw.failure()) << c.name;
    EXPECT_EQ(*sw.failure(), SessionError(SessionError::Mutes{"unit1", c.expected})) << c.name;
    EXPECT_TRUE(stop.raised());
    EXPECT_FALSE(sw.set_now(0x0106, 1s)) << "a failure stays until it is taken";
  }
  // A short report counts the missing mutes as not muted.
  {
    FakeWorker w;
    auto sw = make(w, 1);
    sw.request(0x0001);
    ASSERT_EQ(w.take(), 1u);
    FakeWorker::report(w.seen[0], {false, true, true});
    EXPECT_TRUE(sw.confirmed());
    sw.request(0x0007);
    ASSERT_EQ(w.take(), 1u);
    FakeWorker::report(w.seen[1], {});
    EXPECT_TRUE(sw.confirmed());
  }
  // The worker gone while an answer is awaited.
  {
    FakeWorker w;
    auto sw = make(w, 1);
    sw.request(0x0001);
    w.take();
    w.seen.clear();  // drops the reply's sending end
    EXPECT_FALSE(sw.confirmed());
    EXPECT_EQ(*sw.failure(), SessionError(SessionError::Mutes{"unit0", LinkError(ErrorKind::Other, "the ZEV3 worker stopped")}));
  }
  // The worker gone before the send: the link's refusal.
  {
    FakeWorker w;
    w.commands.reset();
    auto sw = make(w, 1);
    sw.request(0x0001);
    ASSERT_TRUE(sw.failure());
    EXPECT_EQ(sw.failure()->as<SessionError::Mutes>()->error.detail, "the ZEV3 worker stopped");
  }
}

TEST(MuteSwitch, SetNowHonoursTheStopAndTimesOutOnTheUnitAwaited) {
  {  // a stop stored before the send: nothing leaves, the answer is Stopped
    FakeWorker w;
    Stop stop;
    auto sw = make(w, 2, {}, stop);
    stop.request();
    EXPECT_EQ(sw.set_now(ALL_MUTED, 1s).error(), SessionError(SessionError::Play{MeasureError::Stopped{}}));
    EXPECT_EQ(w.take(), 0u);
  }
  {  // nobody answers unit 1; unit 0 answers while the switch waits
    FakeWorker w;
    auto clock = std::make_shared<AnsweringClock>();
    clock->on_first_sleep = [&] {
      w.take();
      ASSERT_EQ(w.seen.size(), 2u);
      FakeWorker::echo(w.seen[0]);
    };
    MuteSwitch sw(*w.handle, {"unit0", "unit1"}, {}, Stop{}, clock);
    const auto r = sw.set_now(ALL_MUTED, 50ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), SessionError(SessionError::Mutes{"unit1", LinkError(ErrorKind::Timeout, "mutes not confirmed within 50ms")}));
  }
  {  // no units at all: a time-out blames "unit 0", which must not be looked up
    FakeWorker w;
    Stop stop;
    auto sw = make(w, 0, {}, stop);
    EXPECT_TRUE(sw.set_now(1, 10ms));  // nothing to switch: confirmed at once
    sw.fail(0, LinkError(ErrorKind::Timeout, "mutes not confirmed within 10ms"));
    EXPECT_EQ(sw.failure()->as<SessionError::Mutes>()->path, "");
    EXPECT_TRUE(stop.raised());
  }
}

TEST(Hook, WaitsForTheSimulatedSwitchAndPicksTheSegmentChannels) {
  FakeWorker w;
  auto sw = make(w, 0);
  measure::sim::SimRig rig(measure::sim::SimConfig::speaker(0));
  auto switching = std::make_shared<std::atomic<bool>>(false);
  Hook hook(sw, SimSwitching{rig.make_switch(), switching}, SegmentChannels{{4}, {0, 1}, ALL_MUTED});
  hook.request(3);
  EXPECT_TRUE(switching->load());
  EXPECT_FALSE(hook.confirmed());
  for (int i = 0; i < 6; ++i) (void)rig.wait();  // 1536 frames ≥ 1440
  EXPECT_TRUE(hook.confirmed());
  EXPECT_FALSE(switching->load());
  EXPECT_EQ(hook.channels(ALL_MUTED), (std::vector<std::size_t>{4}));
  EXPECT_EQ(hook.channels(3), (std::vector<std::size_t>{0, 1}));
  Hook bare(sw, std::nullopt, std::nullopt);
  EXPECT_FALSE(bare.channels(3));
}

// A switch read from its text as the kept record's reader reads it: repeated keys are refused
// while the text still shows them (a parsed tree keeps only one).
std::expected<Switch, std::string> switch_from_text(std::string_view text) {
  const auto j = json::parse(text);
  if (!j) return std::unexpected(std::string("invalid JSON"));
  if (const auto repeated = json_read::first_repeated(*j)) {
    return std::unexpected(fmt::format("duplicate field `{}`", *repeated));
  }
  return switch_from_json(*j);
}

TEST(Switch, JsonRoundTripsInBothFormsAndRefusesMissingOrRepeatedFields) {
  const Switch s{0x80000006, {{true, false, false}, SHUT}};
  const auto text = json::dump(to_json(s), false);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"routing":2147483654,"mutes":[[true,false,false],[true,true,true]]})");
  EXPECT_EQ(switch_from_text(*text), s);
  EXPECT_EQ(switch_from_text(R"({"mutes":[[true,false,false],[true,true,true]],"routing":2147483654,"x":1})"), s);
  EXPECT_EQ(switch_from_text(R"([2147483654,[[true,false,false],[true,true,true]]])"), s);
  EXPECT_EQ(switch_from_text(R"({"routing":1})").error(), "missing field `mutes`");
  EXPECT_EQ(switch_from_text(R"({"routing":1,"mutes":[],"routing":2})").error(), "duplicate field `routing`");
  EXPECT_FALSE(switch_from_text(R"({"routing":1,"mutes":[[true]]})"));
}

}  // namespace
