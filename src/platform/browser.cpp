#include "platform/browser.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace platform::browser {

Opener::~Opener() { reap(); }

void Opener::reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

std::size_t Opener::running() {
  reap();
  return children_.size();
}

std::expected<void, std::string> Opener::open(std::string_view url) {
  reap();
  std::string program = "xdg-open";
  std::string address(url);
  char* argv[] = {program.data(), address.data(), nullptr};
  pid_t pid = 0;
  if (const int failed = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); failed != 0)
    return std::unexpected(std::string(std::strerror(failed)));
  children_.push_back(pid);
  return {};
}

}  // namespace platform::browser
