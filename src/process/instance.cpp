#include "process/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "base/atomic_file.hpp"

namespace instance {
namespace {

namespace fs = std::filesystem;

// A request is some forty bytes.
constexpr std::uint64_t RAISE_LIMIT = 4096;

std::optional<std::string> read_all(const fs::path& path) {
  auto bytes = base::read_file(path, RAISE_LIMIT);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

std::string errno_text(int e) { return std::system_category().message(e); }

// A guard watching the raise file of `folder`.
Instance watching(const fs::path& folder, std::optional<File> lock) {
  Instance guard;
  guard.raise = folder / RAISE_NAME;
  guard.seen = read_all(*guard.raise);
  guard.lock = std::move(lock);
  return guard;
}

// Writes "{pid} {ns}", replacing the whole file. The replacement is atomic, so the running copy
// never reads half a request and a link planted at the name is replaced, not written through.
std::optional<std::string> ask_to_come_forward(const fs::path& path) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = since_epoch.count() < 0
                      ? 0
                      : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  const std::string text = fmt::format("{} {}", ::getpid(), ns);
  if (auto written = base::replace_file(path, text, "raise.nouveau"); !written) return written.error().message();
  return std::nullopt;
}

struct Locked {
  File lock;
};
struct Held {};
struct Refused {
  std::string why;
};

// The lock of one folder: taken, held by another copy, or refused by the folder.
std::variant<Locked, Held, Refused> lock_in(const fs::path& folder, bool private_folder) {
  std::error_code ec;
  if (private_folder && !fs::is_directory(folder, ec)) {
    // Only its user may plant or read anything in the runtime folder of the application.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return Refused{errno_text(errno)};
  } else {
    fs::create_directories(folder, ec);
    if (ec) return Refused{ec.message()};
  }
  File lock(::open((folder / LOCK_NAME).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (lock.get() < 0) return Refused{errno_text(errno)};
  int locked = 0;
  do {
    locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Locked{std::move(lock)};
  if (errno == EWOULDBLOCK) return Held{};
  return Refused{errno_text(errno)};
}

}  // namespace

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0) ::close(fd_);
}

bool Instance::raised(Instant now) {
  if (polled && now - *polled < POLL_EVERY) return false;
  polled = now;
  if (!raise) return false;
  auto content = read_all(*raise);
  if (!content) return false;
  if (seen && *seen == *content) return false;
  seen = std::move(content);
  return true;
}

std::variant<Instance, AnotherCopy> start(const std::optional<fs::path>& data_folder,
                                          const std::optional<fs::path>& fallback_folder) {
  if (!data_folder) return Instance{};
  const std::pair<std::optional<fs::path>, bool> places[] = {{data_folder, false}, {fallback_folder, true}};
  for (const auto& [folder, is_fallback] : places) {
    if (!folder) continue;
    auto outcome = lock_in(*folder, is_fallback);
    if (auto* locked = std::get_if<Locked>(&outcome)) {
      if (is_fallback) say(fmt::format("instance: the lock is taken in {} instead\n", folder->string()));
      return watching(*folder, std::move(locked->lock));
    }
    if (std::holds_alternative<Held>(outcome)) {
      if (auto failed = ask_to_come_forward(*folder / RAISE_NAME))
        say(fmt::format("instance: the running copy not asked to come forward: {}\n", *failed));
      return AnotherCopy{};
    }
    say(fmt::format("instance: no lock in {}: {}\n", folder->string(), std::get<Refused>(outcome).why));
  }
  return watching(*data_folder, std::nullopt);
}

}  // namespace instance
