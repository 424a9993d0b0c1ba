#include "app/storage.hpp"

#include <charconv>
#include <cmath>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "app/storage_texts.hpp"
#include "app/systems/record.hpp"
#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "text/i18n_format.hpp"
#include "text/json_read.hpp"

namespace app {

namespace {

using namespace storage_texts;

// The toolkit keeps a table's columns in 64-bit masks and its column indices in signed bytes.
constexpr long long MAX_COLUMNS = 64;

// A decimal integer with an optional minus sign, within [lo, hi]. Bounded before the toolkit
// reads it: its scanf-style reader has no defined result for a number out of `int` range.
std::optional<long long> integer(std::string_view text, long long lo, long long hi) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  long long v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return std::nullopt;
  return v;
}

std::optional<double> finite(std::string_view text) {
  if (text.empty() || text.size() > 32) return std::nullopt;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool hexadecimal(std::string_view text) {
  if (text.empty() || text.size() > 8) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::optional<std::string_view> after(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return std::nullopt;
  return text.substr(prefix.size());
}

// "x,y" of two 16-bit numbers (the toolkit keeps window places and sizes in shorts).
bool pair16(std::string_view text) {
  const auto comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  return integer(text.substr(0, comma), -32768, 32767) && integer(text.substr(comma + 1), -32768, 32767);
}

bool window_line(std::string_view line) {
  if (auto v = after(line, "Pos=")) return pair16(*v);
  if (auto v = after(line, "Size=")) return pair16(*v);
  if (auto v = after(line, "Collapsed=")) return integer(*v, 0, 1).has_value();
  return false;
}

// The column count of a table header's name "0x{id},{count}".
std::optional<long long> table_columns(std::string_view name) {
  auto rest = after(name, "0x");
  if (!rest) return std::nullopt;
  const auto comma = rest->find(',');
  if (comma == std::string_view::npos || !hexadecimal(rest->substr(0, comma))) return std::nullopt;
  return integer(rest->substr(comma + 1), 1, MAX_COLUMNS);
}

std::vector<std::string_view> blank_separated(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const auto start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

bool column_token(std::string_view token, long long columns) {
  if (auto v = after(token, "UserID=")) return hexadecimal(after(*v, "0x").value_or(*v));
  if (auto v = after(token, "Width=")) return integer(*v, 0, 1'000'000).has_value();
  if (auto v = after(token, "Weight=")) {
    auto w = finite(*v);
    return w && *w >= 0;
  }
  if (auto v = after(token, "Visible=")) return integer(*v, 0, 1).has_value();
  if (auto v = after(token, "Order=")) return integer(*v, 0, columns - 1).has_value();
  if (auto v = after(token, "Sort=")) {
    if (v->empty() || (v->back() != 'v' && v->back() != '^')) return false;
    return integer(v->substr(0, v->size() - 1), 0, columns - 1).has_value();
  }
  return false;
}

bool table_line(std::string_view line, long long columns) {
  if (auto v = after(line, "RefScale=")) {
    auto scale = finite(*v);
    return scale && *scale > 0;
  }
  const auto tokens = blank_separated(line);
  if (tokens.size() < 2 || tokens[0] != "Column" || !integer(tokens[1], 0, columns - 1)) return false;
  for (std::size_t i = 2; i < tokens.size(); ++i) {
    if (!column_token(tokens[i], columns)) return false;
  }
  return true;
}

namespace fs = std::filesystem;

// The sibling a flush writes before renaming it over the file.
constexpr std::string_view FRESH_EXTENSION = "nouveau";

fs::path fresh_of(const fs::path& file) {
  auto fresh = file;
  fresh.replace_extension(FRESH_EXTENSION);
  return fresh;
}

// A damaged file keeps its name beside the second one it is set aside under, until a fresh file
// replaces it.
std::string aside_prefix(const fs::path& file) { return fmt::format("{}-endommage-", file.stem().string()); }

// The storage's text read as an object, each key stated once: what a flush writes. Anything else
// is damage, or a flush cut short.
std::expected<nlohmann::json, std::string> object_of(const std::vector<std::uint8_t>& bytes) {
  auto json = json_read::parse<nlohmann::json>(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!json) return std::unexpected(json.error());
  if (!json->is_object()) return std::unexpected("not an object");
  return std::move(*json);
}

// A flush writes the whole file beside it, synced, then renames it over the file: a kill between
// the two leaves the sibling whole, the file the program last meant to keep, which takes the
// file's place unless the file is newer (written since, or by hand). A sibling that is not whole
// never was the file and goes, as does one older than the file. So does one meant to replace a
// damaged file that was set aside: taken up, it would leave the damage said nowhere, where the
// file read again is set aside under the same copy and said, and written afresh.
void settle_cut_flush(const fs::path& file) {
  std::error_code ec;
  const auto fresh = fresh_of(file);
  if (!fs::exists(fs::symlink_status(fresh, ec))) return;
  bool whole = false;
  if (const auto bytes = base::read_file(fresh, Storage::FILE_LIMIT)) {
    const auto json = object_of(*bytes);
    whole = json && !json_read::first_repeated(*json);
  }
  bool newer = true;
  if (whole && fs::exists(fs::symlink_status(file, ec))) {
    const auto fresh_at = fs::last_write_time(fresh, ec);
    const auto file_at = ec ? fs::file_time_type{} : fs::last_write_time(file, ec);
    newer = !ec && fresh_at >= file_at;
  }
  const bool damaged = whole && newer && base::second_name(file, aside_prefix(file), file.extension().string());
  if (whole && newer && !damaged) {
    if (fs::rename(fresh, file, ec); !ec) {
      (void)base::sync_folder(file.parent_path());
      spdlog::info("the window storage of a save cut short taken up");
      return;
    }
    spdlog::warn("the window storage of a save cut short could not be taken up: {}", ec.message());
    return;  // whole: kept for a later start rather than lost
  }
  if (fs::remove(fresh, ec); !ec) {
    spdlog::info("the window storage of a save cut short removed ({})",
                 damaged ? "the damaged file it was to replace is read again"
                 : whole ? "older than the file"
                         : "not whole");
  } else {
    spdlog::warn("the window storage of a save cut short could not be removed: {}", ec.message());
  }
}

}  // namespace

std::string checked_toolkit_memory(std::string_view ini) {
  enum class Section { None, Window, Table };
  Section section = Section::None;
  long long columns = 0;
  std::string out;
  std::size_t i = 0;
  while (i < ini.size()) {
    auto end = ini.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = ini.size();
    const auto line = ini.substr(i, end - i);
    // "\r\n" ends one line, not two.
    i = end + (ini.substr(end).starts_with("\r\n") ? 2 : 1);
    bool keep = false;
    if (line.empty()) {
      keep = true;
    } else if (line.front() == '[' && line.back() == ']') {
      // "[type][name]", as the toolkit splits it: the type up to the first "]", the name after
      // the next "[" up to the last "]".
      const auto type_end = line.find(']');
      const auto name_start = line.find('[', type_end);
      const auto type = line.substr(1, type_end - 1);
      section = Section::None;
      if (name_start != std::string_view::npos && name_start + 1 < line.size()) {
        const auto name = line.substr(name_start + 1, line.size() - name_start - 2);
        if (type == "Window") {
          section = Section::Window;
        } else if (type == "Table") {
          if (auto count = table_columns(name)) {
            section = Section::Table;
            columns = *count;
          }
        }
      }
      keep = section != Section::None;
    } else if (section == Section::Window) {
      keep = window_line(line);
    } else if (section == Section::Table) {
      keep = table_line(line, columns);
    }
    if (keep) {
      out.append(line);
      out += '\n';
    }
  }
  return out;
}

Storage Storage::open(std::filesystem::path file) {
  Storage s;
  s.file_ = file;
  settle_cut_flush(file);
  auto bytes = base::read_file(file, FILE_LIMIT);
  if (!bytes) {
    // A first start has no file yet; anything else is worth a line.
    if (bytes.error() != std::errc::no_such_file_or_directory) {
      spdlog::warn("the window storage {} is unreadable ({}); it starts empty", base::escaped(file.string()),
                   bytes.error().message());
      s.set_aside(Unread::All);
    }
    return s;
  }
  auto json = object_of(*bytes);
  if (!json) {
    spdlog::warn("the window storage {} is unreadable ({}); it starts empty", base::escaped(file.string()),
                 base::escaped(json.error()));
    s.set_aside(Unread::All);
    return s;
  }
  // The reader's mark of the keys stated twice: which of two values was meant nobody knows.
  if (const auto marks = json->find(std::string(json_read::REPEATED)); marks != json->end()) {
    if (marks->is_array()) {
      for (const auto& name : *marks) {
        if (name.is_string()) s.repeated_.insert(name.get<std::string>());
      }
    }
    json->erase(marks);
  }
  for (const auto& [key, value] : json->items()) {
    if (s.repeated_.contains(key)) continue;
    if (value.is_string()) {
      s.entries_.emplace(key, value.get<std::string>());
    } else if (json_read::first_repeated(value)) {
      s.repeated_.insert(key);
    } else {
      s.others_.emplace(key, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
  }
  if (!s.repeated_.empty()) {
    std::string keys;
    for (const auto& key : s.repeated_) keys += (keys.empty() ? "" : ", ") + key;
    spdlog::warn("the window storage states a key twice under {}; nothing is taken from there",
                 base::escaped(keys));
    s.set_aside(Unread::Part);
  }
  if (s.holds_other(TOOLKIT_KEY)) {
    spdlog::warn("the window storage's toolkit memory is not a text; the toolkit starts without it");
    s.set_aside(Unread::Part);
    // Kept in the copy; the fresh file must not carry it again.
    s.others_.erase(s.others_.find(TOOLKIT_KEY));
  }
  return s;
}

// The file holds the language, the calibration chosen, the base file, the export folder: a flush
// of the defaults over it would lose them for good, where the user (or the maker's support) may
// still mend it by hand.
void Storage::set_aside(Unread unread) {
  if (!file_) return;
  if (!unread_ || unread == Unread::All) unread_ = unread;
  if (!aside_) {
    const auto& file = *file_;
    const auto prefix = aside_prefix(file);
    const auto stem = prefix + systems::stamp(systems::now_unix());
    const auto extension = file.extension().string();
    // Kept under a second name, or the one an earlier run gave it: the same bytes are never kept
    // twice. The file keeps its own name until a flush replaces it, so that a run ending before
    // then (a kill, a full disk) leaves the next start to find it and say it again, rather than
    // start from the defaults without a word. A file system without such names has the file moved
    // under a free one.
    aside_ = base::link_to_free_name(file, stem, extension, prefix);
    if (!*aside_) aside_ = base::move_to_free_name(file, file.parent_path(), stem, extension);
    if (*aside_) {
      spdlog::info("the unreadable window storage is kept as {}", base::escaped((*aside_)->string()));
      // What could be read goes back into a fresh file at the next flush.
      dirty_ = true;
    } else {
      spdlog::warn("the unreadable window storage could not be set aside ({}); it is not written in this session",
                   aside_->error().message());
      writes_ = false;
    }
  }
  say_damaged();
}

void Storage::say_damaged() {
  const auto file = file_->string();
  const bool all = unread_ == Unread::All;
  if (*aside_) {
    damaged_ = i18n::format(all ? DAMAGED_SET_ASIDE : DAMAGED_PART_SET_ASIDE, file, (*aside_)->string());
  } else {
    damaged_ = i18n::format(all ? DAMAGED_LEFT : DAMAGED_PART_LEFT, file, aside_->error().message());
  }
}

std::optional<std::string> Storage::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool Storage::holds_other(std::string_view key) const { return others_.contains(key); }

std::optional<std::string> Storage::toolkit_memory() const {
  auto ini = get(TOOLKIT_KEY);
  if (!ini) return std::nullopt;
  return checked_toolkit_memory(*ini);
}

void Storage::set(std::string_view key, std::string value) {
  if (auto twice = repeated_.find(key); twice != repeated_.end()) repeated_.erase(twice);
  if (auto other = others_.find(key); other != others_.end()) {
    others_.erase(other);
    dirty_ = true;
  }
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second == value) return;
  entries_.insert_or_assign(std::string(key), std::move(value));
  dirty_ = true;
}

std::expected<void, std::error_code> Storage::flush() {
  if (!file_ || !writes_ || !dirty_) return {};
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [key, value] : entries_) json[key] = value;
  // Read from the file, so parsed again without fail.
  for (const auto& [key, value] : others_) json[key] = nlohmann::json::parse(value, nullptr, false);
  // Invalid UTF-8 in a stored text is replaced rather than allowed to throw.
  auto text = json.dump(1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::error_code ec;
  std::filesystem::create_directories(file_->parent_path(), ec);
  auto done = base::replace_file(*file_, text, FRESH_EXTENSION);
  if (done) {
    dirty_ = false;
    not_written_.reset();
    return done;
  }
  not_written_ = i18n::format(NOT_WRITTEN, done.error().message());
  return done;
}

}  // namespace app
