#include "process/instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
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

// The lock that needs no folder: a name in the abstract namespace of Unix sockets, bound for the
// user and the application and freed with the process, as the file lock is. Any user may bind
// any name there, so a name held by another user's process is no running copy of ours: this copy
// then runs unguarded rather than be kept from starting.
std::variant<Locked, Held, Refused> lock_by_name(std::string_view app_id) {
  const std::string name = fmt::format("{}-{}.lock", app_id, ::getuid());
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The leading zero byte puts the name in the abstract namespace.
  if (name.size() + 1 > sizeof address.sun_path) return Refused{"the name is too long"};
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const auto* where = reinterpret_cast<const sockaddr*>(&address);

  File own(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (own.get() < 0) return Refused{errno_text(errno)};
  if (::bind(own.get(), where, length) == 0) {
    if (::listen(own.get(), SOMAXCONN) != 0) return Refused{errno_text(errno)};
    return Locked{std::move(own)};
  }
  if (errno != EADDRINUSE) return Refused{errno_text(errno)};
  File probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (probe.get() < 0) return Refused{errno_text(errno)};
  if (::connect(probe.get(), where, length) != 0) return Refused{errno_text(errno)};
  ucred holder{};
  socklen_t size = sizeof holder;
  if (::getsockopt(probe.get(), SOL_SOCKET, SO_PEERCRED, &holder, &size) != 0) return Refused{errno_text(errno)};
  if (holder.uid != ::getuid()) return Refused{fmt::format("{} is held by another user", name)};
  return Held{};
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

bool Instance::raised(Instant now) {
  if (polled && now - *polled < POLL_EVERY) return false;
  polled = now;
  if (lock && by_name) let_knocks_go(*lock);
  if (!raise) return false;
  auto content = read_all(*raise);
  if (!content) return false;
  if (seen && *seen == *content) return false;
  seen = std::move(content);
  return true;
}

std::variant<Instance, AnotherCopy> start(const std::optional<fs::path>& data_folder,
                                          const std::optional<fs::path>& fallback_folder,
                                          std::optional<std::string_view> app_id) {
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
  if (app_id) {
    auto outcome = lock_by_name(*app_id);
    if (auto* locked = std::get_if<Locked>(&outcome)) {
      say("instance: the lock is taken by name instead\n");
      auto guard = watching(*data_folder, std::move(locked->lock));
      guard.by_name = true;
      return guard;
    }
    if (std::holds_alternative<Held>(outcome)) {
      if (auto failed = ask_to_come_forward(*data_folder / RAISE_NAME))
        say(fmt::format("instance: the running copy not asked to come forward: {}\n", *failed));
      return AnotherCopy{};
    }
    say(fmt::format("instance: no lock by name: {}\n", std::get<Refused>(outcome).why));
  }
  return watching(*data_folder, std::nullopt);
}

}  // namespace instance
