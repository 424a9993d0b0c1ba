/*
 * Gives threads their names and runs their bodies behind a catch-all. A starter in `detail` first
 * names the calling thread, then runs the body inside `guarded`, which hands an escaping exception
 * to the current handler on that same thread. The names are per thread and need no lock; the
 * handler is one atomic pointer shared by all threads, so it can be swapped while they run.
 */
#include "base/thread.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <exception>

namespace base {
namespace {

thread_local std::string t_name;
// A trivially initialised copy for signal handlers.
thread_local char t_name_c[64] = {};

void print_escape(std::string_view thread, std::string_view what) {
  std::fprintf(stderr, "thread %.*s ended on an error: %.*s\n", static_cast<int>(thread.size()),
               thread.data(), static_cast<int>(what.size()), what.data());
}

std::atomic<EscapeHandler> g_escape{&print_escape};

template <class Body>
void guarded(const std::string& name, Body&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    g_escape.load()(name, e.what());
  } catch (...) {
    g_escape.load()(name, "unknown exception");
  }
}

}  // namespace

// The view points into this thread's own string: copy it before renaming the thread or passing the
// name to another one.
std::string_view current_thread_name() {
  return t_name.empty() ? std::string_view("unnamed") : std::string_view(t_name);
}

const char* current_thread_name_signal_safe() noexcept {
  return t_name_c[0] ? t_name_c : "unnamed";
}

void name_this_thread(std::string_view name) {
  t_name.assign(name);
  // Leaves one byte for the terminator: a 70-byte name is cut to 63.
  const auto n = std::min(name.size(), sizeof t_name_c - 1);
  std::memcpy(t_name_c, name.data(), n);
  t_name_c[n] = '\0';
  // The kernel keeps at most 15 bytes; the full name stays in t_name for our own messages.
  std::string short_name(name.substr(0, 15));
  // Linux refuses a longer name outright instead of cutting it, hence the cut beforehand.
  pthread_setname_np(pthread_self(), short_name.c_str());
}

EscapeHandler set_escape_handler(EscapeHandler handler) {
  // Null becomes the default here, so `guarded` can call the loaded pointer unchecked.
  return g_escape.exchange(handler ? handler : &print_escape);
}

namespace detail {

void run_named(std::string name, std::function<void()> body) {
  name_this_thread(name);
  guarded(name, body);
}

void run_named_stoppable(std::string name, std::function<void(std::stop_token)> body,
                         std::stop_token stop) {
  name_this_thread(name);
  guarded(name, [&] { body(stop); });
}

}  // namespace detail
}  // namespace base
