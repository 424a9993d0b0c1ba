// The command line and the switches from the environment, as start-up reads them.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "text/i18n.hpp"

namespace app {

// The usage text, without a line end after its last line.
extern const std::string_view USAGE;

struct Args {
  // The one positional argument: a filter-design project to load as the base configuration.
  std::optional<std::string> base_file;
  bool demo = false;
  bool admin = false;
  bool log = false;

  struct Help {};
  struct Unknown {
    std::string option;
  };
  using Outcome = std::variant<Args, Help, Unknown>;
  // Looks up an environment variable; nothing when it is not set.
  using Env = std::function<std::optional<std::string>(std::string_view)>;

  // Parses the arguments (without the program name). ORVANE_AUDIO_DEMO and ORVANE_AUDIO_ADMIN
  // switch their modes on when set to anything but exactly "0". "-h"/"--help" asks for help and
  // ends parsing; any other argument beginning with "-" is an unknown option.
  static Outcome parse(const std::vector<std::string>& args, const Env& env);
  // The process environment, for `parse`.
  static std::optional<std::string> process_env(std::string_view name);

  // The arguments for a relaunch: "--demo", "--admin", the base file made absolute (unchanged
  // when that fails); never "--log".
  std::vector<std::string> argv() const;

  // The base file, refused outside administrator mode (only that mode imports a base
  // configuration).
  std::expected<std::optional<std::string>, i18n::Message> checked_base_file() const;
};

}  // namespace app
