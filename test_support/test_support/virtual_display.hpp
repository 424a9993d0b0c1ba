// A virtual display for the programs a test starts: scripts/virtual-display, which the galleries'
// entries in the tests' build file run too.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "test_support/files.hpp"

namespace test_support {

// The start of a shell command that runs what follows it on a virtual display of its own, of
// `screen` ("1100x680x24"); none where no virtual display can start. The script itself has the
// program draw in one thread, as the sanitized build's leak check at exit needs.
inline std::optional<std::string> on_virtual_display(std::string_view screen) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return std::nullopt;
  const auto script = fixtures().parent_path().parent_path() / "scripts" / "virtual-display";
  return "'" + script.string() + "' " + std::string(screen);
}

}  // namespace test_support
