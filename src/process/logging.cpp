#include "process/logging.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.hpp"

namespace logging {
namespace {

constexpr std::string_view LOGGERS[] = {"velamo", "ampwire", "shell"};

std::optional<spdlog::level::level_enum> level_named(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  using spdlog::level::level_enum;
  static const std::pair<std::string_view, level_enum> names[] = {
      {"trace", level_enum::trace},   {"debug", level_enum::debug}, {"info", level_enum::info},
      {"warn", level_enum::warn},     {"warning", level_enum::warn}, {"error", level_enum::err},
      {"critical", level_enum::critical}, {"off", level_enum::off}};
  for (const auto& [n, l] : names)
    if (lower == n) return l;
  return std::nullopt;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Writes to the log file we opened ourselves, serialised by the sink's lock.
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    std::fwrite(formatted.data(), 1, formatted.size(), file_);
  }
  void flush_() override { std::fflush(file_); }

 private:
  std::FILE* file_;
};

// A regular file with no other name, looked at without following a link.
bool own_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
}

// The log file lives as long as the process: the logger may write from any thread until exit.
std::optional<LogFile>& installed_file() {
  static std::optional<LogFile> file;
  return file;
}

}  // namespace

std::optional<Filter> Filter::parse(std::string_view text) {
  Filter f;
  bool any = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    std::string_view entry = trim(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (entry.empty()) continue;
    auto eq = entry.find('=');
    if (eq == std::string_view::npos) {
      auto l = level_named(entry);
      if (!l) return std::nullopt;
      f.fallback = *l;
    } else {
      auto target = trim(entry.substr(0, eq));
      auto l = level_named(trim(entry.substr(eq + 1)));
      if (target.empty() || !l) return std::nullopt;
      f.targets.insert_or_assign(std::string(target), *l);
    }
    any = true;
  }
  if (!any) return std::nullopt;
  return f;
}

spdlog::level::level_enum Filter::level_of(std::string_view target) const {
  // The longest target that is the logger's name or a "::" prefix of it wins.
  std::size_t best = 0;
  auto level = fallback;
  for (const auto& [t, l] : targets) {
    bool matches = target == t || (target.starts_with(t) && target.substr(t.size()).starts_with("::"));
    if (matches && t.size() >= best) {
      best = t.size();
      level = l;
    }
  }
  return level;
}

std::string choose_filter(const app::Args::Env& env, bool log) {
  if (auto v = env(FILTER_VARIABLE); v && Filter::parse(*v)) return *v;
  if (log) return "debug,ampwire=info,shell=warn";
  return "info,ampwire=warn";
}

std::optional<LogFile> open_log(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return std::nullopt;
  std::error_code ec;
  std::filesystem::create_directories(*data_folder, ec);
  if (ec || !std::filesystem::is_directory(*data_folder)) return std::nullopt;
  const auto path = *data_folder / LOG_NAME;
  // Only the log's own file becomes the previous log: what stands in its place otherwise (a link,
  // a pipe, a second name of another file) would carry that other file into the next report, so
  // it goes, and only the name goes, never what it leads to. A missing previous log is the common
  // case and not worth a word.
  if (own_file(path)) {
    std::filesystem::rename(path, *data_folder / PREVIOUS_LOG_NAME, ec);
  } else if (const auto kind = std::filesystem::symlink_status(path, ec).type();
             kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::directory &&
             kind != std::filesystem::file_type::none) {
    if (::unlink(path.c_str()) == 0) {
      std::fputs(fmt::format("log: {} removed: it was not a file of its own\n", path.string()).c_str(), stderr);
    }
  }
  // Where the move failed, what stands at the name is written only when it is this log's own
  // file: never through a link, into a pipe, or into a file with other names (a hard link), and
  // it is emptied only once that is known.
  auto opened = base::open_for_writing(path);
  struct stat info {};
  if (!opened) {
    if (opened.error() == base::FileError::NotRegular)
      std::fputs(fmt::format("log: {} not opened: {}\n", path.string(), opened.error().message()).c_str(), stderr);
    return std::nullopt;
  }
  if (::fstat(opened->get(), &info) != 0 || info.st_nlink != 1) {
    std::fputs(fmt::format("log: {} not opened: the file has other names\n", path.string()).c_str(), stderr);
    return std::nullopt;
  }
  if (::ftruncate(opened->get(), 0) != 0) return std::nullopt;
  std::FILE* file = ::fdopen(opened->get(), "w");
  if (!file) return std::nullopt;
  opened->release();
  return LogFile(file, path);
}

void install(const Filter& filter, std::optional<LogFile> file) {
  std::vector<spdlog::sink_ptr> sinks;
  if (file) {
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    sinks.push_back(std::make_shared<FileSink>(file->get()));
    installed_file() = std::move(file);
  } else {
    sinks.push_back(std::make_shared<spdlog::sinks::stderr_color_sink_mt>());
  }
  for (auto name : LOGGERS) {
    spdlog::drop(std::string(name));
    auto logger = std::make_shared<spdlog::logger>(std::string(name), sinks.begin(), sinks.end());
    logger->set_level(filter.level_of(name));
    // Each line reaches the disk at once: the log is what is left after a crash.
    logger->flush_on(spdlog::level::trace);
    spdlog::register_logger(logger);
    if (name == "velamo") spdlog::set_default_logger(logger);
  }
}

std::optional<std::filesystem::path> log_path() {
  const auto& f = installed_file();
  if (!f) return std::nullopt;
  return f->path();
}

int log_descriptor() {
  const auto& f = installed_file();
  return f ? ::fileno(f->get()) : -1;
}

}  // namespace logging
