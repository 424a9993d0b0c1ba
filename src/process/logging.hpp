// The log: one filter over named loggers (the program "velamo", the amplifier protocol
// "ampwire", the window shell "shell"), every line to the terminal and, when there is one, to
// "velamo.log" in the data folder, the previous run's log kept as "velamo-precedent.log".
// Text from outside (a unit's serial, a product or model name, a file name, a reply) enters a
// line through `base::escaped`, or quoted by `base::debug`: one rule (`base::needs_escape`) for
// both, so that it can never forge a line, drive the terminal or show a line backwards.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "process/args.hpp"

namespace logging {

inline constexpr std::string_view LOG_NAME = "velamo.log";
inline constexpr std::string_view PREVIOUS_LOG_NAME = "velamo-precedent.log";
// The variable the filter is read from.
inline constexpr std::string_view FILTER_VARIABLE = "SPDLOG_LEVEL";

// A filter: a default level, then levels per target ("info,ampwire=warn").
struct Filter {
  spdlog::level::level_enum fallback = spdlog::level::info;
  std::map<std::string, spdlog::level::level_enum, std::less<>> targets;

  // Nothing when the text is not a valid filter (an unknown level, an empty target…).
  static std::optional<Filter> parse(std::string_view text);
  spdlog::level::level_enum level_of(std::string_view target) const;
};

// The filter variable's text when it is a valid filter; else, with --log, debug for the program,
// info for the amplifier protocol and warn for the window shell; else "info,ampwire=warn".
std::string choose_filter(const app::Args::Env& env, bool log);

// The open log file, shared by the logger until the process ends.
class LogFile {
 public:
  LogFile(std::FILE* file, std::filesystem::path path) : file_(file), path_(std::move(path)) {}
  std::FILE* get() const { return file_.get(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  struct Close {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Close> file_;
  std::filesystem::path path_;
};

// Creates the data folder, moves the last run's log aside and opens a fresh "velamo.log".
// Nothing when there is no data folder or the folder or file cannot be made, nor when what
// stands at "velamo.log" after the move is not a file of its own (a link, a pipe, a file with
// other names): that is refused with a line on the standard error stream, never written through.
std::optional<LogFile> open_log(const std::optional<std::filesystem::path>& data_folder);

// Installs the loggers: every line to the standard error stream and then to the file (colours off
// when there is a file). The file is kept open until the process ends.
void install(const Filter& filter, std::optional<LogFile> file);

// The path of the log file installed, if any (fatal messages name it).
std::optional<std::filesystem::path> log_path();
// The descriptor of the log file installed, or -1: a signal handler writes its lines straight
// to it, since it may not use the logger.
int log_descriptor();

}  // namespace logging
