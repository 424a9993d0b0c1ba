// Named threads. Every thread of the program has a name (the crash handler and the log show it)
// and is a std::jthread that its owner joins. An exception that escapes a thread's body is
// logged with the thread's name and ends that thread cleanly instead of the process.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace base {

// The name given to the calling thread by `spawn` or `name_this_thread`; "unnamed" otherwise.
std::string_view current_thread_name();
// The same name (cut to 63 bytes) from a fixed per-thread buffer, so that a signal handler may
// read it: no allocation, no lock.
const char* current_thread_name_signal_safe() noexcept;

// Names the calling thread (the main thread names itself "main").
void name_this_thread(std::string_view name);

// Called on the failing thread, inside the catch block (so the exception is still current), with
// the thread's name and the exception's text when a thread's body throws. The thread then ends;
// the process goes on. The default writes one line on the standard error stream; the crash
// handler installs its own, which chains to the one it replaced.
using EscapeHandler = void (*)(std::string_view thread, std::string_view what);
// Installs `handler` (the default when null) and gives back the one it replaces.
EscapeHandler set_escape_handler(EscapeHandler handler);

namespace detail {
void run_named(std::string name, std::function<void()> body);
void run_named_stoppable(std::string name, std::function<void(std::stop_token)> body,
                         std::stop_token stop);
}  // namespace detail

// Starts `body` on a new thread named `name`. A body that takes a std::stop_token gets the
// jthread's token, so the owner's request_stop() reaches it.
template <class F>
std::jthread spawn(std::string name, F&& body) {
  if constexpr (std::is_invocable_v<F, std::stop_token>) {
    return std::jthread(
        [name = std::move(name), body = std::forward<F>(body)](std::stop_token stop) mutable {
          detail::run_named_stoppable(std::move(name), std::move(body), stop);
        });
  } else {
    return std::jthread([name = std::move(name), body = std::forward<F>(body)]() mutable {
      detail::run_named(std::move(name), std::move(body));
    });
  }
}

}  // namespace base
