// The automatic-equaliser job: the shared design of one or more requests run on the thread
// "autoeq", so that the window keeps drawing while the search works. The measurement workflow
// starts one after a measurement, polls its receiver in each pass and drops it once a value has
// come or the channel has closed.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "autoeq/autoeq.hpp"
#include "autoeq/design.hpp"
#include "base/channel.hpp"
#include "text/i18n.hpp"

namespace autoeq {

// One set of outputs to be designed together: the inputs of `design_shared`.
struct Request {
  std::vector<WeightedCurve> curves;
  std::vector<Group> groups;
};

// The one value a job sends: every proposal in request order, the first design's message, or
// nothing when a design was cancelled. Never a partial list.
using JobResult = std::expected<std::optional<std::vector<SharedProposal>>, i18n::Message>;

class Job {
 public:
  // Starts the designs at once on a new thread. A thread that cannot be made leaves the channel
  // closed, like one that fails: the caller treats a closed channel as no value.
  static Job start(Settings settings, std::vector<Request> requests);
  // Runs `work` on the thread "autoeq" and sends what it returns; a `work` that fails sends
  // nothing and closes the channel.
  using Work = std::function<JobResult(const CancelFlag&)>;
  static Job run(Work work);

  Job(Job&&) noexcept = default;
  Job& operator=(Job&& other) noexcept;
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  // Cancels the designs, which end at the search's next look at the flag, and joins the thread.
  ~Job();

  base::Receiver<JobResult> receiver;
  CancelFlag cancel;

 private:
  Job(base::Receiver<JobResult> r, CancelFlag c) : receiver(std::move(r)), cancel(std::move(c)) {}
  void stop();

  std::jthread thread_;
};

// The designs of a job, in order, on the calling thread: the job's body.
JobResult design_all(const Settings& settings, const std::vector<Request>& requests, const CancelFlag& cancel);

}  // namespace autoeq
