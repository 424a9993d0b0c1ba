#include "process/close_signals.hpp"

#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <atomic>

namespace close_signals {
namespace {

// A signal handler reaches nothing but these: the signal waiting to be taken, whether a close was
// asked already, and the signal that asks to end at once.
std::atomic<int> g_waiting{0};
std::atomic<bool> g_asked{false};
std::atomic<int> g_ending{0};
std::atomic<int> g_ended{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int CAUGHT[] = {SIGTERM, SIGINT, SIGHUP};
// How long the UI thread has to log the second signal before the alarm's default action ends the
// process: its passes come every 100 ms while a close runs.
constexpr unsigned ENDING_WAIT_S = 2;

void set_handler(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A wait of the window's event loop interrupted by the signal is taken up again.
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

void on_signal(int number) {
  if (g_asked.exchange(true)) {
    // The user insists: the application logs what is left and ends. Whatever comes next ends the
    // process at once; the journal puts the amplifiers back at the next start.
    for (const int caught : CAUGHT) set_handler(caught, SIG_DFL);
    g_ending.store(number);
    ::alarm(ENDING_WAIT_S);
    return;
  }
  g_waiting.store(number);
}

std::optional<std::string_view> name_of(int number) {
  switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return std::nullopt;
  }
}

}  // namespace

void install() {
  for (const int number : CAUGHT) set_handler(number, &on_signal);
}

std::optional<std::string_view> take() { return name_of(g_waiting.exchange(0)); }

std::optional<std::string_view> take_ending() {
  const int number = g_ending.exchange(0);
  if (number) g_ended.store(number);
  return name_of(number);
}

void end_now() {
  const int number = g_ended.load();
  if (number) {
    set_handler(number, SIG_DFL);
    std::raise(number);
  }
  std::_Exit(EXIT_FAILURE);
}

}  // namespace close_signals
