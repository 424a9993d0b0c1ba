// Holds the single-instance lock of the folder given as its argument (with a second argument,
// the fallback folder, "-" for none; with a third, the application's id for the named lock) until
// it is killed, after printing "locked" (or "not locked" when it could not take it).
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <variant>

#include "process/instance.hpp"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) return 2;
  const bool has_fallback = argc >= 3 && std::string_view(argv[2]) != "-";
  const auto fallback = has_fallback ? std::optional<std::filesystem::path>(argv[2]) : std::nullopt;
  const auto app_id = argc == 4 ? std::optional<std::string_view>(argv[3]) : std::nullopt;
  auto started = instance::start(std::filesystem::path(argv[1]), fallback, app_id);
  const auto* guard = std::get_if<instance::Instance>(&started);
  std::puts(guard && (guard->lock || guard->name) ? "locked" : "not locked");
  std::fflush(stdout);
  for (;;) ::pause();
}
