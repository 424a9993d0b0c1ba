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
// The second signal, kept for the end: the UI thread's or the alarm's.
std::atomic<int> g_second{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int CAUGHT[] = {SIGTERM, SIGINT, SIGHUP};
// How long the UI thread has to log the second signal before the alarm ends the process: its
// passes come every 100 ms while a close runs (not while the exit closes the amplifiers' link).
constexpr unsigned ENDING_WAIT_S = 2;

void set_handler(int number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // A wait of the window's event loop interrupted by the signal is taken up again.
  action.sa_flags = SA_RESTART;
  ::sigaction(number, &action, nullptr);
}

// Ends the process by the second signal's default action.
void end_by_second() {
  const int number = g_second.load();
  set_handler(number, SIG_DFL);
  ::raise(number);
}

void on_alarm(int) { end_by_second(); }

void on_signal(int number) {
  if (g_asked.exchange(true)) {
    // The user insists: the application logs what is left and ends. Whatever comes next ends the
    // process at once; the journal puts the amplifiers back at the next start.
    for (const int caught : CAUGHT) set_handler(caught, SIG_DFL);
    g_second.store(number);
    g_ending.store(number);
    set_handler(SIGALRM, &on_alarm);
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

std::optional<std::string_view> take_ending() { return name_of(g_ending.exchange(0)); }

void end_now() {
  if (g_second.load()) end_by_second();
  std::_Exit(EXIT_FAILURE);
}

}  // namespace close_signals
