/*
 * Checks the protocol client's resend, time-out, caching, event and gate rules against a scripted
 * transport. `expect` names a request the client should write and the replies it sets off, while
 * `push` queues reports nobody asked for. Client and transport share a virtual clock, so waits
 * cost no real time and durations can be compared exactly. Most tests run a request and then look
 * at its result, the recorded writes and the events left in the queue.
 */
#include "ampwire/client.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"

using namespace ampwire;
using namespace ampwire::client;
using namespace std::chrono_literals;
using ampwire::error::Error;
using ampwire::model::Model;
using ampwire::packet::Report;
using ampwire::packet::Request;
using ampwire::fake::CapturedLog;
using ampwire::fake::FakeTransport;
using ampwire::fake::status_report;

namespace {

class ClientCore : public ampwire::fake::FakeTransportTest {
 protected:
  // Built from `fake` and `clock` of the base class, which C++ constructs before these members.
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};
  base::Clock::TimePoint t0 = clock.now();

  // A second client over the same transport and clock, for a test that needs other Timing values;
  // its writes are counted together with those of `client`.
  Zev3<FakeTransport> with(Timing t) { return Zev3<FakeTransport>(fake, Model::Zev3_213, t, clock); }
  Duration elapsed() const { return clock.now() - t0; }
};

// Writes fall at 0, 500 and 1000 ms, and the last wait ends at 1500 ms. The third time-out in a
// row turns the outcome into NotResponding, which carries the count.
TEST_F(ClientCore, UnansweredIdempotentReadIsWrittenThreeTimesThenNotResponding) {
  CapturedLog log;
  fake.expect({0x05, 0x01}).expect({0x05, 0x01}).expect({0x05, 0x01});
  auto r = client.read_status();
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error().is<Error::NotResponding>());
  EXPECT_EQ(r.error().get_if<Error::NotResponding>()->count, 3u);
  // An ASSERT, because the lines below index the second and third write.
  ASSERT_EQ(fake.writes(), 3u);
  EXPECT_EQ(fake.written()[1].at - fake.written()[0].at, 500ms);
  EXPECT_EQ(fake.written()[2].at - fake.written()[1].at, 500ms);
  EXPECT_EQ(elapsed(), 1500ms);
  EXPECT_EQ(log.count("no 0x05 reply within 500ms request=05 01"), 3u);
  for (const char* a : {"attempt=0", "attempt=1", "attempt=2"}) EXPECT_EQ(log.count(a), 1u) << a;
}

// This request gets two writes of one second each. With two time-outs counted the error is still
// Timeout, which names the request and the reply code it waited for.
TEST_F(ClientCore, OnceIsWrittenTwiceAndTheTimeOutCountCarriesToTheNextRequest) {
  fake.expect({0x08, 0x1E, 0x01}).expect({0x08, 0x1E, 0x01});
  auto r = client.request(packet::noise(true));
  ASSERT_FALSE(r);
  const auto* t = r.error().get_if<Error::Timeout>();
  ASSERT_NE(t, nullptr) << r.error().debug();
  EXPECT_EQ(t->request, "08 1E");
  EXPECT_EQ(t->expected, 0x08);
  EXPECT_EQ(client.consecutive_timeouts(), 2u);
  EXPECT_EQ(elapsed(), 2s);  // service time-out, twice

  // Two time-outs are already on the count, so the first one here makes three. The read stops
  // after a single write instead of its usual three.
  fake.expect({0x05, 0x01});
  auto s = client.read_status();
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is<Error::NotResponding>()) << s.error().debug();
  EXPECT_EQ(fake.writes(), 3u);
}

// The first write goes unanswered and raises the count to 1; the reply to the second sets it back
// to 0.
TEST_F(ClientCore, AnAcceptedReplyClearsTheTimeOutCount) {
  fake.expect({0x05, 0x01}).expect({0x05, 0x01}, {status_report()});
  ASSERT_TRUE(client.read_status());
  EXPECT_EQ(client.consecutive_timeouts(), 0u);
}

// The status at 300 ms does not answer 64 03 but shows that the module is alive. That withdraws
// the resend which the next test sees, and the result is a plain Timeout.
TEST_F(ClientCore, OnceIfQuietGivesUpAtOnceWhenTheModuleTalkedMeanwhile) {
  const auto reload = Request::of({0x64, 0x03});
  fake.expect({0x64, 0x03});
  fake.push(status_report(), 300ms);
  auto r = client.request(reload);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<Error::Timeout>());
  EXPECT_EQ(fake.writes(), 1u);
  EXPECT_TRUE(client.status().has_value());  // the unsolicited status was not lost
}

// With no report at all during the first wait, the same request is written once more and the
// second reply is accepted.
TEST_F(ClientCore, OnceIfQuietIsWrittenAgainWhenTheModuleStayedQuiet) {
  fake.expect({0x64, 0x03}).expect({0x64, 0x03}, {Report::of({0x64, 0x00})});
  auto r = client.request(Request::of({0x64, 0x03}));
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(fake.writes(), 2u);
}

// The status comes at 100 ms and the reply at 200 ms, inside one wait. Only the status queues an
// event, and taking the events empties the queue.
TEST_F(ClientCore, AStatusArrivingDuringAnotherWaitUpdatesTheCacheAndTheWaitGoesOn) {
  const Report info = fake::device_info(16, 5, 8, 5, 83);
  fake.expect({0x06, 0x01}, {info}, 200ms);
  fake.push(status_report(2), 100ms);
  auto r = client.request(Request::of({0x06, 0x01}));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, info);
  ASSERT_TRUE(client.status());
  EXPECT_EQ(client.status()->preset, 2);
  auto events = client.take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(client.take_events().empty());
}

// Probes both sides of the 500 ms limit: a reply after 499 ms needs one write, one after 501 ms
// needs two. The request succeeds either way, so the write count is what tells the cases apart.
TEST_F(ClientCore, AReplyCountsOnlyWithinItsTimeOut) {
  struct Case {
    Duration delay;
    std::size_t writes;
  };
  for (const Case c : {Case{400ms, 1}, Case{499ms, 1}, Case{501ms, 2}, Case{900ms, 2}}) {
    // A new clock, transport and client for each case, so that a late reply or a time-out count
    // does not leak into the next one.
    base::VirtualClock vc;
    FakeTransport f(vc);
    Zev3<FakeTransport> cl(f, Model::Zev3_213, Timing{}, vc);
    f.expect({0x06, 0x01}, {fake::device_info(16, 5, 8, 5, 83)}, c.delay);
    f.expect({0x06, 0x01}, {fake::device_info(16, 5, 8, 5, 83)});
    auto r = cl.request(Request::of({0x06, 0x01}));
    ASSERT_TRUE(r) << r.error().debug();
    EXPECT_EQ(f.writes(), c.writes) << c.delay.count();
  }
}

// The scripted replies carry no delay, so the 10 ms between the writes come from the client
// itself.
TEST_F(ClientCore, WritesAreAtLeastTheGapApart) {
  fake.expect({0x05, 0x01}, {status_report()}).expect({0x05, 0x01}, {status_report()});
  ASSERT_TRUE(client.read_status());
  ASSERT_TRUE(client.read_status());
  ASSERT_EQ(fake.writes(), 2u);
  EXPECT_GE(fake.written()[1].at - fake.written()[0].at, 10ms);
}

// Three reads give two events. The first has no old status and reports all changes, the identical
// second report queues nothing, and the third goes from -20.0 to -10.0 dB. Volumes are scripted in
// hundredths of a decibel, so -2000 is -20.0 dB.
TEST_F(ClientCore, StatusEventsCarryTheChangesAndAnIdenticalReportQueuesNothing) {
  fake.expect({0x05, 0x01}, {status_report(1, -2000)})
      .expect({0x05, 0x01}, {status_report(1, -2000)})
      .expect({0x05, 0x01}, {status_report(1, -1000)});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client.read_status());
  auto events = client.take_events();
  ASSERT_EQ(events.size(), 2u);
  ASSERT_NE(events[0].status(), nullptr);
  EXPECT_FALSE(events[0].status()->old);
  EXPECT_EQ(events[0].status()->changes, status::ChangeSet::all());
  ASSERT_NE(events[1].status(), nullptr);
  ASSERT_TRUE(events[1].status()->old);
  EXPECT_DOUBLE_EQ(events[1].status()->old->master_volume_db, -20.0);
  EXPECT_DOUBLE_EQ(events[1].status()->new_.master_volume_db, -10.0);
  EXPECT_TRUE(events[1].status()->changes.has(status::ChangeSet::MasterVolume));
  EXPECT_FALSE(events[1].status()->changes.has(status::ChangeSet::Preset));
}

// Dropped reports still count in the result of drain; they only leave no event behind.
TEST_F(ClientCore, AnUndecodableOrStrayReportIsDroppedQuietly) {
  fake.push(Report::of({0x66, 0x01}));
  fake.push(Report::of({0x65, 0x01}));
  auto n = client.drain();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  EXPECT_TRUE(client.take_events().empty());
}

// Covers both directions, since a failed write and a failed read must end in the same state. The
// caller sees Disconnected from the first failure on.
TEST_F(ClientCore, ATransportFailureMakesTheClientGoneForGood) {
  for (bool on_write : {true, false}) {
    base::VirtualClock vc;
    FakeTransport f(vc);
    Zev3<FakeTransport> cl(f, Model::Zev3_213, Timing{}, vc);
    on_write ? f.fail_writes() : f.fail_reads();
    auto first = cl.read_status();
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().is<Error::Disconnected>()) << first.error().debug();
    EXPECT_TRUE(cl.gone());
    // Counters taken after the first failure: the second request has to fail without touching the
    // transport.
    const auto writes = f.writes();
    const auto reads = f.reads();
    auto second = cl.read_status();
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.error().is<Error::Disconnected>());
    EXPECT_EQ(f.writes(), writes);
    EXPECT_EQ(f.reads(), reads);
    // Two failed requests, yet a single event: the loss is announced once.
    auto events = cl.take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].is_gone());
  }
}

TEST_F(ClientCore, TheEventQueueKeepsTheNewest256) {
  // Each volume differs from the one before, because an identical status would queue no event.
  // With 300 events and room for 256 the oldest 44 go, so the front is number 44 at -0.44 dB and
  // the back number 299 at -2.99 dB. One drain does not empty the transport, hence the loop.
  for (int i = 0; i < 300; ++i) fake.push(status_report(1, static_cast<std::int16_t>(-i)));
  while (fake.pending() > 0) ASSERT_TRUE(client.drain());
  auto events = client.take_events();
  ASSERT_EQ(events.size(), 256u);
  EXPECT_DOUBLE_EQ(events.front().status()->new_.master_volume_db, -0.44);
  EXPECT_DOUBLE_EQ(events.back().status()->new_.master_volume_db, -2.99);
}

// The limit counts reports read, not events queued: 300 less 256 leaves 44 for the next call.
TEST_F(ClientCore, ADrainReadsAtMost256Reports) {
  for (int i = 0; i < 300; ++i) fake.push(Report::of({0x66}));
  auto n = client.drain();
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 256u);
  EXPECT_EQ(fake.pending(), 44u);
  ASSERT_TRUE(client.drain());
}

// The gate is switched off to let 08 FF through. The error comes after the write, so a caller must
// not take it as proof that nothing was sent.
TEST_F(ClientCore, RequestOfARequestWithoutReplyWritesItThenRefuses) {
  Timing t;
  t.gate_off = true;
  auto open = with(t);
  fake.expect({0x08, 0xFF});
  auto r = open.request(Request::of({0x08, 0xFF}));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(), Error::invalid_argument("08 FF has no reply; use send()").display());
  EXPECT_EQ(fake.writes(), 1u);
}

// With default Timing the same request is refused. The read count is zero as well, so the check
// comes before any pending input is read.
TEST_F(ClientCore, TheGateRefusesBeforeAnythingIsWritten) {
  auto r = client.send(Request::of({0x08, 0xFF}));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<Error::Refused>());
  EXPECT_EQ(fake.writes(), 0u);
  EXPECT_EQ(fake.reads(), 0u);
}

// Both replies have the expected code 0x06, so without the matcher the first would do. `exchange`
// returns an optional inside a result, which is why both layers are asserted.
TEST_F(ClientCore, AMatcherCanDiscardWhatTheDefaultRuleWouldTake) {
  fake.expect({0x06, 0x01}, {Report::of({0x06, 0x01}), Report::of({0x06, 0x02})});
  const Matcher second_only = [](const Report& r) {
    return r.bytes[1] == 0x02 ? ReplyVerdict::Accept : ReplyVerdict::Discard;
  };
  auto r = client.exchange(Request::of({0x06, 0x01}), true, 0x06, 500ms, 0, packet::RetryClass::Never, second_only);
  ASSERT_TRUE(r);
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->bytes[1], 0x02);
}

}  // namespace
