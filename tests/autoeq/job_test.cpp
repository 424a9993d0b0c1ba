/*
 * Runs equaliser searches on a background thread and checks what arrives on the job's channel in
 * each way a job can end. A JobResult has three outcomes: an error message, an absent value after
 * a cancel, or a list of proposals. At most one such value is sent, after which the channel
 * closes; a thread that fails closes it without sending anything.
 */
#include "autoeq/job.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/thread.hpp"
#include "rooms.hpp"

namespace {

using namespace autoeq;
using namespace std::chrono_literals;
using response::C64;

// The single curve and the group's response are sampled on the design grid, so both have
// GRID_POINTS entries.
Request room_request(std::vector<WeightedCurve> curves = {}) {
  if (curves.empty()) curves = {{1.0, rooms::db(rooms::room(design_grid(), {{50, 4, 6}, {120, 3, -4}}))}};
  return Request{std::move(curves), {Group{std::nullopt, default_roles(), std::vector<C64>(GRID_POINTS, C64{1, 0}), {}}}};
}

// A short search: the job's plumbing is under test, not the design.
Settings quick() {
  Settings s;
  s.two_stage = false;
  s.max_evaluations = 3;
  return s;
}

JobResult wait_for(Job& job) {
  auto got = job.receiver.recv_for(60s);
  // A timeout and a closed channel both land here. The absent value returned keeps the caller's
  // own assertions well defined after the failure is recorded.
  if (!std::holds_alternative<JobResult>(got)) {
    ADD_FAILURE() << "no value";
    return std::nullopt;
  }
  return std::get<JobResult>(std::move(got));
}

TEST(AutoeqJob, NoRequestsGiveAnEmptyListAndNothingAfterIt) {
  Job job = Job::start(Settings{}, {});
  const JobResult r = wait_for(job);
  ASSERT_TRUE(r && *r);
  EXPECT_TRUE((*r)->empty());
  // The value is the only one: the channel is closed once the thread has ended.
  EXPECT_EQ(std::get<base::RecvError>(job.receiver.recv_for(10s)), base::RecvError::Closed);
}

TEST(AutoeqJob, GivesOneProposalPerRequestInOrder) {
  // The two rooms differ clearly in their error without correction, which is how the checks below
  // can tell that the proposals kept the order of the requests.
  std::vector<Request> requests = {room_request(), room_request({{1.0, std::vector<double>(GRID_POINTS, 3.0)}})};
  Job job = Job::start(quick(), std::move(requests));
  const JobResult r = wait_for(job);
  ASSERT_TRUE(r && *r);
  ASSERT_EQ((*r)->size(), 2u);
  EXPECT_GT((**r)[0].rms_without_db, 1.0);
  EXPECT_EQ((**r)[1].rms_without_db, 0.0);  // a flat system, 3 dB up, meets its target
}

TEST(AutoeqJob, AnUnusableRequestEndsTheJobWithItsMessageAlone) {
  // The negative weight makes the middle request unusable. The sound ones around it yield no
  // partial list: the error replaces the whole result.
  std::vector<Request> requests = {room_request(), room_request({{-1.0, std::vector<double>(GRID_POINTS, 0.0)}}),
                                   room_request()};
  Job job = Job::start(quick(), std::move(requests));
  const JobResult r = wait_for(job);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), unusable_measurement());
}

TEST(AutoeqJob, ADroppedJobStopsItsSearchAndDeliversNoProposal) {
  Job job = Job::start(Settings{}, {room_request()});
  std::this_thread::sleep_for(20ms);  // into the search
  // The receiver is taken out first, so the channel can still be read after the job is gone.
  auto receiver = std::move(job.receiver);
  const auto started = std::chrono::steady_clock::now();
  { Job dropped = std::move(job); }  // cancels, and its thread ends
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // What the thread sent on its way out is the absent value, then nothing more.
  auto got = receiver.try_recv();
  ASSERT_TRUE(std::holds_alternative<JobResult>(got));
  const JobResult& r = std::get<JobResult>(got);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_EQ(std::get<base::RecvError>(receiver.try_recv()), base::RecvError::Closed);
}

TEST(AutoeqJob, PollingFindsNothingUntilTheNamedThreadAnswers) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::string name;
  // The thread writes name by reference, so the string is declared before the job and outlives it.
  // It is read only after the answer has arrived, which orders the write before the read.
  Job job = Job::run([&, released](const CancelFlag&) -> JobResult {
    name = base::current_thread_name();
    released.wait();
    return std::vector<SharedProposal>{};
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::get<base::RecvError>(job.receiver.try_recv()), base::RecvError::Empty);
  release.set_value();
  ASSERT_TRUE(wait_for(job));
  EXPECT_EQ(name, "autoeq");
}

TEST(AutoeqJob, AFailureInsideTheThreadClosesTheChannelWithoutAValue) {
  // The quiet handler is in place only for this test. The check below is an EXPECT rather than an
  // ASSERT, so a failure cannot return early and skip putting the previous handler back.
  const auto previous = base::set_escape_handler([](std::string_view, std::string_view) {});
  Job job = Job::run([](const CancelFlag&) -> JobResult { throw std::runtime_error("an equaliser thread"); });
  EXPECT_EQ(std::get<base::RecvError>(job.receiver.recv_for(60s)), base::RecvError::Closed);
  base::set_escape_handler(previous);
}

}  // namespace
