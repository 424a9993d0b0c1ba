/*
 * Keeps one running copy per data folder by holding an exclusive flock on a lock file for as long
 * as the Instance lives. A second copy finds the lock taken, writes a request into the raise file
 * and gets AnotherCopy. The first copy polls that file through raised() and reports a request when
 * the content differs from what it last saw. When the folder or lock cannot be used, start() still
 * returns a guard, only without the lock.
 */
#include "instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

namespace instance {
namespace {

// Only a file that cannot be opened or read gives nullopt; an empty one gives an empty string,
// which raised() can compare like any other content.
std::optional<std::string> read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream s;
  s << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return s.str();
}

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

// A guard that runs without the lock but still answers requests.
Instance unguarded(const std::filesystem::path& folder, std::string_view error) {
  say(fmt::format("instance: no lock in {}: {}\n", folder.string(), error));
  Instance guard;
  guard.raise = folder / RAISE_NAME;
  guard.seen = read_all(*guard.raise);
  return guard;
}

std::string errno_text(int e) { return std::system_category().message(e); }

// Writes "{pid} {ns}", replacing the whole file.
std::optional<std::string> ask_to_come_forward(const std::filesystem::path& path) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = since_epoch.count() < 0
                      ? 0
                      : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  // The time makes each request differ from the last, which matters because raised() compares
  // content only.
  const std::string text = fmt::format("{} {}", ::getpid(), ns);
  File file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (file.get() < 0) return errno_text(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(file.get(), text.data() + done, text.size() - done);
    if (n < 0) {
      // A signal may interrupt the write before any byte is taken; `done` is unchanged, so the
      // same rest is tried again.
      if (errno == EINTR) continue;
      return errno_text(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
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
  // Set before the file is read, so a failed read also waits a full POLL_EVERY before the next
  // try.
  polled = now;
  if (!raise) return false;
  auto content = read_all(*raise);
  if (!content) return false;
  if (seen && *seen == *content) return false;
  seen = std::move(content);
  return true;
}

std::variant<Instance, AnotherCopy> start(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return Instance{};
  const auto& folder = *data_folder;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return unguarded(folder, ec.message());

  // The lock belongs to the open file, not to its presence on disk, so a leftover file blocks
  // nobody. O_CLOEXEC keeps a program started by this one from inheriting the descriptor and
  // holding the lock on.
  File lock(::open((folder / LOCK_NAME).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (lock.get() < 0) return unguarded(folder, errno_text(errno));

  int locked = 0;
  do {
    locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) {
    Instance guard;
    guard.raise = folder / RAISE_NAME;
    // Taking the present content as already seen keeps a request left from an earlier run from
    // being reported.
    guard.seen = read_all(*guard.raise);
    guard.lock = std::move(lock);
    return guard;
  }
  if (errno == EWOULDBLOCK) {
    if (auto failed = ask_to_come_forward(folder / RAISE_NAME))
      say(fmt::format("instance: the running copy not asked to come forward: {}\n", *failed));
    return AnotherCopy{};
  }
  return unguarded(folder, errno_text(errno));
}

}  // namespace instance
