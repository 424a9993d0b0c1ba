// The zip attached to a report, made in memory with libzip, and the tails of the log files it
// carries. Recordings are what makes a bundle large, so they are what goes when it is too large.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fmt/format.h>

#include "base/fd.hpp"
#include "process/logging.hpp"
#include "report/report.hpp"

namespace report {
namespace {

struct ZipDeleter {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceDeleter {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Zip = std::unique_ptr<zip_t, ZipDeleter>;
using Source = std::unique_ptr<zip_source_t, SourceDeleter>;

// 1980-01-01 00:00:00, the earliest time the zip format can hold: the same files give the same
// bytes whenever they are zipped.
constexpr zip_uint16_t DOS_TIME = 0;
constexpr zip_uint16_t DOS_DATE = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t DEFLATE_LEVEL = 6;

std::optional<std::vector<std::uint8_t>> read_all(zip_source_t* source) {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(source, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
  if (zip_source_open(source) != 0) return std::nullopt;
  std::vector<std::uint8_t> bytes(stat.size);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const zip_int64_t n = zip_source_read(source, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  zip_source_close(source);
  if (done != bytes.size()) return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> zip_files(const std::vector<Attachment>& files) {
  Source out(zip_source_buffer_create(nullptr, 0, 0, nullptr));
  if (!out) return std::nullopt;
  Zip archive(zip_open_from_source(out.get(), ZIP_TRUNCATE, nullptr));
  if (!archive) return std::nullopt;
  // The archive releases its source when it closes; ours must outlive that to be read.
  zip_source_keep(out.get());

  for (const auto& file : files) {
    zip_source_t* data =
        zip_source_buffer(archive.get(), file.content.data(), file.content.size(), 0);
    if (!data) return std::nullopt;
    const zip_int64_t index = zip_file_add(archive.get(), file.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // A second file of the same name lands here: no bundle rather than a wrong one.
      zip_source_free(data);
      return std::nullopt;
    }
    const auto at = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, DEFLATE_LEVEL) != 0 ||
        zip_file_set_dostime(archive.get(), at, DOS_TIME, DOS_DATE, 0) != 0)
      return std::nullopt;
  }
  if (zip_close(archive.get()) != 0) return std::nullopt;
  static_cast<void>(archive.release());
  return read_all(out.get());
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bundle(std::vector<Attachment> files, std::uint64_t limit) {
  if (files.empty()) return std::nullopt;
  auto first = zip_files(files);
  if (!first || first->size() <= limit) return first;

  std::erase_if(files, [](const Attachment& file) { return file.name.ends_with(".wav"); });
  const std::string note =
      fmt::format("The recordings made the bundle {} bytes: left out.\n", first->size());
  files.push_back({std::string(LEFT_OUT_NAME), std::vector<std::uint8_t>(note.begin(), note.end())});
  return zip_files(files);
}

std::optional<std::vector<std::uint8_t>> file_tail(const std::filesystem::path& file,
                                                   std::uint64_t size) {
  // A log is a regular file of its own; anything else in its place is not sent: a pipe would
  // never end, and a link or a second name would carry some other file into the report.
  base::Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) return std::nullopt;
  const auto whole = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  const std::uint64_t keep = std::min(whole, size);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(keep));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const auto at = static_cast<off_t>(whole - keep + got);
    const ssize_t n = ::pread(fd.get(), bytes.data() + got, bytes.size() - got, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // cut short while read: what is there is the tail
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> log_tail(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return std::nullopt;
  return file_tail(*data_folder / logging::LOG_NAME, LOG_TAIL);
}

std::optional<std::vector<std::uint8_t>> previous_log_tail(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return std::nullopt;
  return file_tail(*data_folder / logging::PREVIOUS_LOG_NAME, PREVIOUS_LOG_TAIL);
}

}  // namespace report
