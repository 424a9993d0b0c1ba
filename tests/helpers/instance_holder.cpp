// Holds the single-instance lock of the folder given as its argument (with a second argument,
// the fallback folder) until it is killed, after printing "locked" (or "not locked" when it could
// not take it).
#include <unistd.h>

#include <cstdio>
#include <variant>

#include "process/instance.hpp"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const auto fallback = argc == 3 ? std::optional<std::filesystem::path>(argv[2]) : std::nullopt;
  auto started = instance::start(std::filesystem::path(argv[1]), fallback);
  const auto* guard = std::get_if<instance::Instance>(&started);
  std::puts(guard && guard->lock ? "locked" : "not locked");
  std::fflush(stdout);
  for (;;) ::pause();
}
