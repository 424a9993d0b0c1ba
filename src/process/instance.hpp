// One copy of the application per data folder. The first copy holds an exclusive lock on
// "instance.lock" in the data folder for its whole run; a later copy finds it held, writes its
// request into "instance.raise" and ends, and the first copy, polling that file from its per-pass
// logic, brings its window forward. The lock is the operating system's advisory whole-file lock,
// so it is released when the holder ends, even after a crash; neither file is ever deleted. When
// the data folder refuses the lock file (a read-only mount), both files live in the user's
// private runtime folder instead. Beside the file, every copy holds a name of the data folder that
// the system frees with the process (an abstract socket): copies that reached different places
// for their file still find each other, and with no place for a file at all the name alone keeps
// two copies from driving the amplifiers together.
//
// A copy that ends marks itself closing ("instance.closing" beside its raise file): a copy started
// while the first one still works through its exit waits for it to end and then starts, rather
// than ask a window that is going away to come forward. Only a mark that the copy holding the
// lock wrote is waited on: a regular file of this user holding that copy's process id. Anything
// else at that name (a folder, a link, a pipe, other content, a mark of a copy that is gone) is
// removed and never waited on. A full disk refuses that file, so the closing copy also takes a
// second name of the data folder, which needs no disk and goes with the process: held by a copy of
// this user (the running one, when it is known), it marks that copy closing just as the file does.
// The mark is removed when the copy ends normally; what a copy cut short left (the mark, or a
// file of the program's still being written beside one) is removed by the next copy to hold the
// lock. Each later copy writes its request beside the raise file under a name of its own, so that
// copies started together never take each other's request away before it is renamed into place.
//
// A later copy ends only once its request is answered: the running copy, its window brought
// forward while it was not closing, writes the request back into "instance.answer" beside the
// raise file. Until then the later copy watches: a closing mark makes it wait for that copy's end
// and open its own window, and so does that copy's end; the copy that asked never ends on a
// request taken by a window that is going away. A copy whose request no file took (a full disk)
// watches the same way until its bound: it can hear no answer, but a close of the running copy
// still makes it wait for that copy's end and open its own window.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace instance {

inline constexpr std::string_view LOCK_NAME = "instance.lock";
inline constexpr std::string_view RAISE_NAME = "instance.raise";
inline constexpr std::string_view CLOSING_NAME = "instance.closing";
inline constexpr std::string_view ANSWER_NAME = "instance.answer";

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

// The closing mark a copy left, removed when it is dropped: a copy that ends normally leaves none.
class Mark {
 public:
  Mark() = default;
  explicit Mark(std::filesystem::path file) : file_(std::move(file)) {}
  Mark(Mark&& other) noexcept : file_(std::exchange(other.file_, std::nullopt)) {}
  Mark& operator=(Mark&& other) noexcept;
  Mark(const Mark&) = delete;
  Mark& operator=(const Mark&) = delete;
  ~Mark();

 private:
  std::optional<std::filesystem::path> file_;
};

// The guard, owned by the application for the whole run. Used on the UI thread only.
class Instance {
 public:
  using Instant = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds POLL_EVERY{500};

  // True exactly when another copy asked this one to come forward since the last true result.
  // Reads the raise file at most once every 500 ms; an unreadable file counts as no request.
  bool raised(Instant now);

  // From the start of the close on: later copies wait for this one to end. Idempotent.
  void mark_closing();
  // The close is held back for as long as the user leaves it: later copies are answered again
  // (and those waiting for this one's end ask it to come forward). Idempotent.
  void unmark_closing();

  // The window came forward for the requests last seen: the copies that asked may end. Only
  // while not closing, so that no copy ends on a window about to go.
  void answer();

  // The lock file with the lock held; none when no folder took it.
  std::optional<File> lock;
  // The name of the data folder, held; none when the system refused it.
  std::optional<File> name;
  // "instance.raise"; none without a data folder.
  std::optional<std::filesystem::path> raise;
  // The raise file's content as last read; what was there at start is the baseline, so an old
  // request never raises a new run.
  std::optional<std::string> seen;
  std::optional<Instant> polled;
  // With the lock file in the fallback folder and the name held: the data folder's raise file
  // too, where a copy that found the name held asks, and its content as last read.
  std::optional<std::filesystem::path> raise_also;
  std::optional<std::string> seen_also;
  bool closing = false;
  // The name that marks this copy closing, with no disk needed; none without the application's id.
  std::optional<std::string> closing_name;
  // Held while closing; none otherwise, or when the system refused it.
  std::optional<File> closing_held;
  // The closing mark this copy wrote. Declared after the locks, so that it goes before them.
  Mark mark;
  // What the start had to say ("instance: …" lines), for the log once it is open.
  std::vector<std::string> notes;
};

// Another copy holds the lock; it has been asked to come forward.
struct AnotherCopy {
  // The request, and the raise files that took it; none when no file could.
  std::string request;
  std::vector<std::filesystem::path> asked;
  // The copy answered that its window came forward (or a later copy's request took this one's
  // place, and that copy waits for the answer).
  bool answered = false;
};
// Another copy holds the lock and is closing; it was not asked anything.
struct Closing {};

// Takes the lock of `data_folder`. Without a folder the guard is empty. With `app_id`, the name
// of `app_id` and the data folder (its links resolved) is taken first; held by a copy of this
// user, another copy runs.
// Then the lock file: when the folder or the lock file cannot be made or locking fails for
// another reason, "instance: no lock in {}: {}" goes to the standard error stream (and to
// `notes`) and the same is tried in `fallback_folder` (made private to the user when missing),
// whose raise file is then the one watched and written. Failing the files, the name alone guards
// the copy, which watches the data folder's raise file; failing all, the copy runs unguarded,
// still answering requests there. A lock file that is not a regular file (a pipe, a link, a
// folder) is a refusal of its folder, never waited on. A copy found closing gives `Closing`.
using Started = std::variant<Instance, AnotherCopy, Closing>;
Started start(const std::optional<std::filesystem::path>& data_folder,
              const std::optional<std::filesystem::path>& fallback_folder = std::nullopt,
              std::optional<std::string_view> app_id = std::nullopt);

// One look at what became of the request of `asked` (the same folders and id as its `start`): the
// answer, or a later copy's request in its place (`AnotherCopy`, answered); the asked copy's
// closing mark (`Closing`); its end, which gives this copy the lock (`Instance`); or none yet.
// Asks nothing more of the running copy.
std::optional<Started> answer_to(const AnotherCopy& asked, const std::optional<std::filesystem::path>& data_folder,
                                 const std::optional<std::filesystem::path>& fallback_folder,
                                 std::optional<std::string_view> app_id);

// `answer_to` every 100 ms for at most `bound`; past it `asked` as it was, unanswered. A request
// that no raise file took is watched all the same: only the running copy's close or end can end
// the wait before the bound.
Started await_answer(AnotherCopy asked, const std::optional<std::filesystem::path>& data_folder,
                     const std::optional<std::filesystem::path>& fallback_folder,
                     std::optional<std::string_view> app_id, std::chrono::milliseconds bound);

// `start` again, every 100 ms, while the copy found is closing, for at most `bound`: the copy's
// end gives this one its lock. Still `Closing` past the bound.
Started start_after_close(const std::optional<std::filesystem::path>& data_folder,
                          const std::optional<std::filesystem::path>& fallback_folder,
                          std::optional<std::string_view> app_id, std::chrono::milliseconds bound);

}  // namespace instance
