// Files written and read whole, the one way every module does it. Replacing a file so that a
// crash or a full disk never leaves it half-written: the new bytes go to a file beside the target
// (the target's name with its extension replaced by `temp_extension`), which is synced, renamed
// over the target, and the folder synced. Reading one whole, only when it is a regular file of a
// size that fits its kind: a pipe or a device planted in a file's place must not stall or fill
// the program.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/fd.hpp"

namespace base {

// The refusals of `read_file` that the system has no error number for.
enum class FileError { NotRegular = 1, TooLarge };
const std::error_category& file_category();
std::error_code make_error_code(FileError e);

// How an open folder's entries, or an open file's bytes, are flushed to the disk: fsync(2) unless
// a test puts a fake in its place (file systems differ in what they answer).
using FolderSync = int (*)(int fd);

// Refuses (with the system's error) when the folder does not exist or any step fails; the target
// is then unchanged and the temporary file removed. The temporary file is always made afresh: a
// file or link left in its place is removed first, never written through.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::string_view temp_extension = "tmp",
                                                  FolderSync sync = nullptr);
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view text,
                                                  std::string_view temp_extension = "tmp",
                                                  FolderSync sync = nullptr);

// A whole file's bytes, at most `limit` of them. Every failure is an error value: a missing file
// (no_such_file_or_directory), a folder in the file's place (EISDIR), anything else that is not a
// regular file, a link to one included (FileError::NotRegular, found without waiting for a
// writer), and a file longer than `limit` (FileError::TooLarge). A stop asked is seen between two
// blocks of a long read (operation_canceled).
std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& file,
                                                                    std::uint64_t limit,
                                                                    const std::stop_token& stop = {});

// A regular file opened for reading, refused as `read_file` refuses it.
std::expected<Fd, std::error_code> open_for_reading(const std::filesystem::path& file);
// The whole of an open file from its start, at most `limit` bytes, refused as `read_file` refuses
// a file too long. The descriptor's position is left alone, so threads may read one file at once.
std::expected<std::vector<std::uint8_t>, std::error_code> read_whole(const Fd& fd, std::uint64_t limit,
                                                                     const std::stop_token& stop = {});

// A regular file opened for writing where it stands, created when missing (0666 before the
// mask), never truncated: a link at the name, a pipe, a device or anything else that is not a
// regular file is refused (FileError::NotRegular; a folder: EISDIR) without waiting for a reader
// and without touching what it points to.
std::expected<Fd, std::error_code> open_for_writing(const std::filesystem::path& file);

// Syncs a folder's entry list to disk, after a rename into it. A file system that cannot sync a
// folder (EINVAL, ENOSYS, EOPNOTSUPP) passes: the rename is as durable there as it gets, and
// calling it a failure would refuse every save on such a disk.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder, FolderSync sync = nullptr);
// Moves a file into `folder` (which must exist) under "{stem}{extension}", or "{stem}-1{extension}",
// "-2", … when that name is taken: a file moved aside never takes the place of one moved earlier.
// Both folders are synced after the rename. The new path, or the system's error with the file
// left where it was (unless only a sync failed).
std::expected<std::filesystem::path, std::error_code> move_to_free_name(const std::filesystem::path& file,
                                                                        const std::filesystem::path& folder,
                                                                        std::string_view stem,
                                                                        std::string_view extension);

// Gives a file a second name in its own folder, "{stem}{extension}" or the first free one as
// `move_to_free_name` chooses it, and leaves it where it is: a later replacement of the file (a
// rename over it) leaves the bytes under the new name alone, and until then nothing is moved, so
// that a process that ends before it could write the replacement leaves the file where it was.
// When the file already has a name of that form (an earlier run gave it one), that name. The
// folder is synced. The system's error when the file system has no such names (EPERM, EXDEV…).
std::expected<std::filesystem::path, std::error_code> link_to_free_name(const std::filesystem::path& file,
                                                                        std::string_view stem,
                                                                        std::string_view extension,
                                                                        std::string_view earlier_prefix);

// The name "{prefix}…{extension}" in the file's own folder under which the same file stands too
// (as `link_to_free_name` gave it); none when the file has no second name of that form.
std::optional<std::filesystem::path> second_name(const std::filesystem::path& file, std::string_view prefix,
                                                 std::string_view extension);

// Flushes the bytes of a file that was written and closed elsewhere, before a rename makes it part
// of what is kept: a power cut must not leave a durable record that names a file still empty. A
// link at the name is refused (ELOOP) rather than followed; a file system that cannot sync passes,
// as for a folder.
std::expected<void, std::error_code> sync_file(const std::filesystem::path& file, FolderSync sync = nullptr);

}  // namespace base

template <>
struct std::is_error_code_enum<base::FileError> : std::true_type {};
