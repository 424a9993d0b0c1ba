// Opening a web address in the user's browser, as the desktop's opener does it ("xdg-open" on
// Linux). The window shell calls it for the documentation key and the menu; the address is
// handed over as one argument, never through a shell.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform::browser {

// Starts the opener for an address and returns at once. An opener that cannot start fails
// there; one that starts but finds no browser ends with a failure status, which `failed` hands
// back once, on a later call. What the opener prints is not kept: the caller says what failed.
class Opener {
 public:
  explicit Opener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;
  ~Opener();

  // The error is the system's text when the opener cannot start.
  std::expected<void, std::string> open(std::string_view url);
  // The addresses whose opener has ended in failure since the last call, each once.
  std::vector<std::string> failed();
  // The opener programs still running.
  std::size_t running();

 private:
  struct Child {
    pid_t pid;
    std::string url;
  };
  void reap();

  std::string program_;
  std::vector<Child> children_;
  std::vector<std::string> failed_;
};

}  // namespace platform::browser
