// Spreads the automatic equaliser's independent evaluations over named worker threads in a way
// that cannot change their results: each item runs alone, on whichever thread takes it, and the
// results come back in index order whatever the number of threads. Items of very different cost
// (polishes that stop early or late) thus keep every thread busy. The search keeps one team for
// its reference and its growth, whose passes hand their polishes to it; a fit hands its
// gradients to a team kept for its run.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/thread.hpp"

namespace autoeq {

// A worker of the equaliser that failed: a fatal stop of the design, which ends the thread that
// runs it (the job's thread), never the program.
struct ThreadFailure : std::runtime_error {
  ThreadFailure() : std::runtime_error("an equaliser thread") {}
};

// Threads kept for many rounds of work. A round's items go, one at a time, to whichever thread
// asks first: the thread that handed them in, the team's helpers, and any thread of the team
// that waits for a round of its own, so that an item may hand in a round of its own (the
// growth beside the reference search) and no thread idles while any item is left. A helper that
// wakes late finds nothing left and is not waited for, so a busy machine slows a round no more
// than running it alone would.
class Team {
 public:
  // Up to `workers` − 1 helpers ("autoeq worker"); none when fewer than two would work.
  explicit Team(std::size_t workers) {
    try {
      for (std::size_t t = 1; t < workers; ++t) helpers_.push_back(base::spawn("autoeq worker", [this] { help(); }));
    } catch (...) {
      // Fewer helpers: the calling thread does what they would have.
    }
  }
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;
  ~Team() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::jthread& t : helpers_) t.join();
  }

  // `function` of 0 … count − 1, in index order; callable from any thread, the team's own
  // included. Throws ThreadFailure when it failed on any item, on a helper or here.
  template <class F>
  auto map(std::size_t count, F&& function) -> std::vector<std::invoke_result_t<F&, std::size_t>> {
    using R = std::invoke_result_t<F&, std::size_t>;
    std::vector<R> results;
    results.reserve(count);
    if (helpers_.empty()) {
      for (std::size_t i = 0; i < count; ++i) results.push_back(function(i));
      return results;
    }
    std::vector<std::optional<R>> slots(count);
    const std::function<void(std::size_t)> one = [&](std::size_t i) { slots[i].emplace(function(i)); };
    Round round{&one, count};
    std::unique_lock lock(mutex_);
    if (count > 0) {
      open_.push_back(&round);
      changed_.notify_all();
    }
    // Its own items first, then whatever else is open, until every item of the round is done.
    while (round.done < round.count) {
      if (round.next < round.count) {
        run_one(lock, round);
      } else if (!open_.empty()) {
        run_one(lock, *open_.front());
      } else {
        changed_.wait(lock);
      }
    }
    if (round.failed) throw ThreadFailure();
    lock.unlock();
    for (std::optional<R>& r : slots) results.push_back(std::move(*r));
    return results;
  }

 private:
  struct Round {
    const std::function<void(std::size_t)>* job;
    std::size_t count;
    std::size_t next = 0;
    std::size_t done = 0;
    bool failed = false;
  };

  // Takes the round's next item and runs it unlocked; the round leaves the open ones with its
  // last item taken, and lives on (its caller waits) until that item is done.
  void run_one(std::unique_lock<std::mutex>& lock, Round& round) {
    const std::size_t i = round.next++;
    if (round.next == round.count) open_.erase(std::find(open_.begin(), open_.end(), &round));
    lock.unlock();
    bool ok = true;
    try {
      (*round.job)(i);
    } catch (...) {
      ok = false;
    }
    lock.lock();
    if (!ok) round.failed = true;
    if (++round.done == round.count) changed_.notify_all();
  }

  void help() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return stop_ || !open_.empty(); });
      if (stop_) return;
      run_one(lock, *open_.front());
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;  // a round opened or finished, or the team stops
  std::vector<Round*> open_;         // rounds with items not yet taken, oldest first
  bool stop_ = false;
  std::vector<std::jthread> helpers_;  // last: joined before the state above goes
};

}  // namespace autoeq
