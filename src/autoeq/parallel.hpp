// Spreads the automatic equaliser's independent evaluations over named worker threads in a way
// that cannot change their results: each thread, the calling one included, takes the next item
// not yet taken, and the results come back in item order whatever the number of threads. Items
// of very different cost (polishes that stop early or late) thus keep every thread busy. The
// search's growth calls it for every pass; a fit hands its gradients to a team kept for its run.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <cstddef>
#include <exception>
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

// `function` applied to each item, in item order, on the calling thread and up to `workers` − 1
// more ("autoeq worker"), or on the calling thread alone when fewer than two would run. Throws
// ThreadFailure, once every worker has been joined, when the function failed on any thread.
template <class T, class F>
auto parallel(std::vector<T> items, F&& function, std::size_t workers)
    -> std::vector<std::invoke_result_t<F&, T&&>> {
  using R = std::invoke_result_t<F&, T&&>;
  std::vector<R> results;
  results.reserve(items.size());
  const std::size_t threads = std::min(workers, items.size());
  if (threads < 2) {
    for (T& item : items) results.push_back(function(std::move(item)));
    return results;
  }
  std::vector<std::optional<R>> slots(items.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    try {
      for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < items.size() && !failed.load();
           i = next.fetch_add(1, std::memory_order_relaxed))
        slots[i].emplace(function(std::move(items[i])));
    } catch (...) {
      failed.store(true);
    }
  };
  {
    std::vector<std::jthread> running;
    try {
      running.reserve(threads - 1);
      for (std::size_t t = 1; t < threads; ++t) running.push_back(base::spawn("autoeq worker", work));
    } catch (...) {
      failed.store(true);  // a thread that cannot be made fails the design like a failed one
    }
    work();
    for (std::jthread& t : running) t.join();
  }
  if (failed.load()) throw ThreadFailure();
  for (std::optional<R>& r : slots) results.push_back(std::move(*r));
  return results;
}

// Threads kept for many short rounds of work (the gradients of one fit): each round's items go,
// one at a time, to whichever thread asks first, the calling one included, and the round ends
// when every item is done. A helper that wakes late finds nothing left and is not waited for, so
// a busy machine slows a round no more than running it alone would.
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
    wake_.notify_all();
    for (std::jthread& t : helpers_) t.join();
  }

  // `function` of 0 … count − 1, in index order. Throws ThreadFailure when it failed on any item.
  template <class F>
  auto map(std::size_t count, F&& function) -> std::vector<std::invoke_result_t<F&, std::size_t>> {
    using R = std::invoke_result_t<F&, std::size_t>;
    std::vector<std::optional<R>> slots(count);
    std::vector<R> results;
    results.reserve(count);
    if (helpers_.empty()) {
      for (std::size_t i = 0; i < count; ++i) results.push_back(function(i));
      return results;
    }
    const std::function<void(std::size_t)> one = [&](std::size_t i) { slots[i].emplace(function(i)); };
    {
      std::lock_guard lock(mutex_);
      job_ = &one;
      count_ = count;
      next_ = 0;
      done_ = 0;
      failed_ = false;
      ++round_;
    }
    wake_.notify_all();
    work();
    std::unique_lock lock(mutex_);
    finished_.wait(lock, [&] { return done_ == count_; });
    job_ = nullptr;
    count_ = next_ = done_ = 0;
    if (failed_) throw ThreadFailure();
    lock.unlock();
    for (std::optional<R>& r : slots) results.push_back(std::move(*r));
    return results;
  }

 private:
  // Takes and runs items of the current round until none is left.
  void work() {
    std::unique_lock lock(mutex_);
    while (next_ < count_) {
      const std::size_t i = next_++;
      const auto* job = job_;
      lock.unlock();
      bool ok = true;
      try {
        (*job)(i);
      } catch (...) {
        ok = false;
      }
      lock.lock();
      if (!ok) failed_ = true;
      if (++done_ == count_) finished_.notify_all();
    }
  }

  void help() {
    std::uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
      }
      work();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  std::size_t done_ = 0;
  bool failed_ = false;
  bool stop_ = false;
  std::uint64_t round_ = 0;
  std::vector<std::jthread> helpers_;  // last: joined before the state above goes
};

}  // namespace autoeq
