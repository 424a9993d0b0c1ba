// Spreads the automatic equaliser's independent evaluations over named worker threads in a way
// that cannot change their results: each thread, the calling one included, takes the next item
// not yet taken, and the results come back in item order whatever the number of threads. Items
// of very different cost (polishes that stop early or late) thus keep every thread busy. The
// search's growth calls it for every pass, and a fit for the parts of its gradient.
#pragma once

#include <algorithm>
#include <atomic>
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

}  // namespace autoeq
