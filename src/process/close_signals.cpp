#include "process/close_signals.hpp"

#include <csignal>

#include <atomic>

namespace close_signals {
namespace {

// A signal handler reaches nothing but these: the signal waiting to be taken, and whether a
// close was asked already.
std::atomic<int> g_waiting{0};
std::atomic<bool> g_asked{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int CAUGHT[] = {SIGTERM, SIGINT, SIGHUP};

void on_signal(int number) {
  if (g_asked.exchange(true)) {
    // The user insists: the default action ends the process now; the journal puts the amplifiers
    // back at the next start.
    std::signal(number, SIG_DFL);
    std::raise(number);
    return;
  }
  g_waiting.store(number);
}

}  // namespace

void install() {
  for (const int number : CAUGHT) {
    struct sigaction action {};
    action.sa_handler = &on_signal;
    sigemptyset(&action.sa_mask);
    // A wait of the window's event loop interrupted by the signal is taken up again.
    action.sa_flags = SA_RESTART;
    ::sigaction(number, &action, nullptr);
  }
}

std::optional<std::string_view> take() {
  switch (g_waiting.exchange(0)) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return std::nullopt;
  }
}

}  // namespace close_signals
