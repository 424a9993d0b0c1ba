// The application's end of the link: the mirror's rules, tickets and their waits.
#include "link/link.hpp"

#include <gtest/gtest.h>

namespace {

using namespace amplink;
using namespace std::chrono_literals;

// Only the path and serial are filled in; every other field keeps its default. The tests can
// therefore tell units apart by those two alone.
DeviceSnapshot unit(std::string path, std::string serial) {
  DeviceSnapshot s;
  s.descriptor.path = std::move(path);
  s.descriptor.serial = std::move(serial);
  return s;
}

// Takes the snapshot by value, so a test can alter its own copy and send it again without touching
// the one already in the event.
LinkEvent connected(DeviceSnapshot s) { return {LinkEvent::Connected{std::make_shared<const DeviceSnapshot>(std::move(s))}}; }

TEST(LinkState, KeepsUnitsSortedOnePerPathAndFollowsTheirEvents) {
  LinkState state;
  state.apply(connected(unit("p2", "B")));
  state.apply(connected(unit("p1", "B")));
  state.apply(connected(unit("p3", "A")));
  ASSERT_EQ(state.devices.size(), 3u);
  // The serial sorts first and the path breaks ties: p3 has serial A, then p1 comes before p2
  // because both have serial B. The units were added in the order p2, p1, p3.
  EXPECT_EQ(state.devices[0].descriptor.path, "p3");
  EXPECT_EQ(state.devices[1].descriptor.path, "p1");
  EXPECT_EQ(state.devices[2].descriptor.path, "p2");

  // A second Connected for a path replaces its snapshot.
  auto again = unit("p1", "B");
  again.project_name = "again";
  state.apply(connected(again));
  ASSERT_EQ(state.devices.size(), 3u);
  EXPECT_EQ(state.device("p1")->project_name, "again");

  // A Finished of another ticket leaves the pending operation but still updates the unit.
  state.pending = PendingOp{"p1", {}, 5, std::nullopt, OpKind::Volume};
  ampwire::status::StatusReport status;
  status.master_volume_db = -12;
  // Ticket 4 is not the pending ticket 5, so the operation must stay pending although path p1
  // matches. The status report it carries is still applied to p1.
  state.apply({LinkEvent::Finished{"p1", OpOutput(std::make_shared<const ampwire::status::StatusReport>(status)), 4,
                                   OpKind::ReadStatus}});
  ASSERT_TRUE(state.pending);
  EXPECT_EQ(state.device("p1")->status.master_volume_db, -12);
  // A status for a path that is not open changes nothing.
  state.apply({LinkEvent::Status{"nowhere", std::make_shared<const ampwire::status::StatusReport>(status)}});
  EXPECT_EQ(state.devices.size(), 3u);

  // Losing the pending operation's unit clears it and keeps the error.
  state.apply({LinkEvent::Disconnected{state.device("p1")->descriptor,
                                       DisconnectReason{DisconnectReason::Lost{LinkError::device_gone()}}}});
  EXPECT_FALSE(state.pending);
  EXPECT_EQ(state.devices.size(), 2u);
  ASSERT_TRUE(state.last_error);
  EXPECT_EQ(state.last_error->detail, "the device is no longer attached");
  // A requested release keeps the last error as it was.
  state.last_error.reset();
  // The error was reset just before, so one found afterwards could only have come from this event.
  state.apply({LinkEvent::Disconnected{state.device("p2")->descriptor, DisconnectReason{DisconnectReason::Requested{}}}});
  EXPECT_FALSE(state.last_error);
}

TEST(Ticket, ATimeOutNamesTheTicketAndAClosedReplyMeansTheWorkerStopped) {
  {
    // The sender stays in scope for the whole block, so only the time limit can end the wait.
    auto [reply, result] = base::channel<OpResult>();
    Ticket ticket(std::move(result), 7);
    const auto got = ticket.wait(30ms);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::Timeout);
    EXPECT_EQ(got.error().detail, "operation 7: no result within 30ms");
  }
  {
    auto [reply, result] = base::channel<OpResult>();
    Ticket ticket(std::move(result), 8);
    { auto gone = std::move(reply); }
    // The sender is already destroyed here. Kind Other instead of Timeout shows that the closed
    // channel ended the wait, not the one-second limit.
    const auto got = ticket.wait(1s);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, ErrorKind::Other);
    EXPECT_EQ(got.error().detail, "the ZEV3 worker stopped");
  }
}

TEST(Ticket, APollNeverWaitsAndTellsNothingYetFromAResultAndFromAStoppedWorker) {
  auto [reply, result] = base::channel<OpResult>();
  Ticket ticket(std::move(result), 9);
  EXPECT_FALSE(ticket.poll());
  // Running out of time gives an empty optional here, where wait would return a Timeout error.
  EXPECT_FALSE(ticket.poll(5ms));
  reply.send(OpOutput{OpOutput::Done{}});
  const auto got = ticket.poll();
  ASSERT_TRUE(got);
  EXPECT_TRUE(*got);
  { auto gone = std::move(reply); }
  // The earlier poll already took the one result sent, so only the closed channel is left to
  // report.
  const auto closed = ticket.poll();
  ASSERT_TRUE(closed);
  ASSERT_FALSE(*closed);
  EXPECT_EQ(closed->error().detail, "the ZEV3 worker stopped");
}

TEST(Op, KindFollowsTheAlternative) {
  EXPECT_EQ(Op(Op::Refresh{}).kind(), OpKind::Refresh);
  EXPECT_EQ(Op(Op::WriteInputEq{}).kind(), OpKind::WriteInputEq);
  EXPECT_EQ(Op(Op::Logo{}).kind(), OpKind::Logo);
}

}  // namespace
