#include "process/crash.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include <boost/stacktrace.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "base/thread.hpp"
#include "process/crash_texts.hpp"
#include "process/edition.hpp"
#include "process/logging.hpp"

namespace crash {
namespace {

using namespace crash_texts;

constexpr std::string_view MAIN = "main";

std::atomic<Tell> g_tell{nullptr};
std::atomic<base::EscapeHandler> g_previous_escape{nullptr};
std::terminate_handler g_previous_terminate = nullptr;
// Set once the process is ending on a panic, so that the abort that follows is not reported as
// a second one.
std::atomic<bool> g_ending{false};
// This thread's panic has been reported already (by `panic`); the unwinding that ends the
// thread must not report it again.
thread_local bool t_reported = false;

// Thrown by `panic` on a thread other than main, to end it through its entry wrapper.
struct Unwind {};

struct SignalSlot {
  int number;
  const char* name;
  struct sigaction previous;
};
std::array<SignalSlot, 5> g_signals{{{SIGSEGV, "SIGSEGV", {}},
                                     {SIGBUS, "SIGBUS", {}},
                                     {SIGILL, "SIGILL", {}},
                                     {SIGFPE, "SIGFPE", {}},
                                     {SIGABRT, "SIGABRT", {}}}};
int g_log_fd = -1;
// Room for the handler when the main thread's stack is exhausted.
alignas(16) char g_alt_stack[64 * 1024];

std::string trace_here() {
  auto text = boost::stacktrace::to_string(boost::stacktrace::stacktrace());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string demangled(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = status == 0 && out ? out : name;
  std::free(out);
  return text;
}

// The description of the exception being handled, with its type.
std::string current_exception_text() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  const std::string type_name = type ? demangled(type->name()) : "unknown";
  try {
    throw;
  } catch (const std::exception& e) {
    return fmt::format("uncaught exception of type {}: {}", type_name, e.what());
  } catch (...) {
    return fmt::format("uncaught exception of type {}", type_name);
  }
}

void report(std::string_view thread, std::string_view description) {
  spdlog::error("panic in thread {}: {}\n{}", thread, base::escaped(description), trace_here());
  if (thread == MAIN) {
    g_ending = true;
    fatal(fmt::format("panic: {}", description), g_tell.load());
  }
}

void on_escape(std::string_view thread, std::string_view what) {
  if (t_reported) {
    t_reported = false;
    return;
  }
  report(thread, current_exception_text());
  if (auto previous = g_previous_escape.load()) previous(thread, what);
}

void on_terminate() {
  if (!t_reported) {
    report(base::current_thread_name(),
           std::current_exception() ? current_exception_text() : "std::terminate called");
  }
  g_ending = true;
  if (g_previous_terminate) g_previous_terminate();
  std::abort();
}

// Only async-signal-safe calls from here on: write, backtrace (loaded at install), sigaction,
// raise.
void put(int fd, const char* text) {
  if (fd < 0) return;
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const auto n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void put_both(const char* text) {
  put(STDERR_FILENO, text);
  put(g_log_fd, text);
}

void on_signal(int number, siginfo_t* info, void*) {
  SignalSlot* slot = nullptr;
  for (auto& s : g_signals)
    if (s.number == number) slot = &s;
  if (!g_ending.exchange(true) && slot) {
    const char* thread = base::current_thread_name_signal_safe();
    put_both("panic in thread ");
    put_both(thread);
    put_both(": fatal signal ");
    put_both(slot->name);
    put_both("\n");
    void* frames[64];
    const int n = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
    if (g_log_fd >= 0) ::backtrace_symbols_fd(frames, n, g_log_fd);
    if (std::strcmp(thread, "main") == 0) {
      put_both("the app stops: panic: fatal signal ");
      put_both(slot->name);
      put_both("\n");
    }
  }
  // Hand the signal on: a fault happens again on return, a sent signal is sent again.
  if (slot) ::sigaction(number, &slot->previous, nullptr);
  if (info == nullptr || info->si_code <= 0) ::raise(number);
}

}  // namespace

std::string stop_text(i18n::Lang lang, std::string_view reason,
                      const std::optional<std::filesystem::path>& log) {
  const auto i = static_cast<std::size_t>(lang);
  auto text = fmt::format(fmt::runtime(STOP[i]), EDITION.title, reason);
  if (log) text = fmt::format("{}\n\n{}", text, fmt::format(fmt::runtime(LOG[i]), log->string()));
  return text;
}

void fatal(std::string_view reason, Tell tell) {
  spdlog::error("the app stops: {}", base::escaped(reason));
  // The stop text follows the system, not the settings: they may be what failed.
  const auto text = stop_text(i18n::system(), reason, logging::log_path());
  if (tell) tell(text);
}

void panic(std::string_view message, std::source_location where) {
  const auto thread = base::current_thread_name();
  report(thread, fmt::format("{}:{}: {}", where.file_name(), where.line(), message));
  t_reported = true;
  if (thread == MAIN) std::abort();
  throw Unwind{};
}

void install(Tell tell) {
  g_tell = tell;
  g_previous_escape = base::set_escape_handler(&on_escape);
  g_previous_terminate = std::set_terminate(&on_terminate);

  g_log_fd = logging::log_descriptor();
  // The first backtrace loads the unwinder, which allocates; later ones in a signal handler
  // must not.
  void* warm[1];
  ::backtrace(warm, 1);
  stack_t alt{};
  alt.ss_sp = g_alt_stack;
  alt.ss_size = sizeof g_alt_stack;
  ::sigaltstack(&alt, nullptr);
  for (auto& s : g_signals) {
    struct sigaction action {};
    action.sa_sigaction = &on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(s.number, &action, &s.previous);
  }
}

}  // namespace crash
