/*
 * Runs the opener as a child process and learns how it ended without ever waiting for it. Each
 * public call reaps first, so ended children leave children_ and the addresses of failed ones
 * gather in failed_ until failed() empties it.
 */
#include "platform/browser.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform::browser {

Opener::~Opener() { reap(); }

void Opener::reap() {
  std::erase_if(children_, [&](const Child& child) {
    int status = 0;
    // WNOHANG makes waitpid return 0 for a child still running, so its entry stays for a later
    // pass.
    const pid_t done = ::waitpid(child.pid, &status, WNOHANG);
    // Death by a signal counts as failure too, since WIFEXITED is then false.
    if (done == child.pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) failed_.push_back(child.url);
    return done == child.pid || (done < 0 && errno == ECHILD);
  });
}

std::size_t Opener::running() {
  reap();
  return children_.size();
}

std::vector<std::string> Opener::failed() {
  reap();
  return std::exchange(failed_, {});
}

std::expected<void, std::string> Opener::open(std::string_view url) {
  reap();
  std::string program = program_;
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  // The opener's own complaints would reach the terminal beside the program's log line.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, program.c_str(), &quiet, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&quiet);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (failed != 0) return std::unexpected(std::string(std::strerror(failed)));
  children_.push_back({pid, std::move(address)});
  return {};
}

}  // namespace platform::browser
