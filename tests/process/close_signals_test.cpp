#include "process/close_signals.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string_view>

namespace {

// Runs `child` in a process of its own, since the handlers stay for the rest of the process; the
// child's wait status.
int in_child(const std::function<void()>& child) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    child();
    ::_exit(6);  // still alive
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return status;
}

// The first signal is only noted, under its name, for the application to close as its window
// would; a second one is noted too, for the application to log what it leaves and end by the
// signal's default action.
TEST(CloseSignals, TheFirstIsTakenOnceByNameAndASecondEndsByItsDefaultAction) {
  const std::pair<int, std::string_view> cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [number, name] : cases) {
    const int status = in_child([number, name] {
      close_signals::install();
      if (close_signals::take() || close_signals::take_ending()) ::_exit(3);
      ::raise(number);
      if (close_signals::take() != name) ::_exit(4);
      if (close_signals::take() || close_signals::take_ending()) ::_exit(5);  // once
      ::raise(number);
      if (close_signals::take_ending() != name) ::_exit(7);
      if (close_signals::take_ending()) ::_exit(8);  // once
      close_signals::end_now();
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number)
        << name << ": " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

// After the second signal nothing holds the program any more: a third ends it at once, and
// without a UI thread to take the second, the second ends it all the same two seconds later.
TEST(CloseSignals, AThirdSignalOrAnUntakenSecondEndsTheProgramAnyway) {
  int status = in_child([] {
    close_signals::install();
    ::raise(SIGTERM);
    ::raise(SIGINT);
    ::raise(SIGINT);
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;

  status = in_child([] {
    close_signals::install();
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    for (int i = 0; i < 100; ++i) ::usleep(100'000);  // ten seconds at most, interrupted by the alarm
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

}  // namespace
