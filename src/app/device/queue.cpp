/*
 * Keeps each job in one of three places: `waiting_`, `left_` for reads set aside while a close
 * goes, or `running_` for the one in flight with its ticket. `push` files a job through `append`,
 * `send_next` moves the front one to `running_`, and `finish` must take it out before another can
 * start.
 */
#include "app/device/queue.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace app::device {
namespace {

// Indexed by the numeric value of `Job::Kind`, so the order must match the enum: `Upgrade` is 22,
// the last of the 23.
constexpr std::array<std::string_view, 23> JOB_NAMES = {
    "ReadSub", "ReadEq",   "Unlock",     "Sub",    "Eq",       "EqOn",       "ReadOther", "SubOther",
    "EqOther", "EqOnOther", "Preset",    "Volume", "Level",    "GlobalMute", "Input",     "Settings",
    "StartupVolume", "Mutes", "ProjectName", "ReadNames", "Restore", "Identify", "Upgrade"};

// A job that only carries the newest value replaces the one of its kind it finds.
void append(std::deque<Pending>& jobs, Pending p) {
  if (!Job::queues_in_full(p.job.kind)) {
    const auto preset = p.op.preset();
    // The newcomer goes to the back, not into the old job's slot: with Volume then Mutes waiting
    // for a unit, a new Volume leaves Mutes, then Volume.
    std::erase_if(jobs, [&](const Pending& q) {
      return q.key == p.key && q.job.same_kind(p.job) && q.op.preset() == preset;
    });
  }
  jobs.push_back(std::move(p));
}

}  // namespace

std::string Job::name() const {
  const auto n = JOB_NAMES[static_cast<std::size_t>(kind)];
  if (kind == Kind::Restore) return fmt::format("{}({})", n, restore);
  return std::string(n);
}

void JobQueue::push(Pending p) {
  const bool left = leaving_reads_ && Job::only_reads(p.job.kind);
  append(left ? left_ : waiting_, std::move(p));
}

void JobQueue::leave_reads() {
  leaving_reads_ = true;
  std::deque<Pending> sent;
  for (auto& p : waiting_) {
    if (Job::only_reads(p.job.kind)) {
      append(left_, std::move(p));
    } else {
      sent.push_back(std::move(p));
    }
  }
  waiting_ = std::move(sent);
}

void JobQueue::keep_reads() {
  // Cleared first, or `push` would send each read straight back to `left_`.
  leaving_reads_ = false;
  auto left = std::exchange(left_, {});
  for (auto& p : left) push(std::move(p));
}

bool JobQueue::has(const Job& job) const {
  return std::any_of(waiting_.begin(), waiting_.end(), [&](const Pending& p) { return p.job.same_kind(job); });
}

bool JobQueue::any(bool reads) const {
  const auto picked = [reads](const Pending& p) { return Job::only_reads(p.job.kind) == reads; };
  return (running_ && picked(running_->second)) || std::any_of(waiting_.begin(), waiting_.end(), picked);
}

bool JobQueue::any_job(const std::function<bool(const Pending&)>& picked) const {
  return (running_ && picked(running_->second)) || std::any_of(waiting_.begin(), waiting_.end(), picked) ||
         std::any_of(left_.begin(), left_.end(), picked);
}

bool JobQueue::has_on(std::string_view key, const Job& job) const {
  return std::any_of(waiting_.begin(), waiting_.end(),
                     [&](const Pending& p) { return p.key == key && p.job.same_kind(job); });
}

// Erasing from the queue can invalidate the pointer, and `push` may erase, so the job has to be
// amended at once.
Pending* JobQueue::waiting_on(std::string_view key, const Job& job) {
  const auto it = std::find_if(waiting_.begin(), waiting_.end(),
                               [&](const Pending& p) { return p.key == key && p.job.same_kind(job); });
  return it == waiting_.end() ? nullptr : &*it;
}

void JobQueue::drop_if(const std::function<bool(const Pending&)>& drop) {
  std::erase_if(waiting_, drop);
  std::erase_if(left_, drop);
}

void JobQueue::send_next(const std::function<std::expected<std::uint64_t, amplink::LinkError>(const Pending&)>& start,
                         const std::function<void(const Pending&, const amplink::LinkError&)>& refused) {
  if (running_) return;
  while (!waiting_.empty()) {
    // Taken out before `start` runs, so during that call the job counts neither as waiting nor as
    // in flight.
    auto job = std::move(waiting_.front());
    waiting_.pop_front();
    auto ticket = start(job);
    if (ticket) {
      running_.emplace(*ticket, std::move(job));
      return;
    }
    // Put back at the front, the job keeps its turn; returning leaves the retry to a later call.
    if (ticket.error().kind == amplink::ErrorKind::Busy) {
      waiting_.push_front(std::move(job));
      return;
    }
    refused(job, ticket.error());
  }
}

std::optional<Pending> JobQueue::finish(std::uint64_t ticket) {
  // A ticket other than the running one leaves the job in flight untouched.
  if (!running_ || running_->first != ticket) return std::nullopt;
  auto job = std::move(running_->second);
  running_.reset();
  return job;
}

}  // namespace app::device
