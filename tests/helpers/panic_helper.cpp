// Panics in the way its first argument says, with the log in the folder of its second argument
// (or no log file when it is "-"). The stop text handed to the display hook goes to the standard
// output after "tell: ", and "still running" is printed when the process outlives the panic.
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/thread.hpp"
#include "process/crash.hpp"
#include "process/logging.hpp"

namespace {

void tell(std::string_view text) {
  std::printf("tell: %.*s\n", static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  base::name_this_thread("main");
  const std::string mode = argv[1], folder = argv[2];
  logging::install(logging::Filter{},
                   logging::open_log(folder == "-" ? std::nullopt
                                                   : std::optional<std::filesystem::path>(folder)));
  crash::install(&tell);

  if (mode == "thread-exception") {
    auto t = base::spawn("ampwire", [] { throw std::runtime_error("reply of the wrong kind"); });
  } else if (mode == "thread-check") {
    auto t = base::spawn("ampwire", [] { crash::check(1 + 1 == 3, "an impossible state"); });
  } else if (mode == "raw-thread") {
    std::thread([] { throw std::logic_error("nobody catches this"); }).join();
  } else if (mode == "main-exception") {
    throw std::runtime_error("window state lost");
  } else if (mode == "main-check") {
    crash::panic("an impossible state");
  } else if (mode == "main-signal") {
    std::raise(SIGSEGV);
  } else if (mode == "window") {
    crash::fatal("the window could not open: no display", &tell);
  } else {
    return 2;
  }
  std::puts("still running");
  return 0;
}
