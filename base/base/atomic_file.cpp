#include "base/atomic_file.hpp"

#include "base/fd.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace base {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

class FileCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "file"; }
  std::string message(int e) const override {
    switch (static_cast<FileError>(e)) {
      case FileError::NotRegular:
        return "not a regular file";
      case FileError::TooLarge:
        return "too large for a file of its kind";
    }
    return "unknown file error";
  }
};

int plain_fsync(int fd) { return ::fsync(fd); }

// A fresh temporary file: never one that exists, never through a link. One left by a crash (or
// planted) is removed and the creation tried once more; a second collision is someone racing us.
std::expected<Fd, std::error_code> create_fresh(const std::filesystem::path& temp) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() >= 0) return fd;
    if (errno != EEXIST || attempt > 0) return std::unexpected(last_error());
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return std::unexpected(last_error());
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace

const std::error_category& file_category() {
  static const FileCategory category;
  return category;
}

std::error_code make_error_code(FileError e) { return {static_cast<int>(e), file_category()}; }

std::expected<Fd, std::error_code> open_for_reading(const std::filesystem::path& file) {
  // Without O_NONBLOCK, opening a pipe waits for a writer that never comes.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(info.st_mode)) return std::unexpected(make_error_code(FileError::NotRegular));
  return fd;
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_whole(const Fd& fd, std::uint64_t limit,
                                                                     const std::stop_token& stop) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (size > limit) return std::unexpected(make_error_code(FileError::TooLarge));

  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  std::uint8_t chunk[65536];
  for (std::size_t blocks = 0;; ++blocks) {
    // Checked once a megabyte: a read of hundreds of them must not hold up a close.
    if (blocks % 16 == 0 && stop.stop_requested()) {
      return std::unexpected(std::make_error_code(std::errc::operation_canceled));
    }
    const ssize_t n = ::pread(fd.get(), chunk, sizeof chunk, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(last_error());
    if (n == 0) return bytes;
    // A file that grows while it is read is held to the same bound.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      return std::unexpected(make_error_code(FileError::TooLarge));
    }
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& file,
                                                                    std::uint64_t limit, const std::stop_token& stop) {
  auto fd = open_for_reading(file);
  if (!fd) return std::unexpected(fd.error());
  return read_whole(*fd, limit, stop);
}

std::expected<Fd, std::error_code> open_for_writing(const std::filesystem::path& file) {
  // O_NONBLOCK: opening a pipe for writing would otherwise wait for a reader.
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (fd.get() < 0) {
    // A link (ELOOP) or a pipe without a reader (ENXIO) is a name not to write through.
    if (errno == ELOOP || errno == ENXIO) return std::unexpected(make_error_code(FileError::NotRegular));
    return std::unexpected(last_error());
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(make_error_code(FileError::NotRegular));
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(last_error());
  return fd;
}

namespace {

// A file system that cannot sync (EINVAL, ENOSYS, EOPNOTSUPP) passes: what it holds is as durable
// there as it gets, and calling it a failure would refuse every save on such a disk.
std::expected<void, std::error_code> synced(const Fd& fd, FolderSync sync) {
  if ((sync ? sync : plain_fsync)(fd.get()) != 0) {
    const int e = errno;
    if (e == EINVAL || e == ENOSYS || e == EOPNOTSUPP) return {};
    return std::unexpected(std::error_code(e, std::generic_category()));
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder, FolderSync sync) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return std::unexpected(last_error());
  return synced(dir, sync);
}

std::expected<void, std::error_code> sync_file(const std::filesystem::path& file, FolderSync sync) {
  // Read-only is enough: fsync flushes the file, whichever descriptor names it. O_NONBLOCK: a pipe
  // planted at the name must not hold the save.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(last_error());
  return synced(fd, sync);
}

std::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& file,
                                                                        const std::filesystem::path& folder,
                                                                        std::string_view stem,
                                                                        std::string_view extension) {
  // rename(2) replaces what it finds: the name is first reserved by creating it exclusively.
  std::filesystem::path reserved;
  for (std::uint64_t counter = 0;; ++counter) {
    const std::string name =
        std::string(stem) + (counter == 0 ? std::string() : "-" + std::to_string(counter)) + std::string(extension);
    reserved = folder / name;
    Fd fd(::open(reserved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.get() >= 0) break;
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  if (::rename(file.c_str(), reserved.c_str()) != 0) {
    const auto ec = last_error();
    ::unlink(reserved.c_str());
    return std::unexpected(ec);
  }
  if (auto s = sync_folder(folder); !s) return std::unexpected(s.error());
  if (auto s = sync_folder(file.parent_path()); !s) return std::unexpected(s.error());
  return reserved;
}

std::optional<std::filesystem::path> second_name(const std::filesystem::path& file, std::string_view prefix,
                                                 std::string_view extension) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || info.st_nlink < 2) return std::nullopt;
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(extension)) continue;
    struct stat other {};
    if (::lstat(it->path().c_str(), &other) == 0 && other.st_dev == info.st_dev && other.st_ino == info.st_ino) {
      return it->path();
    }
  }
  return std::nullopt;
}

std::expected<std::filesystem::path, std::error_code> link_to_free_name(const std::filesystem::path& file,
                                                                        std::string_view stem,
                                                                        std::string_view extension,
                                                                        std::string_view earlier_prefix) {
  const std::filesystem::path folder = file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return std::unexpected(last_error());
  if (auto earlier = second_name(file, earlier_prefix, extension)) return *earlier;
  std::filesystem::path named;
  for (std::uint64_t counter = 0;; ++counter) {
    std::string name(stem);
    if (counter > 0) {
      name += '-';
      name += std::to_string(counter);
    }
    name += extension;
    named = folder / name;
    // No flag: a link at `file` gets a second name itself, never what it points to.
    if (::linkat(AT_FDCWD, file.c_str(), AT_FDCWD, named.c_str(), 0) == 0) break;
    if (errno != EEXIST) return std::unexpected(last_error());
  }
  if (auto s = sync_folder(folder); !s) return std::unexpected(s.error());
  return named;
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::string_view temp_extension, FolderSync sync) {
  std::filesystem::path temp = target;
  temp.replace_extension(std::string(temp_extension));
  auto fail = [&](std::error_code ec) -> std::expected<void, std::error_code> {
    ::unlink(temp.c_str());
    return std::unexpected(ec);
  };

  auto fd = create_fresh(temp);
  if (!fd) return std::unexpected(fd.error());
  if (!write_all(fd->get(), reinterpret_cast<const char*>(bytes.data()), bytes.size())) return fail(last_error());
  if (::fsync(fd->get()) != 0) return fail(last_error());
  if (!fd->close()) return fail(last_error());
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(last_error());
  return sync_folder(target.parent_path(), sync);
}

std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view text,
                                                  std::string_view temp_extension, FolderSync sync) {
  return replace_file(
      target,
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
      temp_extension, sync);
}

}  // namespace base
