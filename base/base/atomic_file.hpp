// Replacing a file so that a crash or a full disk never leaves it half-written: the new bytes go
// to a file beside the target (the target's name with its extension replaced by `temp_extension`),
// which is synced, renamed over the target, and the folder synced. And reading one whole.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Refuses (with the system's error) when the folder does not exist or any step fails; the target
// is then unchanged and the temporary file removed.
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes,
                                                  std::string_view temp_extension = "tmp");
std::expected<void, std::error_code> replace_file(const std::filesystem::path& target,
                                                  std::string_view text,
                                                  std::string_view temp_extension = "tmp");

// A whole file's bytes. Every failure is an error value, a folder in the file's place (EISDIR)
// included: a stream reading a folder throws from deep inside the library instead.
std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& file);

// Syncs a folder's entry list to disk, after a rename into it.
std::expected<void, std::error_code> sync_folder(const std::filesystem::path& folder);

}  // namespace base
