// The installation of a release in place of this copy's program folder: download into a private
// folder, size, SHA-256 and signature checked before anything is unpacked, unpacking beside the
// folder, the system and version checks, and the swap with a put-back when it fails half-way.
// Runs on the updater's "update install" thread (app/update.hpp), which the update card follows
// through `Progress`; the exit step freezes swaps with `freeze_swaps`.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/i18n.hpp"
#include "update/platform.hpp"
#include "update/update.hpp"

namespace update {

// Shared between the install thread (writer of done, total and stage) and the UI (reader, and
// writer of cancel), without a lock.
struct Progress {
  enum Stage : std::uint8_t { DOWNLOADING = 0, CHECKING = 1, PLACING = 2 };

  // Bytes of the archive written so far.
  std::atomic<std::uint64_t> done{0};
  // The response's announced length, else the manifest's size; 0 until the response arrives.
  std::atomic<std::uint64_t> total{0};
  // Only grows: downloading, checking the new version, putting it in place.
  std::atomic<std::uint8_t> stage{DOWNLOADING};
  // Set by the UI; honoured until the swap begins.
  std::atomic<bool> cancel{false};
};

// A name beside `path`: ".<file name>.<word><suffix>" in its parent folder.
std::filesystem::path beside(const std::filesystem::path& path, std::string_view word,
                             std::string_view suffix);

// The working folders of one attempt: staging and previous beside the program folder (so that the
// final moves are renames on one file system), work in the temporary folder. Each attempt of the
// process has its own suffix "-<pid>-<counter>".
struct Folders {
  std::filesystem::path staging;
  std::filesystem::path previous;
  std::filesystem::path work;

  static Folders of(const std::filesystem::path& folder);
};

// The caps of an attempt.
struct Limits {
  std::uint64_t body = 524'288'000;          // the downloaded archive (500 MiB)
  std::uint64_t unpacked = 2'147'483'648;    // the archive's contents together (2 GiB)
  std::uint64_t signature = 4096;            // the downloaded signature
};

// What an installation relies on besides the release. The standard one is the maker's service,
// this copy's compiled-in key and this system; tests give their own server and key.
struct Setup {
  Service service;
  std::function<std::expected<platform::Identity, i18n::Message>()> identity = platform::ours;
  // The checks of the unpacked program folder.
  std::function<std::expected<void, i18n::Message>(const std::filesystem::path&)> verify = platform::verify;
  Limits limits = {};

  static Setup standard();
};

// Replaces the program folder `folder` with the release; success, or why not (the folder is then
// as it was, except after a failed put-back, whose message names where the old copy lies).
// Blocking; stopped through `progress.cancel` before each downloaded piece and after each check.
std::expected<void, i18n::Message> install(const Release& release, const std::filesystem::path& folder,
                                           Progress& progress);
std::expected<void, i18n::Message> install_with(const Release& release, const std::filesystem::path& folder,
                                                Progress& progress, const Setup& setup);

// The file's size must be `size` and its SHA-256 `digest` (64 lower-case hexadecimal digits).
std::expected<void, i18n::Message> check_archive(const std::filesystem::path& archive, std::uint64_t size,
                                                 std::string_view digest);

// Unpacks the archive into `destination` with `platform::unpack`, which refuses contents above
// `unpacked` bytes together and unsafe entries before writing anything. The reason (English).
std::expected<void, std::string> extract(const std::filesystem::path& archive,
                                         const std::filesystem::path& destination,
                                         std::uint64_t unpacked = Limits{}.unpacked);

// The single program folder at the top of `folder`; none when there is none or several.
std::optional<std::filesystem::path> folder_in(const std::filesystem::path& folder);

// The release file's VERSION must be the release's version.
std::expected<void, i18n::Message> check_version(const std::filesystem::path& folder, const SemVer& version);

// Moves `folder` to `previous` and `fresh` to `folder`; when the second move fails, moves the old
// one back. The old copy is removed after success. Refused once swaps are frozen.
std::expected<void, i18n::Message> swap(const std::filesystem::path& folder, const std::filesystem::path& fresh,
                                        const std::filesystem::path& previous);

// Waits for a swap under way, then refuses every later one in this process. For the exit.
void freeze_swaps();

// Removes a file or a folder with everything in it, never following a link (a link is removed,
// not what it points to). Errors are the caller's to log.
std::error_code remove_tree(const std::filesystem::path& path);

// Starts the program folder's executable with `args` once this process has ended; logs whether
// it could be arranged. For the exit, after an installation the user asked to open.
void relaunch(const std::filesystem::path& folder, const std::vector<std::string>& args);

// The messages of a failed attempt.
i18n::Message stopped();
i18n::Message download_failed(std::string_view error);
i18n::Message bad_archive(std::string_view reason);
i18n::Message not_replaced(std::string_view error);
i18n::Message copy_first();

}  // namespace update
