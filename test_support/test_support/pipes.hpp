// Pipes planted where the program expects a file: a call that would wait on one for ever is
// released, so that the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace test_support {

// Runs `call` on its own thread and tells whether it returned within two seconds without a
// reader or writer on `pipe`. One still waiting then is released by opening the pipe's other
// ends, and counts as having waited.
template <class Call>
bool ends_without_waiting_on(const std::filesystem::path& pipe, Call&& call) {
  std::atomic<bool> done{false};
  std::thread runner([&] {
    call();
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool ended = done;
  if (!ended) {
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    runner.join();
    if (reader >= 0) ::close(reader);
    if (writer >= 0) ::close(writer);
  } else {
    runner.join();
  }
  return ended;
}

}  // namespace test_support
