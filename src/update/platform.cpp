/*
 * Does the work of an update that depends on Linux: recognising a program folder, checking the
 * signature and the system version, unpacking the zip and starting the new copy. Both os-release
 * and the release file go through read_text and field. Unpacking makes two passes, so that names,
 * types and sizes are judged before anything is written. The functions share no changing state and
 * return their failures as values, either a message for the user or a short English reason.
 */
#include "update/platform.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <zip.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <memory>
#include <system_error>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/atomic_file.hpp"
#include "base/fd.hpp"
#include "text/i18n_format.hpp"
#include "update/platform_texts.hpp"
#include "update/update.hpp"

namespace update::built_in {
// Read by ours() on each call as hexadecimal text; if identity_of cannot use it, installing is
// refused before the website's announcement is looked at.
extern const std::string_view KEY;
}  // namespace update::built_in

namespace fs = std::filesystem;

namespace update::platform {

using namespace platform_texts;

namespace {

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  // Needed for blank text: substr with npos as its start would throw. The result is a view into
  // the caller's text and lives no longer than that.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

// A KEY=value file (os-release, the release file) as text: short by nature, so anything larger
// than this, or not a regular file, is read as empty.
constexpr std::uint64_t KEY_VALUE_LIMIT = 64 * 1024;

// Callers cannot tell an unreadable file from an empty one. Either way field finds nothing, so
// check_version refuses and system() gives none.
std::string read_text(const fs::path& file) {
  const auto bytes = base::read_file(file, KEY_VALUE_LIMIT);
  if (!bytes) return {};
  return {bytes->begin(), bytes->end()};
}

bool regular(const fs::path& p) {
  std::error_code ec;
  // Asks about the entry itself, so a link to a regular file does not count; neither does a
  // missing entry.
  return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

i18n::Message not_signed() {
  const std::string site = website();
  return i18n::format(NOT_SIGNED, site);
}

i18n::Message cannot_verify(const std::string& error) { return i18n::format(CANNOT_VERIFY, error); }

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// A read-only mapping of a whole file, unmapped and closed when it goes.
class Mapping {
 public:
  static std::expected<Mapping, std::string> of(const fs::path& file) {
    // Filled step by step so that its destructor closes the descriptor on each early return. The
    // message is built from errno before that destructor runs.
    Mapping m;
    m.fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (m.fd_ < 0) return std::unexpected(std::generic_category().message(errno));
    struct stat st {};
    if (::fstat(m.fd_, &st) != 0) return std::unexpected(std::generic_category().message(errno));
    m.size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null pointer and bytes() gives an
    // empty span.
    if (m.size_ > 0) {
      void* at = ::mmap(nullptr, m.size_, PROT_READ, MAP_PRIVATE, m.fd_, 0);
      if (at == MAP_FAILED) return std::unexpected(std::generic_category().message(errno));
      m.data_ = static_cast<const std::uint8_t*>(at);
    }
    return m;
  }
  // The source is left with -1 and null, so its destructor releases nothing. Its size may stay,
  // because both the destructor and bytes() look at the pointer first.
  Mapping(Mapping&& o) noexcept
      : fd_(std::exchange(o.fd_, -1)), data_(std::exchange(o.data_, nullptr)), size_(o.size_) {}
  Mapping& operator=(Mapping&&) = delete;
  ~Mapping() {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  std::span<const std::uint8_t> bytes() const { return {data_, data_ ? size_ : 0}; }

 private:
  Mapping() = default;
  int fd_ = -1;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

struct ZipCloser {
  // Closes the archive without writing anything back, which suits one opened for reading.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Zip = std::unique_ptr<zip_t, ZipCloser>;

// Each part of `name` below the destination, made as a real directory when missing.
std::expected<void, std::string> make_parents(const fs::path& destination, std::string_view name) {
  // What follows the last slash is not created: "a/b/c.txt" makes a and a/b, while "a/b/" makes
  // both of its parts. The name must already have passed unsafe_entry, since ".." is not looked
  // for here.
  fs::path at = destination;
  std::string_view rest = name;
  while (true) {
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const auto part = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    // Double slashes and "." add no level.
    if (part.empty() || part == ".") continue;
    at /= std::string(part);
    // An existing folder is normal, as many entries share their parents. EEXIST says only that
    // something has the name, so the check below refuses a file or a link there and nothing is
    // written through it.
    if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST)
      return std::unexpected(fmt::format("{}: {}", at.string(), std::generic_category().message(errno)));
    std::error_code ec;
    if (fs::symlink_status(at, ec).type() != fs::file_type::directory)
      return std::unexpected(fmt::format("{} is not a folder", at.string()));
  }
}

std::expected<void, std::string> unpack_file(zip_t* z, zip_uint64_t index, const fs::path& file,
                                             std::uint64_t size, mode_t mode) {
  std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(z, index, 0));
  if (!in) return std::unexpected(std::string(zip_strerror(z)));
  // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
  base::Fd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (out.get() < 0)
    return std::unexpected(fmt::format("{}: {}", file.string(), std::generic_category().message(errno)));
  std::vector<char> buffer(65536);
  std::uint64_t written = 0;
  while (true) {
    const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
    if (n < 0) return std::unexpected(std::string(zip_file_strerror(in.get())));
    if (n == 0) break;
    written += static_cast<std::uint64_t>(n);
    // Tested before the write, so no more than the announced size reaches the disk. This keeps the
    // cap on the total true, since unpack adds up announced sizes. An entry announced with 10
    // bytes that yields 12 is refused.
    if (written > size) return std::unexpected(fmt::format("{} is longer than announced", file.string()));
    if (!base::write_all(out.get(), buffer.data(), static_cast<std::size_t>(n)))
      return std::unexpected(fmt::format("{}: {}", file.string(), std::generic_category().message(errno)));
  }
  // The mode given to open is reduced by the umask: with 077, 0755 would become 0700. fchmod sets
  // the full mode, and the close is checked because a write error may appear only there.
  if (::fchmod(out.get(), mode) != 0 || !out.close())
    return std::unexpected(fmt::format("{}: {}", file.string(), std::generic_category().message(errno)));
  return {};
}

}  // namespace

// ---- the program folder -----------------------------------------------------------------------

fs::path executable_in(const fs::path& folder) { return folder / "bin" / std::string(EXECUTABLE); }

bool is_program_folder(const fs::path& folder) {
  std::error_code ec;
  // A symbolic link in any of these four places fails, because the link itself is examined. A
  // shared ec is enough: a failed lookup gives a type that matches neither test.
  return fs::symlink_status(folder, ec).type() == fs::file_type::directory &&
         fs::symlink_status(folder / "bin", ec).type() == fs::file_type::directory &&
         regular(executable_in(folder)) && regular(folder / std::string(RELEASE_FILE));
}

std::optional<std::string> field(std::string_view text, std::string_view key) {
  // A later line replaces an earlier one: "A=1" followed by "A=2" gives 2. "A=" gives an empty
  // text, while a missing key gives none.
  std::optional<std::string> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // Advanced before the line is judged, so that the skips below cannot repeat a line; a last
    // line without a line break ends the text.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != key) continue;
    std::string_view value = trim(line.substr(eq + 1));
    std::string out;
    // Shell quoting rules: between single quotes everything is literal.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
      out = value.substr(1, value.size() - 2);
    } else if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
      for (std::size_t i = 0; i < value.size(); ++i) {
        // Between double quotes a backslash disappears only before a double quote, a backslash, $
        // or a backtick: \$5 becomes $5, while \n keeps both characters.
        if (value[i] == '\\' && i + 1 < value.size() && std::string_view("\"\\$`").find(value[i + 1]) != std::string_view::npos)
          ++i;
        out += value[i];
      }
    } else {
      out = value;
    }
    found = std::move(out);
  }
  return found;
}

// ---- identity and signature -------------------------------------------------------------------

std::expected<Identity, i18n::Message> ours() { return identity_of(built_in::KEY); }

std::expected<Identity, i18n::Message> identity_of(std::string_view hex) {
  Identity identity;
  // Checked first, so that each pair taken below is complete.
  if (hex.size() != 2 * identity.key.size()) return std::unexpected(not_signed());
  for (std::size_t i = 0; i < identity.key.size(); ++i) {
    const auto pair = hex.substr(2 * i, 2);
    if (pair.find_first_not_of("0123456789abcdef") != std::string_view::npos)
      return std::unexpected(not_signed());
    // The outcome needs no check, because both characters are known to be hexadecimal digits: "0f"
    // gives 15.
    std::from_chars(pair.data(), pair.data() + 2, identity.key[i], 16);
  }
  // A text of the right length may still be no point of the curve.
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, identity.key.data(), identity.key.size()));
  if (!key) return std::unexpected(not_signed());
  return identity;
}

i18n::Message invalid_signature() { return BAD_SIGNATURE; }

std::expected<void, i18n::Message> check_signature(const fs::path& archive,
                                                   std::span<const std::uint8_t> signature,
                                                   const Identity& identity) {
  // Mapped as a whole because Ed25519 verification takes the message in one piece.
  auto mapped = Mapping::of(archive);
  if (!mapped) return std::unexpected(cannot_verify(mapped.error()));
  std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, identity.key.data(), identity.key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return std::unexpected(cannot_verify("the signature check could not be set up"));
  const auto bytes = mapped->bytes();
  // The order counts: the length of an Ed25519 signature is tested first, then the context is set
  // up, then the check runs. No digest is named, as Ed25519 has its own. The result is compared
  // with 1 because OpenSSL reports errors with other values, negative ones included.
  const bool good = signature.size() == 64 &&
                    EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), bytes.data(), bytes.size()) == 1;
  if (!good) {
    spdlog::warn("update refused: the archive's signature ({} bytes) does not match this copy's key",
                 signature.size());
    return std::unexpected(invalid_signature());
  }
  return {};
}

// ---- the system -------------------------------------------------------------------------------

std::optional<System> system(const fs::path& file) {
  std::string text;
  if (!file.empty()) {
    text = read_text(file);
  } else {
    text = read_text("/etc/os-release");
    // The fallback location that os-release defines, used when the first file is missing,
    // unreadable or empty.
    if (text.empty()) text = read_text("/usr/lib/os-release");
  }
  auto version = field(text, "VERSION_ID");
  // Some distributions have no version number. None is returned, and verify then has nothing to
  // compare.
  if (!version) return std::nullopt;
  return System{field(text, "ID").value_or("linux"), field(text, "ID_LIKE").value_or(""),
                field(text, "NAME").value_or("Linux"), std::move(*version)};
}

std::optional<std::vector<std::uint64_t>> os_version(std::string_view text) {
  text = trim(text);
  std::vector<std::uint64_t> parts;
  while (true) {
    const auto dot = text.find('.');
    // For the last part dot is npos, and substr then takes the rest.
    std::string_view part = text.substr(0, dot);
    if (part.starts_with('+')) part.remove_prefix(1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
    // The whole part must be a number: "22.04" gives 22 and 4, while "22.04-beta", "22." and an
    // empty text give none.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    parts.push_back(n);
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

std::string read_release(const fs::path& folder) {
  return read_text(folder / std::string(RELEASE_FILE));
}

std::expected<void, i18n::Message> check_system(const fs::path& folder, const System& system) {
  const std::string release = read_release(folder);
  const auto minimum = field(release, "MINIMUM_SYSTEM_VERSION");
  // A release without a stated minimum runs anywhere as far as this check goes.
  if (!minimum) return {};
  // Version numbers of two distributions say nothing about each other.
  if (const auto meant = field(release, "SYSTEM_ID"); meant && *meant != system.id) {
    // ID_LIKE is a list of words separated by spaces. Whole words are compared: in "rhel fedora",
    // "fedora" matches and "fed" does not.
    bool derived = false;
    std::string_view like = system.id_like;
    while (!like.empty() && !derived) {
      const auto space = like.find(' ');
      derived = like.substr(0, space) == *meant;
      like.remove_prefix(space == std::string_view::npos ? like.size() : space + 1);
    }
    // An unrelated distribution is let through, as its version numbers cannot prove it too old.
    if (!derived) return {};
  }
  auto need = os_version(*minimum);
  auto have = os_version(system.version);
  // The same holds for a version that is not made of numbers: it cannot be compared, so it is
  // accepted.
  if (!need || !have) return {};
  // Trailing zeros go first, or version 12 would count as older than a required 12.0. Parts are
  // compared as numbers, so 22.10 is newer than 22.9.
  for (auto* v : {&*need, &*have})
    while (!v->empty() && v->back() == 0) v->pop_back();
  // Compared part by part; when one is a prefix of the other, the longer one is the larger.
  if (std::lexicographical_compare(have->begin(), have->end(), need->begin(), need->end())) {
    const std::string& m = *minimum;
    const std::string& n = system.name;
    return std::unexpected(i18n::format(SYSTEM_TOO_OLD, n, m));
  }
  return {};
}

std::expected<void, i18n::Message> verify(const fs::path& folder) {
  const auto here = system();
  // An unknown system is accepted; a refusal needs both versions.
  if (!here) return {};
  return check_system(folder, *here);
}

// ---- unpacking --------------------------------------------------------------------------------

std::optional<std::string> unsafe_entry(std::string_view name, std::optional<std::uint32_t> unix_mode) {
  if (name.empty()) return std::string("an entry without a name");
  if (name.front() == '/') return fmt::format("“{}” is an absolute path", name);
  // Compares whole parts between slashes, so "a/../b" is refused while "a..b" is an ordinary name.
  for (std::string_view rest = name; !rest.empty();) {
    const auto slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return fmt::format("“{}” leads out of the folder", name);
    rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
  }
  // Without a Unix mode the name alone decides. Type 0 means that the archive recorded none, and
  // such an entry is let through as a file or folder.
  if (unix_mode) {
    const auto type = *unix_mode & S_IFMT;
    if (type == S_IFLNK) return fmt::format("“{}” is a link", name);
    if (type != 0 && type != S_IFREG && type != S_IFDIR) return fmt::format("“{}” is a special file", name);
  }
  return std::nullopt;
}

std::expected<void, std::string> unpack(const fs::path& archive, const fs::path& destination,
                                        std::uint64_t unpacked) {
  int error = 0;
  // ZIP_CHECKCONS asks libzip for stricter consistency checks and makes an inconsistent archive
  // fail to open.
  Zip z(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return std::unexpected(text);
  }
  struct Entry {
    zip_uint64_t index;
    std::string name;
    std::uint64_t size;
    std::optional<std::uint32_t> mode;
  };
  // Every entry is judged before the first byte is written.
  std::vector<Entry> entries;
  std::uint64_t sum = 0;
  const zip_int64_t count = zip_get_num_entries(z.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    // libzip marks which fields it filled. Without a name or a size an entry cannot be judged, so
    // the archive is refused.
    if (zip_stat_index(z.get(), index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE))
      return std::unexpected(std::string(zip_strerror(z.get())));
    // Stays at the largest value instead of wrapping, because a wrapped sum could be small and
    // slip under the cap.
    sum = st.size > UINT64_MAX - sum ? UINT64_MAX : sum + st.size;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    std::optional<std::uint32_t> mode;
    // Zip entries made on Unix keep the mode in the upper 16 bits: 0x81A40000 gives octal 100644,
    // a regular file with 0644. Attributes from other systems mean something else and leave the
    // mode unset.
    if (zip_file_get_external_attributes(z.get(), index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX)
      mode = attributes >> 16;
    if (auto refused = unsafe_entry(st.name, mode)) return std::unexpected(*refused);
    entries.push_back({index, st.name, st.size, mode});
  }
  if (sum > unpacked) return std::unexpected(fmt::format("{} bytes", sum));

  for (const Entry& e : entries) {
    // Either sign is enough, since some archives mark a folder only by its slash and others by its
    // mode.
    const bool folder = e.name.ends_with('/') || (e.mode && (*e.mode & S_IFMT) == S_IFDIR);
    // The added slash makes make_parents create the last part as well. If the name already ends in
    // one, the empty part between the two is skipped.
    if (auto made = make_parents(destination, folder ? e.name + "/" : e.name); !made)
      return std::unexpected(made.error());
    if (folder) continue;
    // Only the permission bits are kept, so set-user-ID and similar bits are dropped. An entry
    // without a mode, or with no permission at all, gets 0644.
    const mode_t bits = e.mode && (*e.mode & 0777) != 0 ? static_cast<mode_t>(*e.mode & 0777) : 0644;
    if (auto done = unpack_file(z.get(), e.index, destination / e.name, e.size, bits); !done)
      return std::unexpected(done.error());
  }
  return {};
}

// ---- relaunch ---------------------------------------------------------------------------------

Command relaunch_command(const fs::path& folder, const std::vector<std::string>& args) {
  // The program's path appears twice: as the file to run and, by convention, as its own first
  // argument, before the caller's.
  Command command{executable_in(folder), {executable_in(folder).string()}};
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

std::expected<pid_t, std::string> start_after(pid_t waited, const Command& command) {
  // Everything the child needs is made before the fork: after it, only calls that are safe in a
  // copy of a process with threads (no allocation, no locks) may run.
  const std::string program = command.program.string();
  std::vector<char*> argv;
  // The pointers refer to the strings in command, which the child has in its own copy of memory
  // until execv.
  for (const std::string& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // Taken before the fork, because getpid in the child would give the child's own number.
  const pid_t parent = ::getpid();

  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(std::generic_category().message(errno));
  // The caller goes on at once; the rest of the function runs in the child, which leaves it
  // through execv or _exit.
  if (child > 0) return child;

  ::setpgid(0, 0);
  // The single-instance lock and every other file of this process would otherwise stay open
  // while waiting, and in the new version after it.
  ::close_range(3, ~0U, 0);
  const int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // If one of the standard descriptors was closed before, open may have returned a number from 0
    // to 2, which must then stay open.
    if (null > 2) ::close(null);
  }
  for (int checks = 0;; ++checks) {
    // The parent that forked this process is seen to end as soon as it does (this process is
    // then handed to another); any other process once it is gone and reaped.
    const bool there = waited == parent ? ::getppid() == parent : (::kill(waited, 0) == 0 || errno == EPERM);
    // kill with signal 0 sends nothing and just asks whether the process exists; EPERM means that
    // it does but belongs to another user.
    if (!there) break;
    // 600 pauses of 0.2 seconds make about two minutes. After that the child gives up and the new
    // version is not started.
    if (checks >= 600) ::_exit(1);
    const timespec pause{0, 200'000'000};
    ::nanosleep(&pause, nullptr);
  }
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace update::platform
