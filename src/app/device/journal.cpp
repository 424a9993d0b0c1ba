/*
 * Keeps one JSON record per amplifier serial on disk, holding the settings and sector images
 * needed to put the unit back. Saving checks the record, turns it into text and replaces the file;
 * loading goes the other way, judging the format number before the fields and checking the
 * finished record again. File names derive from the serial, and loading, removing and archiving
 * also look under the plain name of older journals. A file that holds another serial's journal is
 * left in place by all of them. The functions share no state in memory, and failures come back as
 * messages that name the file.
 */
#include "app/device/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iterator>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/device/journal_texts.hpp"
#include "base/atomic_file.hpp"
#include "base/bytes.hpp"
#include "base/hex.hpp"
#include "base/numbers.hpp"
#include "design/model.hpp"
#include "text/i18n_format.hpp"
#include "text/json_read.hpp"
#include "text/json_text.hpp"

namespace journal {
namespace {

using namespace journal_texts;

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr std::string_view DISPLAY_NAME = "Quellor System Setup";
// A journal takes some seven kilobytes; a file far larger is not one.
constexpr std::uint64_t FILE_LIMIT = 1 << 20;
// A journal's objects have a dozen named members at most.
constexpr std::size_t FILE_KEYS = 1024;

// The ranges are spelled out so that the result does not change with the locale, as std::isalnum's
// may.
bool plain_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// FNV-1a: stable across runs and platforms, which is all a file name needs.
std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  // Bytes are taken as unsigned: a signed char above 0x7F would be extended to a negative number
  // and change the hash.
  for (unsigned char c : text) {
    h ^= c;
    // The product wraps at 32 bits, as the hash intends. Changing a constant or the order of the
    // two steps would give other file names, and journals already on disk would no longer be
    // found.
    h *= 16777619u;
  }
  return h;
}

std::string shown(const fs::path& file) { return file.string(); }

// Fills the path first and the cause second, so each text passed here must have its placeholders
// in that order.
i18n::Message templated(const fs::path& file, std::string_view cause, const i18n::Texts& texts) {
  const auto p = shown(file);
  return i18n::format(texts, p, cause);
}

std::string error_text(std::error_code ec) { return ec.message(); }
// Must be called right after the failing system call, before another one can overwrite errno.
std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

// ---- the JSON reader's texts ----

using json_text::invalid_type;
using json_text::kind_of;

// One object's fields as the journal reads them: repeated keys refused, missing ones named.
class Fields {
 public:
  // Keeps a reference only: the parsed object has to outlive this reader.
  explicit Fields(const Json& object) : object_(object) {}

  std::optional<std::string> duplicates(std::initializer_list<std::string_view> known) const {
    const auto twice = json_read::repeated_among(object_, std::span(known.begin(), known.size()));
    if (!twice) return std::nullopt;
    return fmt::format("duplicate field `{}`", *twice);
  }
  // The value, or nothing when the key is absent.
  const Json* find(std::string_view key) const {
    // A key that holds null is present and gives a pointer to that null; only a missing key gives
    // nullptr.
    const auto it = object_.find(std::string(key));
    return it == object_.end() ? nullptr : &*it;
  }
  std::expected<const Json*, std::string> need(std::string_view key) const {
    if (const auto* v = find(key)) return v;
    return std::unexpected(fmt::format("missing field `{}`", key));
  }

 private:
  const Json& object_;
};

// Reads a whole number that fits T and otherwise gives the reader's error text. For a u8, 300 is
// refused as "invalid value: integer `300`, expected u8".
template <class T>
std::expected<T, std::string> unsigned_of(const Json& j, std::string_view expected) {
  if (j.is_number_unsigned()) {
    const auto v = j.get<std::uint64_t>();
    if (v <= std::numeric_limits<T>::max()) return static_cast<T>(v);
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", v, expected));
  }
  // The parser stores numbers without a minus sign as unsigned, so parsed negative numbers end up
  // here. A fraction such as 1.5 falls through to the type error.
  if (j.is_number_integer()) {
    return std::unexpected(fmt::format("invalid value: integer `{}`, expected {}", j.get<std::int64_t>(), expected));
  }
  return std::unexpected(invalid_type(j, expected));
}

std::expected<bool, std::string> bool_of(const Json& j) {
  if (!j.is_boolean()) return std::unexpected(invalid_type(j, "a boolean"));
  return j.get<bool>();
}

// Has three outcomes: an absent key or null is an empty value, a string of exactly `len` bytes in
// hexadecimal is the bytes, and everything else is an error. An empty string is therefore not the
// same as null.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> hex_field(const Json* j, std::size_t len,
                                                                                std::string_view what) {
  if (j == nullptr || j->is_null()) return std::optional<std::vector<std::uint8_t>>();
  if (!j->is_string()) return std::unexpected(invalid_type(*j, "a hexadecimal string"));
  const auto& text = j->get_ref<const std::string&>();
  auto bytes = base::from_hex(text);
  if (!bytes) return std::unexpected(fmt::format("{} not in hexadecimal", what));
  if (bytes->size() != len) {
    return std::unexpected(fmt::format("{} of {} bytes instead of {}", what, bytes->size(), len));
  }
  return std::optional<std::vector<std::uint8_t>>(std::move(*bytes));
}

std::expected<std::optional<Image>, std::string> image_field(const Json* j) {
  auto bytes = hex_field(j, IMAGE_LEN, "sector image");
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return std::optional<Image>();
  // make fails only on a wrong length, which hex_field has just ruled out, so its result is taken
  // without a test.
  return std::optional<Image>(*Image::make(std::move(**bytes)));
}

// Stops at the first fault. The required keys are all fetched before a value is judged, so a
// missing field is reported ahead of a wrong type. Whether the values make sense together is left
// to Journal::check.
std::expected<Journal, std::string> read_journal(const Json& j) {
  if (!j.is_object()) return std::unexpected(invalid_type(j, "struct Journal"));
  const Fields f(j);
  if (auto dup = f.duplicates({"format", "serial", "preset", "created_unix_s", "volume_db", "input", "eq_active",
                               "channel_mutes", "global_mute", "original", "temporary", "input_eq", "fir_flags"})) {
    return std::unexpected(*dup);
  }
  Journal out;
// A macro, because the return has to leave read_journal itself. Each variable becomes an expected
// that holds a pointer, hence the double dereference further down.
#define NEED(var, key)        \
  auto var = f.need(key);     \
  if (!var) return std::unexpected(var.error())
  NEED(format, "format");
  NEED(serial, "serial");
  NEED(preset, "preset");
  NEED(created, "created_unix_s");
  NEED(volume, "volume_db");
  NEED(input, "input");
  NEED(eq_active, "eq_active");
  NEED(mutes, "channel_mutes");
  NEED(global, "global_mute");
  // The key must be there but may hold null, which stands for no block. The two images, by
  // contrast, may also be absent.
  NEED(input_eq, "input_eq");
#undef NEED

  auto fmt_v = unsigned_of<std::uint32_t>(**format, "u32");
  if (!fmt_v) return std::unexpected(fmt_v.error());
  out.format = *fmt_v;
  if (!(*serial)->is_string()) return std::unexpected(invalid_type(**serial, "a string"));
  out.serial = (*serial)->get<std::string>();
  auto preset_v = unsigned_of<std::uint8_t>(**preset, "u8");
  if (!preset_v) return std::unexpected(preset_v.error());
  out.preset = *preset_v;
  auto created_v = unsigned_of<std::uint64_t>(**created, "u64");
  if (!created_v) return std::unexpected(created_v.error());
  out.created_unix_s = *created_v;
  if (!(*volume)->is_number()) return std::unexpected(invalid_type(**volume, "f64"));
  out.volume_db = (*volume)->get<double>();
  // The source reader takes the plain JSON type, while the journal is parsed into the one that
  // keeps its order, so the value is converted first.
  auto source = ampwire::status::source_from_json(nlohmann::json(**input));
  if (!source) return std::unexpected(fmt::format("invalid value: {}, expected enum Source", kind_of(**input)));
  out.input = *source;
  auto eq_on = bool_of(**eq_active);
  if (!eq_on) return std::unexpected(eq_on.error());
  out.eq_active = *eq_on;
  if (!(*mutes)->is_array()) return std::unexpected(invalid_type(**mutes, "an array of length 3"));
  // The length has to be settled before the loop, since indexing a constant JSON array past its
  // end is undefined.
  if ((*mutes)->size() != 3) {
    return std::unexpected(fmt::format("invalid length {}, expected an array of length 3", (*mutes)->size()));
  }
  for (std::size_t i = 0; i < 3; ++i) {
    auto m = bool_of((**mutes)[i]);
    if (!m) return std::unexpected(m.error());
    out.channel_mutes[i] = *m;
  }
  auto global_v = bool_of(**global);
  if (!global_v) return std::unexpected(global_v.error());
  out.global_mute = *global_v;

  auto original = image_field(f.find("original"));
  if (!original) return std::unexpected(original.error());
  out.original = std::move(*original);
  auto temporary = image_field(f.find("temporary"));
  if (!temporary) return std::unexpected(temporary.error());
  out.temporary = std::move(*temporary);
  auto block = hex_field(*input_eq, ampwire::eq::BLOCK_LEN, "input EQ block");
  if (!block) return std::unexpected(block.error());
  if (*block) out.input_eq = *ampwire::eq::EqBlock::parse(**block);
  // Absent flags stay unset, matching to_text, which leaves the key out. An explicit null is
  // refused here as a wrong type.
  if (const auto* fir = f.find("fir_flags")) {
    auto flags = unsigned_of<std::uint8_t>(*fir, "u8");
    if (!flags) return std::unexpected(flags.error());
    out.fir_flags = *flags;
  }
  return out;
}

// The serial a file in place holds, when it reads as a journal at all.
std::optional<std::string> stored_serial(const fs::path& file) {
  // A file that is missing, too large or damaged gives nothing, and the callers then treat it as
  // belonging to no other unit.
  auto bytes = base::read_file(file, FILE_LIMIT);
  if (!bytes) return std::nullopt;
  auto parsed = parse(file, *bytes);
  if (!parsed) return std::nullopt;
  return parsed->serial;
}

// The file of the serial in place: under its own name, else (for journals saved before names
// were made unique) under the plain name when that file holds this serial.
std::optional<fs::path> existing_file(const fs::path& folder, std::string_view serial) {
  std::error_code ec;
  const auto own = path(folder, serial);
  // The file under the serial's own name is returned without a look at its contents, so the
  // callers compare the stored serial themselves.
  if (fs::exists(own, ec)) return own;
  const auto plain = folder / (plain_name(serial) + ".json");
  // An unreadable file compares unequal to the serial, so it is not claimed under the plain name.
  if (plain != own && fs::exists(plain, ec) && stored_serial(plain) == serial) return plain;
  return std::nullopt;
}

}  // namespace

// ---- Image and Journal ----

std::expected<Image, i18n::Message> Image::make(std::vector<std::uint8_t> bytes) {
  if (bytes.size() != IMAGE_LEN) {
    const auto n = bytes.size();
    return std::unexpected(i18n::format(IMAGE_SIZE, n, IMAGE_LEN));
  }
  return Image(std::move(bytes));
}

// Gives the first fault, or nothing for a sound record. Both save and parse call it, so a record
// it refuses is neither written nor accepted.
std::optional<std::string> Journal::check() const {
  if (format != FORMAT) return fmt::format("format {} instead of {}", format, FORMAT);
  if (preset < 1 || preset > 3) return fmt::format("preset {} outside 1..=3", preset);
  // JSON has no form for infinity or NaN: the writer would put null, and read_journal would refuse
  // the file when it is needed.
  if (!std::isfinite(volume_db)) return fmt::format("volume of {} dB", base::plain(volume_db));
  // A temporary program can only be undone with the original image at hand, so one without the
  // other is refused.
  if (temporary && !original) return std::string("a temporary program without the original one");
  if (input_eq) {
    // Takes the block through the conversion and back as a trial, so that a block that could not
    // be written to the unit shows up now.
    auto back = input_eq->to_input_eq().to_block();
    if (!back) return fmt::format("an input EQ that cannot be written back ({})", back.error().display());
  }
  return std::nullopt;
}

// Lays the block out in little-endian order, the words first and the records right after them. The
// checksum is the stored one, copied and not computed anew, so the bytes keep what was read.
std::array<std::uint8_t, ampwire::eq::BLOCK_LEN> block_bytes(const ampwire::eq::EqBlock& block) {
  std::array<std::uint8_t, ampwire::eq::BLOCK_LEN> out{};
  std::size_t at = 0;
  for (const auto& band : block.words) {
    for (auto w : band) {
      base::le::write<std::int32_t>(out, at, w);
      at += 4;
    }
  }
  for (const auto& record : block.records) {
    base::le::write<std::uint64_t>(out, at, record.raw);
    at += 8;
  }
  // Two fixed bytes precede the checksum, which takes the bytes 254 and 255.
  out[252] = 0xFF;
  out[253] = 0xFF;
  base::le::write<std::uint16_t>(out, 254, block.crc_stored);
  return out;
}

// ---- names ----

std::string plain_name(std::string_view serial) {
  // Replaces each character outside the plain set, so "A 1/b" becomes "A_1_b". Different serials
  // can share a result; name() tells them apart.
  if (serial.empty()) return "unknown";
  std::string out;
  // One "_" per character, however many bytes it takes in UTF-8.
  for (std::size_t i = 0; i < serial.size();) {
    const auto c = static_cast<unsigned char>(serial[i]);
    if (plain_char(static_cast<char>(c))) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '_';
    std::size_t len = 1;
    // The first byte of a UTF-8 character tells its length: the euro sign, E2 82 AC, falls in the
    // three-byte case and gives a single "_".
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    // A broken sequence counts its bytes one by one.
    std::size_t taken = 1;
    // Only continuation bytes are skipped. After a stray C3 followed by "A", the loop stops at
    // once and the "A" is kept.
    while (taken < len && i + taken < serial.size() &&
           (static_cast<unsigned char>(serial[i + taken]) & 0xC0) == 0x80) {
      ++taken;
    }
    i += taken;
  }
  return out;
}

// A serial that needed no replacement is its own name. Otherwise the hash of the full serial is
// added: "a/b" and "a b" both become "a_b" but get different endings. The "~" is not a plain
// character, so such a name cannot equal that of an untouched serial.
std::string name(std::string_view serial) {
  auto plain = plain_name(serial);
  if (serial.empty() || plain == serial) return plain;
  return fmt::format("{}~{:08x}", plain, fnv1a(serial));
}

fs::path path(const fs::path& folder, std::string_view serial) { return folder / (name(serial) + ".json"); }

// ---- text ----

std::expected<std::string, std::string> to_text(const Journal& journal) {
  Json j = Json::object();
  j["format"] = journal.format;
  j["serial"] = journal.serial;
  j["preset"] = journal.preset;
  j["created_unix_s"] = journal.created_unix_s;
  j["volume_db"] = journal.volume_db;
  // The source goes through text because the ordered JSON type used here differs from the plain
  // one.
  j["input"] = Json::parse(ampwire::status::source_to_json(journal.input).dump());
  j["eq_active"] = journal.eq_active;
  j["channel_mutes"] = Json::array({journal.channel_mutes[0], journal.channel_mutes[1], journal.channel_mutes[2]});
  j["global_mute"] = journal.global_mute;
  // A missing image is written as null, so the key stays in the file and shows that there was
  // none.
  j["original"] = journal.original ? Json(base::to_hex(journal.original->bytes())) : Json(nullptr);
  j["temporary"] = journal.temporary ? Json(base::to_hex(journal.temporary->bytes())) : Json(nullptr);
  j["input_eq"] = journal.input_eq ? Json(base::to_hex(block_bytes(*journal.input_eq))) : Json(nullptr);
  if (journal.fir_flags) j["fir_flags"] = *journal.fir_flags;
  try {
    // Writing throws when a string, such as the serial, is not valid UTF-8; the catch turns that
    // into an ordinary error for save.
    return j.dump(2);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

// Reads the format number on its own before the other fields. A journal of a later format may have
// other fields, and would be called damaged if they were judged first.
std::expected<Journal, i18n::Message> parse(const fs::path& file, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto j = model::parse_json(text, {.keys = FILE_KEYS});
  if (!j) return std::unexpected(damaged(file, j.error()));
  if (!j->is_object()) return std::unexpected(damaged(file, invalid_type(*j, "struct Head")));
  const Fields head(*j);
  if (auto dup = head.duplicates({"format"})) return std::unexpected(damaged(file, *dup));
  auto format = head.need("format");
  if (!format) return std::unexpected(damaged(file, format.error()));
  auto number = unsigned_of<std::uint32_t>(**format, "u32");
  if (!number) return std::unexpected(damaged(file, number.error()));
  if (*number == 0) return std::unexpected(damaged(file, "unknown format 0"));
  // Only higher numbers get the message about a newer format. A lower one passes here and is
  // refused by check(), which wants exactly FORMAT.
  if (*number > FORMAT) return std::unexpected(newer_format(file, *number));
  auto journal = read_journal(*j);
  if (!journal) return std::unexpected(damaged(file, journal.error()));
  if (auto fault = journal->check()) return std::unexpected(damaged(file, *fault));
  return std::move(*journal);
}

// ---- files ----

std::expected<void, std::error_code> sync_dir(const fs::path& folder) { return base::sync_folder(folder); }

std::uint64_t now_unix_s() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock set before 1970 gives 0; the cast alone would turn the negative count into a huge
  // number.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// Writes the record under the serial's own name, replacing that unit's earlier one. The checks and
// the conversion to text come first, so a record that cannot be stored leaves the folder
// untouched.
std::expected<void, i18n::Message> save(const fs::path& folder, const Journal& journal) {
  const auto target = path(folder, journal.serial);
  if (auto fault = journal.check()) return std::unexpected(not_saved(target, *fault));
  auto text = to_text(journal);
  if (!text) return std::unexpected(not_saved(target, text.error()));

  std::error_code ec;
  // This has to be asked before the folder is created, since afterwards the answer would always be
  // yes.
  const bool existed = fs::is_directory(folder, ec);
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(not_saved(target, error_text(ec)));
  if (!existed) {
    // A new folder is an entry in its parent, which must reach the disk too or the journal could
    // be lost with it. A relative path of one part has no parent, so the current folder stands in.
    if (auto synced = sync_dir(folder.parent_path().empty() ? fs::path(".") : folder.parent_path()); !synced) {
      return std::unexpected(not_saved(target, error_text(synced.error())));
    }
  }
  // A file in place that reads as another amplifier's journal is never replaced: its unit would
  // lose the only record that puts it back.
  if (fs::exists(target, ec)) {
    if (auto other = stored_serial(target); other && *other != journal.serial) {
      return std::unexpected(not_saved(target, fmt::format("the file belongs to another amplifier ({})", *other)));
    }
  }
  if (auto written = base::replace_file(target, *text, "json.tmp"); !written) {
    return std::unexpected(not_saved(target, error_text(written.error())));
  }
  return {};
}

// An empty result means that no journal exists for the serial. A file that cannot be read or
// parsed is an error instead, so the caller does not mistake it for a unit with nothing to put
// back.
std::expected<std::optional<Journal>, i18n::Message> load(const fs::path& folder, std::string_view serial) {
  // The serial's own file; else, for journals saved before names were made unique, the file of
  // its plain name when that one is this serial's (another serial's stays unclaimed).
  const auto own = path(folder, serial);
  const auto plain = folder / (plain_name(serial) + ".json");
  // For a serial of plain characters both paths are the same, and a missing file is then simply
  // looked for twice.
  for (const auto& file : {own, plain}) {
    auto bytes = base::read_file(file, FILE_LIMIT);
    if (!bytes) {
      // Only a missing file leads on to the next name; a refused permission, for instance, is
      // reported.
      if (bytes.error() == std::errc::no_such_file_or_directory) continue;
      return std::unexpected(unreadable(file, error_text(bytes.error())));
    }
    auto journal = parse(file, *bytes);
    if (!journal) return std::unexpected(journal.error());
    if (journal->serial == serial) return std::optional<Journal>(std::move(*journal));
    // Another serial under the unit's own name is an error, while under the shared plain name it
    // only means that the file is not this unit's.
    if (file == own) return std::unexpected(other_unit(file, journal->serial));
  }
  return std::optional<Journal>();
}

std::expected<void, i18n::Message> remove(const fs::path& folder, std::string_view serial) {
  const auto file = existing_file(folder, serial);
  // Having nothing to remove counts as success, so the call can be repeated.
  if (!file) return {};
  // A file under this name that holds another serial's journal stays where it is.
  if (auto other = stored_serial(*file); other && *other != serial) return {};
  if (::unlink(file->c_str()) != 0) {
    // The file may have gone since it was looked up, and the aim is then already reached.
    if (errno == ENOENT) return {};
    return std::unexpected(not_removed(*file, errno_text()));
  }
  // Until the folder is synced, a power cut could bring the removed journal back and the unit
  // would seem to need restoring. A failure here is reported although the file is already
  // unlinked.
  if (auto synced = sync_dir(folder); !synced) return std::unexpected(not_removed(*file, error_text(synced.error())));
  return {};
}

std::expected<fs::path, i18n::Message> archive(const fs::path& folder, std::string_view serial) {
  // Without a file in place, the expected path is used, so that archive_file reports the missing
  // file by name.
  const auto file = existing_file(folder, serial).value_or(path(folder, serial));
  if (auto other = stored_serial(file); other && *other != serial) {
    return std::unexpected(not_archived(file, fmt::format("the file belongs to another amplifier ({})", *other)));
  }
  // The archived copy takes the serial's own name, even if the journal was found under the older
  // plain one. A damaged file can be archived as well, since it yields no serial to object to.
  return archive_file(file, folder, name(serial), now_unix_s());
}

// Moves the file into the archive folder and returns its new path. The seconds are passed in by
// the caller and become part of the name.
std::expected<fs::path, i18n::Message> archive_file(const fs::path& file, const fs::path& folder,
                                                    std::string_view file_name, std::uint64_t seconds) {
  struct stat info {};
  // Tested first, so a missing file is reported before an archive folder is made for nothing.
  if (::stat(file.c_str(), &info) != 0) return std::unexpected(not_archived(file, errno_text()));
  const auto archive_dir = folder / ARCHIVE_FOLDER;
  std::error_code ec;
  fs::create_directories(archive_dir, ec);
  if (ec) return std::unexpected(not_archived(file, error_text(ec)));

  // "A12" at second 1700000000 starts from "A12-1700000000.json". Two archives of one unit within
  // a second would share that name, so the move has to find a free one.
  auto moved = base::move_to_free_name(file, archive_dir, fmt::format("{}-{}", file_name, seconds), ".json");
  if (!moved) return std::unexpected(not_archived(file, error_text(moved.error())));
  return std::move(*moved);
}

// ---- messages ----

i18n::Message unreadable(const fs::path& file, std::string_view cause) { return templated(file, cause, UNREADABLE); }

i18n::Message not_removed(const fs::path& file, std::string_view cause) { return templated(file, cause, NOT_REMOVED); }

i18n::Message not_archived(const fs::path& file, std::string_view cause) {
  return templated(file, cause, NOT_ARCHIVED);
}

i18n::Message damaged(const fs::path& file, std::string_view cause) { return templated(file, cause, DAMAGED); }

i18n::Message not_saved(const fs::path& file, std::string_view cause) { return templated(file, cause, NOT_SAVED); }

i18n::Message other_unit(const fs::path& file, std::string_view stored_serial) {
  // The serial found in the file takes the place of the cause, as the text's second value.
  return templated(file, stored_serial, OTHER_UNIT);
}

i18n::Message newer_format(const fs::path& file, std::uint32_t format) {
  const auto p = shown(file);
  return i18n::format(NEWER_FORMAT, p, DISPLAY_NAME, format);
}

}  // namespace journal
