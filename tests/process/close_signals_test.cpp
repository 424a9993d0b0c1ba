#include "process/close_signals.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string_view>

namespace {

// In a child of its own, since the handlers stay for the rest of the process: the first signal
// is only noted, under its name, for the application to close as its window would; a second one
// ends the process by the signal's default action.
TEST(CloseSignals, TheFirstIsTakenOnceByNameAndASecondEndsAtOnce) {
  const std::pair<int, std::string_view> cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
  for (const auto& [number, name] : cases) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close_signals::install();
      if (close_signals::take()) ::_exit(3);
      ::raise(number);
      if (close_signals::take() != name) ::_exit(4);
      if (close_signals::take()) ::_exit(5);  // once
      ::raise(number);
      ::_exit(6);  // still alive: the second signal was only noted
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number)
        << name << ": " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
}

}  // namespace
