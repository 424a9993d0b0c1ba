// The session journal of one amplifier: what it held before a measurement session changed it,
// kept in a file of its own so that the unit can be put back after a crash, a forced quit or an
// unplugged cable. This module owns the file: its name in the journal folder, its JSON form, the
// durable replacement, the read with its refusals, the removal and the archive. The amplifier
// manager calls it on the UI thread; it keeps no state.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ampwire/eq.hpp"
#include "ampwire/status.hpp"
#include "text/i18n.hpp"

namespace journal {

inline constexpr std::uint32_t FORMAT = 1;
inline constexpr std::size_t IMAGE_LEN = 1536;
inline constexpr std::string_view ARCHIVE_FOLDER = "archive";

// A ZEV3-213 preset sector image: exactly 1,536 bytes.
class Image {
 public:
  // Refuses any other length ("Sector image of {} bytes instead of 1536.").
  static std::expected<Image, i18n::Message> make(std::vector<std::uint8_t> bytes);

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  friend bool operator==(const Image&, const Image&) = default;

 private:
  explicit Image(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::vector<std::uint8_t> bytes_;
};

struct Journal {
  std::uint32_t format = FORMAT;
  std::string serial;
  std::uint8_t preset = 1;
  std::uint64_t created_unix_s = 0;
  double volume_db = 0;
  ampwire::status::Source input;
  bool eq_active = false;
  std::array<bool, 3> channel_mutes{};
  bool global_mute = false;
  std::optional<Image> original;
  std::optional<Image> temporary;
  std::optional<ampwire::eq::EqBlock> input_eq;
  std::optional<std::uint8_t> fir_flags;

  // Nothing when the journal is consistent, else the first fault in English ("format 2 instead
  // of 1", "preset 4 outside 1..=3", "volume of inf dB", "a temporary program without the
  // original one", "an input EQ that cannot be written back (…)").
  std::optional<std::string> check() const;
};

// The 256 bytes of a block in its stored layout: words, records, 0xFF 0xFF, the CRC as stored.
std::array<std::uint8_t, ampwire::eq::BLOCK_LEN> block_bytes(const ampwire::eq::EqBlock& block);

// The file name of a serial, without ".json": the serial with every character other than an
// ASCII letter, digit, "_" or "-" replaced by one "_" ("unknown" when empty). When a character
// was replaced, "~" and eight hexadecimal digits of a hash of the raw serial follow, so that
// "A.B" and "A_B" never share a file.
std::string name(std::string_view serial);
// The name before that distinction was made; journals saved under it are still read.
std::string plain_name(std::string_view serial);
std::filesystem::path path(const std::filesystem::path& folder, std::string_view serial);

// The pretty JSON text, keys in their fixed order, no newline after the closing brace.
std::expected<std::string, std::string> to_text(const Journal& journal);

// Checks, then replaces the serial's file durably. Refuses (not_saved) a journal that fails its
// check, and a file in place that belongs to another serial; an earlier file of the serial is
// left untouched by any failure.
std::expected<void, i18n::Message> save(const std::filesystem::path& folder, const Journal& journal);
// Nothing when the serial has no file; the journal when its file is sound and is this serial's.
std::expected<std::optional<Journal>, i18n::Message> load(const std::filesystem::path& folder,
                                                          std::string_view serial);
// One file's bytes; `file` only names it in the messages.
std::expected<Journal, i18n::Message> parse(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
// Deletes the serial's file; a missing file is success, a file of another serial is left alone.
std::expected<void, i18n::Message> remove(const std::filesystem::path& folder, std::string_view serial);
// Moves the serial's file into "archive" under "{name}-{seconds}.json" (then "-1", "-2", …).
std::expected<std::filesystem::path, i18n::Message> archive(const std::filesystem::path& folder,
                                                            std::string_view serial);
std::expected<std::filesystem::path, i18n::Message> archive_file(const std::filesystem::path& file,
                                                                 const std::filesystem::path& folder,
                                                                 std::string_view file_name, std::uint64_t seconds);
// Makes a folder's entries durable, by the rule every atomic write follows: folders that cannot
// be synced (EINVAL, ENOSYS, EOPNOTSUPP) pass.
std::expected<void, std::error_code> sync_dir(const std::filesystem::path& folder);
// Whole seconds since the Unix epoch; 0 before it.
std::uint64_t now_unix_s();

// The refusals, each with the file's path and a cause.
i18n::Message unreadable(const std::filesystem::path& file, std::string_view cause);
i18n::Message not_removed(const std::filesystem::path& file, std::string_view cause);
i18n::Message not_archived(const std::filesystem::path& file, std::string_view cause);
i18n::Message damaged(const std::filesystem::path& file, std::string_view cause);
i18n::Message not_saved(const std::filesystem::path& file, std::string_view cause);
i18n::Message other_unit(const std::filesystem::path& file, std::string_view stored_serial);
i18n::Message newer_format(const std::filesystem::path& file, std::uint32_t format);

}  // namespace journal
