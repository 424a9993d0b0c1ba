#include "autoeq/job.hpp"

#include <atomic>
#include <memory>
#include <system_error>
#include <utility>

#include "base/thread.hpp"

namespace autoeq {

JobResult design_all(const Settings& settings, const std::vector<Request>& requests, const CancelFlag& cancel) {
  std::vector<SharedProposal> proposals;
  proposals.reserve(requests.size());
  for (const Request& r : requests) {
    auto designed = design_shared(settings, r.groups, r.curves, cancel);
    if (!designed) return std::unexpected(std::move(designed.error()));
    if (!*designed) return std::nullopt;
    proposals.push_back(std::move(**designed));
  }
  return proposals;
}

Job Job::start(Settings settings, std::vector<Request> requests) {
  return run([settings = std::move(settings), requests = std::move(requests)](const CancelFlag& cancel) {
    return design_all(settings, requests, cancel);
  });
}

Job Job::run(Work work) {
  auto [sending, receiver] = base::channel<JobResult>();
  Job job(std::move(receiver), std::make_shared<std::atomic<bool>>(false));
  try {
    // An exception that escapes `work` ends the thread through base::spawn's guard, which logs
    // it; the sender goes with the body, so the channel closes without a value.
    job.thread_ = base::spawn("autoeq", [work = std::move(work), cancel = job.cancel, sender = std::move(sending)] {
      // Nobody reads a dropped job's value; sending it into the closed channel drops it.
      sender.send(work(cancel));
    });
  } catch (const std::system_error&) {
    // The body, and the sender with it, is gone: the caller's next poll finds the channel closed.
  }
  return job;
}

Job& Job::operator=(Job&& other) noexcept {
  if (this != &other) {
    stop();
    receiver = std::move(other.receiver);
    cancel = std::move(other.cancel);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

Job::~Job() { stop(); }

void Job::stop() {
  if (cancel) cancel->store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

}  // namespace autoeq
