// The command-line measurement test, run instead of the application by "--mesure-test": plays one
// fixed program on the chosen output while it records the microphone, analyses the take, prints a
// French report and writes the recording, the impulse responses, session.json and the report into
// a folder. It checks a computer's audio chain without amplifiers. Start-up hands it over.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/clock.hpp"
#include "platform/audio.hpp"

namespace measure::devtest {

extern const std::string_view USAGE;

struct Options {
  std::optional<std::size_t> channel{};  // from 0; absent: every channel plays
  std::optional<std::pair<std::size_t, std::size_t>> loopback{};  // (output, input), from 0
  std::optional<std::string> output{};
  std::optional<std::string> input{};
  std::optional<std::filesystem::path> cal{};
  std::optional<std::filesystem::path> folder{};  // absent: "mesure-test"
  bool operator==(const Options&) const = default;
};

struct Help {
  bool operator==(const Help&) const = default;
};

// The options, a request for the usage, or the error text (usage included).
std::variant<Options, Help, std::string> parse(const std::vector<std::string>& args);

// Runs the test with its own options (the arguments without the program name and the switch)
// and gives the process exit status: 0 after the test or the usage, 1 after any error.
int main(const std::vector<std::string>& args);

// The test itself on the computer's devices; the error's text when it could not be done.
std::expected<void, std::string> measure(const Options& options);
// The same on the given facility and clock.
std::expected<void, std::string> measure(const Options& options, platform::audio::Host& host,
                                         base::Clock& clock);

}  // namespace measure::devtest
