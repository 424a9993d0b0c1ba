// Spreads the automatic equaliser's independent evaluations over named worker threads in a way
// that cannot change their results: the items are cut into consecutive chunks, one thread per
// chunk, and the results come back in item order whatever the number of threads. The search's
// growth calls it for every pass.
#pragma once

#include <algorithm>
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

// `function` applied to each item, in item order, on up to `workers` threads ("autoeq worker")
// or on the calling thread when fewer than two would run. Throws ThreadFailure, once every
// worker has been joined, when the function failed on any of them.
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
  const std::size_t chunk = (items.size() + threads - 1) / threads;
  struct Outcome {
    std::vector<R> results;
    std::exception_ptr failure;
  };
  std::vector<Outcome> outcomes((items.size() + chunk - 1) / chunk);
  bool all_started = true;
  {
    std::vector<std::jthread> running;
    try {
      for (std::size_t c = 0; c < outcomes.size(); ++c) {
        const std::size_t from = c * chunk, to = std::min(from + chunk, items.size());
        running.push_back(base::spawn("autoeq worker", [&, c, from, to] {
          try {
            for (std::size_t i = from; i < to; ++i)
              outcomes[c].results.push_back(function(std::move(items[i])));
          } catch (...) {
            outcomes[c].failure = std::current_exception();
          }
        }));
      }
    } catch (...) {
      all_started = false;  // a thread that cannot be made fails the design like a failed one
    }
    for (std::jthread& t : running) t.join();
  }
  if (!all_started) throw ThreadFailure();
  for (Outcome& o : outcomes) {
    if (o.failure) throw ThreadFailure();
    for (R& r : o.results) results.push_back(std::move(r));
  }
  return results;
}

}  // namespace autoeq
