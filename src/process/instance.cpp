#include "process/instance.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>
#include <thread>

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

// The "instance: …" lines go to the standard error stream at once (the log is not open yet, and a
// copy that ends without a window has no other place) and are kept for the log.
struct Notes {
  std::vector<std::string> lines;
  void say(std::string text) {
    std::fputs((text + "\n").c_str(), stderr);
    lines.push_back(std::move(text));
  }
};

std::string errno_text(int e) { return std::system_category().message(e); }

// A guard watching the raise file of `folder`, which held `seen` before this copy took its lock.
Instance watching(const fs::path& folder, std::optional<std::string> seen, std::optional<File> lock) {
  Instance guard;
  guard.raise = folder / RAISE_NAME;
  guard.seen = std::move(seen);
  guard.lock = std::move(lock);
  return guard;
}

// "{pid} {ns}": this copy's request, unique to it.
std::string new_request() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = since_epoch.count() < 0
                      ? 0
                      : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
  return fmt::format("{} {}", ::getpid(), ns);
}

// What a write leaves beside its target until its rename.
constexpr std::string_view WRITING = ".nouveau";
// The extensions the answer's and the closing mark's writes give their temporary files in place of
// their targets' own, so that each is its target's name with WRITING after it: the name a later
// copy clears.
constexpr std::string_view ANSWER_WRITING = "answer.nouveau";
constexpr std::string_view CLOSING_WRITING = "closing.nouveau";
constexpr bool names_writing_of(std::string_view extension, std::string_view target) {
  const auto dot = target.rfind('.');
  return dot != std::string_view::npos && extension.ends_with(WRITING) &&
         extension.substr(0, extension.size() - WRITING.size()) == target.substr(dot + 1);
}
static_assert(names_writing_of(ANSWER_WRITING, ANSWER_NAME) && names_writing_of(CLOSING_WRITING, CLOSING_NAME));

// The decimal id of a process, as a copy writes it into a closing mark or a file's name; none for
// anything else.
std::optional<pid_t> decimal_pid(std::string_view text) {
  if (text.empty() || text.size() > 10) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  const long long pid = std::stoll(std::string(text));
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
  return static_cast<pid_t>(pid);
}

// A process of another user answers EPERM: no copy of this user's.
bool living(pid_t pid) { return ::kill(pid, 0) == 0; }

// Each later copy writes its request under a name of its own beside the raise file,
// "instance.raise.{pid}.nouveau" (the raise file's extension replaced): two copies asking at once
// never take each other's file away before its rename.
std::string request_extension(pid_t pid) { return fmt::format("raise.{}{}", pid, WRITING); }

// The copy that was writing a request under `name`; none for any other name.
std::optional<pid_t> request_writer(std::string_view name) {
  const auto prefix = fmt::format("{}.", RAISE_NAME);
  if (name.size() <= prefix.size() + WRITING.size() || !name.starts_with(prefix) || !name.ends_with(WRITING))
    return std::nullopt;
  return decimal_pid(name.substr(prefix.size(), name.size() - prefix.size() - WRITING.size()));
}

// Replaces the whole file. The replacement is atomic, so the running copy never reads half a
// request and a link planted at the name is replaced, not written through.
std::optional<std::string> ask_to_come_forward(const fs::path& path, const std::string& request) {
  if (auto written = base::replace_file(path, request, request_extension(::getpid())); !written)
    return written.error().message();
  return std::nullopt;
}

struct Locked {
  File lock;
};
struct Held {
  // The holder's process id, where the lock tells it.
  std::optional<pid_t> holder;
};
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
  // A pipe, a link or a folder planted at the name is reported, never waited on or followed.
  auto opened = base::open_for_writing(folder / LOCK_NAME);
  if (!opened) return Refused{fmt::format("{}: {}", LOCK_NAME, opened.error().message())};
  File lock(opened->release());
  int locked = 0;
  do {
    locked = ::flock(lock.get(), LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return Locked{std::move(lock)};
  if (errno == EWOULDBLOCK) return Held{};
  return Refused{errno_text(errno)};
}

// 64-bit FNV-1a: a short, stable digest of the data folder's path for the lock's name.
std::uint64_t digest(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The name of the application and the data folder for `what` ("lock", "closing"): the path with its
// links resolved (as far as it exists yet), so that one folder reached through a link is one name.
std::string name_of(std::string_view app_id, const fs::path& data_folder, std::string_view what) {
  std::error_code ec;
  auto folder = fs::weakly_canonical(fs::absolute(data_folder, ec), ec);
  if (ec) folder = fs::absolute(data_folder, ec);
  if (ec) folder = data_folder;
  return fmt::format("{}-{:016x}.{}", app_id, digest(folder.lexically_normal().native()), what);
}

// A name in the abstract namespace of Unix sockets: no file, and freed with the process.
struct Abstract {
  sockaddr_un address{};
  socklen_t length = 0;
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

std::optional<Abstract> abstract(std::string_view name) {
  Abstract a;
  a.address.sun_family = AF_UNIX;
  // The leading zero byte puts the name in the abstract namespace.
  if (name.size() + 1 > sizeof a.address.sun_path) return std::nullopt;
  std::memcpy(a.address.sun_path + 1, name.data(), name.size());
  a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return a;
}

// Who holds `where`: a knock tells the process that listens there. Any user may bind any name, so
// a name held by another user's process is no running copy of ours.
std::variant<Held, Refused> holder_of(const Abstract& where, std::string_view name) {
  File probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (probe.get() < 0) return Refused{errno_text(errno)};
  if (::connect(probe.get(), where.get(), where.length) != 0) return Refused{errno_text(errno)};
  ucred holder{};
  socklen_t size = sizeof holder;
  if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &holder, &size) != 0) return Refused{errno_text(errno)};
  if (holder.uid != ::getuid()) return Refused{fmt::format("{} is held by another user", name)};
  return Held{holder.pid};
}

// Binds `name`, or tells who holds it.
std::variant<Locked, Held, Refused> take_name(const std::string& name) {
  const auto where = abstract(name);
  if (!where) return Refused{"the name is too long"};
  File own(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (own.get() < 0) return Refused{errno_text(errno)};
  if (::bind(own.get(), where->get(), where->length) == 0) {
    if (::listen(own.get(), SOMAXCONN) != 0) return Refused{errno_text(errno)};
    return Locked{std::move(own)};
  }
  if (errno != EADDRINUSE) return Refused{errno_text(errno)};
  auto held = holder_of(*where, name);
  if (auto* refused = std::get_if<Refused>(&held)) return std::move(*refused);
  return std::get<Held>(held);
}

// The lock that needs no folder: the name of the application and the data folder, bound for the
// run. A name held by another user's process keeps no copy from starting: this copy then goes on
// with the file lock alone.
std::variant<Locked, Held, Refused> lock_by_name(std::string_view app_id, const fs::path& data_folder) {
  return take_name(name_of(app_id, data_folder, "lock"));
}

// Whether a copy of this user (the lock's holder, when that is known) holds the closing name.
bool closing_by_name(const std::string& name, std::optional<pid_t> holder) {
  const auto where = abstract(name);
  if (!where) return false;
  const auto held = holder_of(*where, name);
  const auto* copy = std::get_if<Held>(&held);
  return copy && (!holder || copy->holder == holder);
}

// Later copies knock on the named lock to learn who holds it; their knocks are let go here, so
// that the queue never fills and turns the next one away.
void let_knocks_go(const File& lock) {
  for (;;) {
    const int knock = ::accept4(lock.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (knock < 0) return;
    ::close(knock);
  }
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

Mark& Mark::operator=(Mark&& other) noexcept {
  if (this != &other) {
    Mark dropped(std::move(*this));
    file_ = std::exchange(other.file_, std::nullopt);
  }
  return *this;
}

Mark::~Mark() {
  std::error_code ec;
  if (file_) fs::remove(*file_, ec);
}

bool Instance::raised(Instant now) {
  if (polled && now - *polled < POLL_EVERY) return false;
  polled = now;
  if (name) let_knocks_go(*name);
  if (closing_held) let_knocks_go(*closing_held);
  const auto changed = [](const std::optional<fs::path>& file, std::optional<std::string>& last) {
    if (!file) return false;
    auto content = read_all(*file);
    if (!content) return false;
    if (last && *last == *content) return false;
    last = std::move(content);
    return true;
  };
  const bool asked = changed(raise, seen);
  return changed(raise_also, seen_also) || asked;
}

namespace {

// The folders where a lock file and its raise file may stand, the data folder's first.
std::vector<fs::path> places_of(const fs::path& data_folder, const std::optional<fs::path>& fallback_folder) {
  std::vector<fs::path> places{data_folder};
  if (fallback_folder) places.push_back(*fallback_folder);
  return places;
}

// The process id in a closing mark, when what stands at `file` is one: a regular file of this
// user (never a link, a pipe or a folder), holding only the decimal id of a living process, the
// lock's holder when that is known. A copy writes nothing else there.
std::optional<pid_t> closing_mark(const fs::path& file, std::optional<pid_t> holder) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
  const auto text = read_all(file);
  const auto pid = text ? decimal_pid(*text) : std::nullopt;
  if (!pid || (holder && *holder != *pid) || !living(*pid)) return std::nullopt;
  return pid;
}

// Whether the copy holding the lock marked itself closing. Whatever else stands at the mark's
// name (planted, or left by a copy that is gone) is removed and never waited on; a folder with
// something in it is left as it is, its content not the program's to delete, and only noted.
bool closing_in(std::span<const fs::path> places, std::optional<pid_t> holder, Notes& notes) {
  bool closing = false;
  for (const auto& folder : places) {
    const auto file = folder / CLOSING_NAME;
    std::error_code ec;
    if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) continue;
    if (closing_mark(file, holder)) {
      closing = true;
      continue;
    }
    if (!fs::remove(file, ec))
      notes.say(fmt::format("instance: {} ignored: it is no closing copy's mark", file.string()));
  }
  return closing;
}

void remove_left(const fs::path& left, Notes& notes) {
  std::error_code ec;
  if (fs::remove(left, ec))
    notes.say(fmt::format("instance: {} left by a write cut short removed", left.string()));
  else
    notes.say(
        fmt::format("instance: {} left by a write cut short could not be removed: {}", left.string(), ec.message()));
}

// A mark left by a copy that ended (or crashed) while closing says nothing of the copy now holding
// the lock. Nor does a file that a copy killed at its rename left beside the mark, the answer or a
// request (the target's name with ".nouveau", a request's with its writer's id before it): no
// copy then knew of what it held, and only the copy holding the lock writes the first two. A
// request whose writer still lives is its own, about to be renamed; this copy's id on one is a
// leftover of an earlier process that had it.
void clear_closing(std::span<const fs::path> places, Notes& notes) {
  std::error_code ec;
  for (const auto& folder : places) {
    fs::remove(folder / CLOSING_NAME, ec);
    std::vector<fs::path> left;
    for (const auto name : {CLOSING_NAME, ANSWER_NAME, RAISE_NAME}) {
      const auto file = folder / fmt::format("{}{}", name, WRITING);
      if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) left.push_back(file);
    }
    std::error_code listing;
    for (fs::directory_iterator it(folder, listing); !listing && it != fs::directory_iterator();
         it.increment(listing)) {
      const auto writer = request_writer(it->path().filename().native());
      if (writer && (*writer == ::getpid() || !living(*writer))) left.push_back(it->path());
    }
    for (const auto& file : left) remove_left(file, notes);
  }
}

// The running copy was found: asked to come forward through the raise file of each of `asked`
// (when `ask`), unless it is closing.
Started found(std::span<const fs::path> places, std::span<const fs::path> asked, std::optional<pid_t> holder,
              const std::optional<std::string>& closing_name, bool ask, Notes& notes) {
  // Both are looked at: the file's look also clears what is no mark at its name.
  const bool marked = closing_in(places, holder, notes);
  if (marked || (closing_name && closing_by_name(*closing_name, holder))) return Closing{};
  AnotherCopy copy;
  if (!ask) return copy;
  copy.request = new_request();
  std::optional<std::string> failed;
  for (const auto& folder : asked) {
    if (auto not_asked = ask_to_come_forward(folder / RAISE_NAME, copy.request)) {
      if (!failed) failed = std::move(not_asked);
    } else {
      copy.asked.push_back(folder / RAISE_NAME);
    }
  }
  if (copy.asked.empty() && failed)
    notes.say(fmt::format("instance: the running copy not asked to come forward: {}", *failed));
  return copy;
}

// `seen`: what the raise file of each of `places` held before any lock was taken.
Instance guarded(const fs::path& folder, std::optional<File> lock, std::optional<File> name,
                 std::span<const fs::path> places, std::span<const std::optional<std::string>> seen,
                 std::optional<std::string> closing_name, Notes& notes) {
  clear_closing(places, notes);
  const auto at = static_cast<std::size_t>(std::find(places.begin(), places.end(), folder) - places.begin());
  auto guard = watching(folder, at < seen.size() ? seen[at] : read_all(folder / RAISE_NAME), std::move(lock));
  guard.closing_name = std::move(closing_name);
  if (name && folder != places.front()) {
    guard.raise_also = places.front() / RAISE_NAME;
    guard.seen_also = seen.front();
  }
  guard.name = std::move(name);
  guard.notes = std::move(notes.lines);
  return guard;
}

}  // namespace

void Instance::answer() {
  if (closing) return;
  // Each raise file is answered beside it with the request last read there; one that cannot be
  // written leaves its copy waiting until its bound: nothing worse.
  for (const auto& [file, request] : {std::pair{&raise, &seen}, std::pair{&raise_also, &seen_also}}) {
    if (*file && *request) (void)base::replace_file((*file)->parent_path() / ANSWER_NAME, **request, ANSWER_WRITING);
  }
}

void Instance::mark_closing() {
  if (closing) return;
  closing = true;
  // The name first: it needs no disk, so a full disk that refuses the file below still lets a
  // later copy see this close (a copy that found neither would ask a window about to go).
  if (closing_name) {
    if (auto taken = take_name(*closing_name); auto* held = std::get_if<Locked>(&taken))
      closing_held = std::move(held->lock);
  }
  if (!raise) return;
  const auto file = raise->parent_path() / CLOSING_NAME;
  if (base::replace_file(file, std::to_string(::getpid()), CLOSING_WRITING)) mark = Mark(file);
}

void Instance::unmark_closing() {
  if (!closing) return;
  closing = false;
  closing_held.reset();
  mark = Mark();
}

namespace {

Started start_asking(const std::optional<fs::path>& data_folder, const std::optional<fs::path>& fallback_folder,
                     std::optional<std::string_view> app_id, bool ask) {
  if (!data_folder) return Instance{};
  const auto places = places_of(*data_folder, fallback_folder);
  const auto closing_name = app_id ? std::optional(name_of(*app_id, *data_folder, "closing")) : std::nullopt;
  Notes notes;
  // Before the name is bound: the data folder, so that a later copy that finds the name held can
  // write its request there at once (a folder that cannot be made is said by its lock below); and
  // what the raise files hold, so that a request written once the name is held is answered, never
  // taken for an old one.
  std::error_code made;
  fs::create_directories(*data_folder, made);
  std::vector<std::optional<std::string>> seen;
  for (const auto& folder : places) seen.push_back(read_all(folder / RAISE_NAME));
  std::optional<File> name;
  if (app_id) {
    auto outcome = lock_by_name(*app_id, *data_folder);
    if (auto* locked = std::get_if<Locked>(&outcome)) {
      name = std::move(locked->lock);
    } else if (std::holds_alternative<Held>(outcome)) {
      // Whichever place the running copy's raise file has, it is asked there.
      return found(places, places, std::get<Held>(outcome).holder, closing_name, ask, notes);
    } else {
      notes.say(fmt::format("instance: no lock by name: {}", std::get<Refused>(outcome).why));
    }
  }
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto& folder = places[i];
    const bool is_fallback = i > 0;
    auto outcome = lock_in(folder, is_fallback);
    if (auto* locked = std::get_if<Locked>(&outcome)) {
      if (is_fallback) notes.say(fmt::format("instance: the lock is taken in {} instead", folder.string()));
      return guarded(folder, std::move(locked->lock), std::move(name), places, seen, closing_name, notes);
    }
    if (auto* held = std::get_if<Held>(&outcome))
      return found(places, std::span(&folder, 1), held->holder, closing_name, ask, notes);
    notes.say(fmt::format("instance: no lock in {}: {}", folder.string(), std::get<Refused>(outcome).why));
  }
  if (name) notes.say("instance: the lock is taken by name instead");
  return guarded(*data_folder, std::nullopt, std::move(name), places, seen, closing_name, notes);
}

constexpr std::chrono::milliseconds LOOK_EVERY{100};

}  // namespace

Started start(const std::optional<fs::path>& data_folder, const std::optional<fs::path>& fallback_folder,
              std::optional<std::string_view> app_id) {
  return start_asking(data_folder, fallback_folder, app_id, true);
}

std::optional<Started> answer_to(const AnotherCopy& asked, const std::optional<fs::path>& data_folder,
                                 const std::optional<fs::path>& fallback_folder,
                                 std::optional<std::string_view> app_id) {
  for (const auto& raise : asked.asked) {
    const auto answer = read_all(raise.parent_path() / ANSWER_NAME);
    const auto request = read_all(raise);
    if (answer == asked.request || (request && *request != asked.request)) {
      auto answered = asked;
      answered.answered = true;
      return answered;
    }
  }
  auto now = start_asking(data_folder, fallback_folder, app_id, false);
  if (std::holds_alternative<AnotherCopy>(now)) return std::nullopt;
  return now;
}

Started await_answer(AnotherCopy asked, const std::optional<fs::path>& data_folder,
                     const std::optional<fs::path>& fallback_folder, std::optional<std::string_view> app_id,
                     std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (auto outcome = answer_to(asked, data_folder, fallback_folder, app_id)) return std::move(*outcome);
    if (std::chrono::steady_clock::now() >= until) return asked;
    std::this_thread::sleep_for(LOOK_EVERY);
  }
}

Started start_after_close(const std::optional<fs::path>& data_folder, const std::optional<fs::path>& fallback_folder,
                          std::optional<std::string_view> app_id, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  auto started = start(data_folder, fallback_folder, app_id);
  while (std::holds_alternative<Closing>(started) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(LOOK_EVERY);
    started = start(data_folder, fallback_folder, app_id);
  }
  return started;
}

}  // namespace instance
