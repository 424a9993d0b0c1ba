// Opening a web address in the user's browser, as the desktop's opener does it ("xdg-open" on
// Linux). The window shell calls it for the documentation key; the address is handed over as one
// argument, never through a shell.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace platform::browser {

// Starts the opener for `url` and returns at once; the error is the system's text when it cannot
// start. Openers that have ended are reaped on later calls.
class Opener {
 public:
  Opener() = default;
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;
  ~Opener();

  std::expected<void, std::string> open(std::string_view url);
  // The opener programs still running.
  std::size_t running();

 private:
  void reap();
  std::vector<pid_t> children_;
};

}  // namespace platform::browser
