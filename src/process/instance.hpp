// One copy of the application per user. The first copy holds an exclusive lock on
// "instance.lock" in the data folder for its whole run; a later copy finds it held, writes its
// request into "instance.raise" and ends, and the first copy, polling that file from its per-pass
// logic, brings its window forward. The lock is the operating system's advisory whole-file lock,
// so it is released when the holder ends, even after a crash; neither file is ever deleted. When
// the data folder refuses the lock file (a read-only mount), both files live in the user's
// private runtime folder instead, and when that is refused too (or there is none), the lock is a
// name of the user and the application that the system frees with the process (an abstract
// socket), so that two copies still never drive the amplifiers together.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace instance {

inline constexpr std::string_view LOCK_NAME = "instance.lock";
inline constexpr std::string_view RAISE_NAME = "instance.raise";

// An open file descriptor, closed when dropped (which releases a lock held through it).
class File {
 public:
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();
  int get() const { return fd_; }

 private:
  int fd_;
};

// The guard, owned by the application for the whole run. Used on the UI thread only.
class Instance {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds POLL_EVERY{500};

  // True exactly when another copy asked this one to come forward since the last true result.
  // Reads the raise file at most once every 500 ms; an unreadable file counts as no request.
  bool raised(Instant now);

  // The lock file with the lock held; none when the copy runs unguarded.
  std::optional<File> lock;
  // "instance.raise"; none without a data folder.
  std::optional<std::filesystem::path> raise;
  // The raise file's content as last read; what was there at start is the baseline, so an old
  // request never raises a new run.
  std::optional<std::string> seen;
  std::optional<Instant> polled;
  // The lock is the named one rather than a file.
  bool by_name = false;
};

// Another copy holds the lock; it has been asked to come forward.
struct AnotherCopy {};

// Takes the lock in `data_folder`. Without a folder the guard is empty. When the folder or the
// lock file cannot be made or locking fails for another reason, "instance: no lock in {}: {}"
// goes to the standard error stream and the same is tried in `fallback_folder` (made private to
// the user when missing), whose raise file is then the one watched and written. When that fails
// too, or there is none, the lock is the name of `app_id` and the user, when given. Failing all,
// the copy runs unguarded, still answering requests in the data folder. A lock file that is not
// a regular file (a pipe, a link, a folder) is a refusal of its folder, never waited on.
std::variant<Instance, AnotherCopy> start(const std::optional<std::filesystem::path>& data_folder,
                                          const std::optional<std::filesystem::path>& fallback_folder = std::nullopt,
                                          std::optional<std::string_view> app_id = std::nullopt);

}  // namespace instance
