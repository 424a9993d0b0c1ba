// Passing a system from one computer to another: the ".quellor" archive of a record, its
// calibration copy and its kept measurements, written and read with libzip.
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <map>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "app/systems/exchange_texts.hpp"
#include "app/systems/systems.hpp"
#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "base/utf8.hpp"
#include "text/i18n_format.hpp"

namespace app::systems {
namespace {

using namespace exchange_texts;

namespace fs = std::filesystem;

constexpr std::string_view EXTENSION = "quellor";

i18n::Message export_failed(std::string_view why) { return i18n::format(EXPORT_FAILED, why); }

i18n::Message import_failed(std::string_view why) { return i18n::format(IMPORT_FAILED, why); }

i18n::Message not_a_system() { return i18n::format(NOT_A_SYSTEM_FILE, EXTENSION); }

i18n::Message a_measurement() { return i18n::format(MEASUREMENT_FILE, EXTENSION); }

i18n::Message too_large(const ImportLimits& limits) {
  const auto mb = limits.bytes / (1024 * 1024);
  return i18n::format(TOO_LARGE, limits.entries, mb);
}

i18n::Message unsafe_entry(std::string_view name) { return i18n::format(ENTRY_OUTSIDE, name); }

// A name an entry may be unpacked under: relative, never climbing out of its folder, and with no
// empty component, which would turn what follows it into an absolute path once the "mesures/"
// prefix is taken off.
bool safe_relative(std::string_view name) {
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const auto part = name.substr(start, end - start);
    if (part.empty() || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// The archive's entries by name, read whole.
using Table = std::map<std::string, std::string>;

struct Discard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, Discard>;

struct Fclose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::expected<Table, i18n::Message> read_table(const std::string& bytes,
                                               const ImportLimits& limits) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) return std::unexpected(import_failed(zip_error_strerror(&error)));
  Archive archive(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!archive) {
    zip_source_free(source);
    zip_error_fini(&error);
    return std::unexpected(not_a_system());
  }
  zip_error_fini(&error);
  const auto count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return std::unexpected(not_a_system());
  // Every size is checked before anything is unpacked, so that a bomb never fills the memory.
  if (static_cast<std::uint64_t>(count) > limits.entries) return std::unexpected(too_large(limits));
  std::vector<zip_uint64_t> sizes(static_cast<std::size_t>(count));
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
      return std::unexpected(import_failed(zip_strerror(archive.get())));
    }
    sizes[i] = stat.size;
    if (stat.size > limits.bytes || total + stat.size > limits.bytes)
      return std::unexpected(too_large(limits));
    total += stat.size;
  }

  Table table;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(archive.get(), i, ZIP_FL_ENC_RAW);
    if (!raw) return std::unexpected(import_failed(zip_strerror(archive.get())));
    std::string name = base::lossy_utf8(raw);
    if (name.ends_with('/') || name.ends_with('\\')) continue;  // a folder
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!safe_relative(name)) return std::unexpected(unsafe_entry(name));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      return std::unexpected(unsafe_entry(name));
    }
    std::unique_ptr<zip_file_t, Fclose> file(zip_fopen_index(archive.get(), i, 0));
    if (!file) return std::unexpected(import_failed(zip_strerror(archive.get())));
    std::string content;
    content.reserve(static_cast<std::size_t>(sizes[i]));
    std::array<char, 64 * 1024> chunk{};
    for (;;) {
      const auto got = zip_fread(file.get(), chunk.data(), chunk.size());
      if (got < 0) return std::unexpected(import_failed(zip_file_strerror(file.get())));
      if (got == 0) break;
      // An entry that unpacks to more than it declared is not trusted with more memory.
      if (content.size() + static_cast<std::size_t>(got) > sizes[i])
        return std::unexpected(too_large(limits));
      content.append(chunk.data(), static_cast<std::size_t>(got));
    }
    if (const int closed = zip_fclose(file.release()); closed != 0) {
      zip_error_t e;
      zip_error_init_with_code(&e, closed);
      const std::string why = zip_error_strerror(&e);
      zip_error_fini(&e);
      return std::unexpected(import_failed(why));
    }
    table.insert_or_assign(std::move(name), std::move(content));
  }
  return table;
}

// Refuses what a start would refuse to load, before anything is installed: an imported file the
// loaders would not read is never left to be refused later, or to crash the loader.
std::expected<void, i18n::Message> loadable(const Table& table) {
  const auto past_limit = [](std::string_view name) {
    return import_failed(fmt::format("{}: {}", name, make_error_code(base::FileError::TooLarge).message()));
  };
  for (const auto& [name, content] : table) {
    if (name == "systeme.json" && content.size() > RECORD_LIMIT) return std::unexpected(past_limit(name));
    const bool kept_record = name.starts_with("mesures/") && name.ends_with(fmt::format("/{}", kept::RECORD));
    if (!kept_record) continue;
    if (content.size() > kept::RECORD_LIMIT) return std::unexpected(past_limit(name));
    if (auto read = kept::kept_from_text(content); !read) {
      return std::unexpected(import_failed(fmt::format("{}: {}", name, read.error())));
    }
  }
  return {};
}

// A regular file whole, bounded as an import would bound the archive holding it.
std::expected<std::string, std::error_code> read_whole(const fs::path& file, std::uint64_t limit) {
  auto bytes = base::read_file(file, limit);
  if (!bytes) return std::unexpected(bytes.error());
  return std::string(bytes->begin(), bytes->end());
}

// The archive in memory, entries in the order given, each deflated and dated 1980-01-01 00:00.
std::expected<std::string, std::string> zip_bytes(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!memory) return std::unexpected(std::string(zip_error_strerror(&error)));
  zip_source_keep(memory);
  const auto release = [&] { zip_source_free(memory); };
  zip_t* archive = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string why = zip_error_strerror(&error);
    release();
    release();
    return std::unexpected(why);
  }
  constexpr zip_uint16_t DOS_DATE_1980_01_01 = (0 << 9) | (1 << 5) | 1;
  for (const auto& [name, content] : entries) {
    zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (!data) {
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      release();
      return std::unexpected(why);
    }
    const auto index =
        zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0 ||
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) !=
            0 ||
        zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), 0, DOS_DATE_1980_01_01,
                             0) != 0) {
      if (index < 0) zip_source_free(data);
      std::string why = zip_strerror(archive);
      zip_discard(archive);
      release();
      return std::unexpected(why);
    }
  }
  if (zip_close(archive) != 0) {
    std::string why = zip_strerror(archive);
    zip_discard(archive);
    release();
    return std::unexpected(why);
  }
  std::string out;
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(memory, &stat) != 0 || zip_source_open(memory) != 0) {
    std::string why = zip_error_strerror(zip_source_error(memory));
    release();
    return std::unexpected(why);
  }
  out.resize(static_cast<std::size_t>(stat.size));
  const auto got = zip_source_read(memory, out.data(), out.size());
  zip_source_close(memory);
  release();
  if (got < 0 || static_cast<std::size_t>(got) != out.size())
    return std::unexpected(std::string("short read"));
  return out;
}

// Whether two folders name the same units.
bool same_units(const Record& a, const Record& b) { return a.serials() == b.serials(); }

// A folder put aside by an import that did not finish: back in place when its replacement never
// arrived, else no longer needed.
void recover(const fs::path& folder, const fs::path& aside) {
  std::error_code ec;
  if (!fs::exists(aside, ec)) return;
  if (!fs::exists(folder, ec)) {
    fs::rename(aside, folder, ec);
  } else {
    fs::remove_all(aside, ec);
  }
}

fs::path sibling(const fs::path& folder, std::string_view extension) {
  return folder.parent_path() / fmt::format("{}.{}", folder.filename().string(), extension);
}

// Moves `staged` into `folder`, the old folder put aside first; gives back whether an old one was.
std::expected<bool, std::string> swap_in(const fs::path& folder, const fs::path& staged) {
  std::error_code ec;
  const bool had = fs::exists(folder, ec);
  if (had) {
    fs::rename(folder, sibling(folder, "ancien"), ec);
    if (ec) return std::unexpected(ec.message());
  }
  fs::create_directories(folder.parent_path(), ec);
  if (!ec) fs::rename(staged, folder, ec);
  if (ec) {
    std::error_code ignored;
    if (had) fs::rename(sibling(folder, "ancien"), folder, ignored);
    return std::unexpected(ec.message());
  }
  return had;
}

// The first swap undone after the second one failed.
void swap_back(const fs::path& folder, bool had) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (had) fs::rename(sibling(folder, "ancien"), folder, ec);
}

}  // namespace

std::expected<void, i18n::Message> Systems::export_system(std::string_view id,
                                                          const fs::path& target) const {
  const auto* r = record(id);
  if (!r) return std::unexpected(unknown());
  std::vector<std::pair<std::string, std::string>> entries;
  auto json = to_json_text(*r);
  if (!json) return std::unexpected(export_failed(json.error()));
  entries.emplace_back("systeme.json", std::move(*json));
  if (data_dir && r->cal && is_copy_name(r->cal->first)) {
    if (auto bytes = read_whole(*dir(id) / r->cal->first, ImportLimits{}.bytes))
      entries.emplace_back(r->cal->first, std::move(*bytes));
  }
  if (data_dir) {
    for (const auto* step : {"brute", "finale"}) {
      std::error_code ec;
      fs::directory_iterator it(*measurements(id) / step, ec);
      if (ec) continue;
      for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const auto name = it->path().filename().string();
        if (!base::is_utf8(name) || !it->is_regular_file(ec)) continue;
        auto bytes = read_whole(it->path(), ImportLimits{}.bytes);
        if (!bytes)
          return std::unexpected(export_failed(fmt::format(
              "{}: not readable ({})", it->path().filename().string(), bytes.error().message())));
        entries.emplace_back(fmt::format("mesures/{}/{}", step, name), std::move(*bytes));
      }
    }
  }
  auto archive = zip_bytes(entries);
  if (!archive) return std::unexpected(export_failed(archive.error()));
  // Written beside the target and renamed over it: a failed export never costs an earlier archive.
  const auto bytes =
      std::span(reinterpret_cast<const std::uint8_t*>(archive->data()), archive->size());
  if (auto done = base::replace_file(target, bytes, "quellor.nouveau"); !done) {
    return std::unexpected(export_failed(done.error().message()));
  }
  return {};
}

std::expected<Imported, i18n::Message> Systems::import_system(
    const fs::path& path, std::span<const std::string> connected, const ImportLimits& limits) {
  const auto bytes = read_whole(path, limits.bytes);
  if (!bytes) {
    if (bytes.error() == base::FileError::TooLarge) return std::unexpected(too_large(limits));
    return std::unexpected(
        import_failed(fmt::format("{}: {}", path.filename().string(), bytes.error().message())));
  }
  auto table = read_table(*bytes, limits);
  if (!table) return std::unexpected(table.error());

  const auto json = table->find("systeme.json");
  if (json == table->end()) {
    const bool measurement = std::any_of(table->begin(), table->end(), [](const auto& e) {
      return e.first.ends_with("mesure.json") || e.first.ends_with(".frd");
    });
    return std::unexpected(measurement ? a_measurement() : not_a_system());
  }
  if (auto ok = loadable(*table); !ok) return std::unexpected(ok.error());
  auto parsed = record_from_json_text(json->second);
  if (!parsed) return std::unexpected(import_failed(parsed.error()));
  Record imported = std::move(*parsed);
  for (const auto& dropped : drop_out_of_range(imported)) {
    spdlog::warn("imported system: ignored {}", base::escaped(dropped));
  }

  // The id names the record's folders, which an import replaces whole: only the form this
  // application makes is taken.
  if (!is_record_id(imported.id) || (imported.cal && !is_copy_name(imported.cal->first))) {
    return std::unexpected(import_failed("not a system file"));
  }
  const auto serials = imported.serials();
  for (const auto& other : records) {
    if (other.id == imported.id) continue;
    const auto own = other.serials();
    const bool shared = std::any_of(own.begin(), own.end(), [&](const std::string& s) {
      return std::binary_search(serials.begin(), serials.end(), s);
    });
    if (shared) {
      // Delete is refused for the system in use: the message says how it stops being in use.
      const bool in_use = current && *current == other.id;
      return std::unexpected(i18n::format(in_use ? ALREADY_THOSE_OF_IN_USE : ALREADY_THOSE_OF, other.name));
    }
  }
  // The same id over other amplifiers is not the same system: it is never replaced silently.
  if (const auto* same = record(imported.id); same && !same_units(*same, imported)) {
    return std::unexpected(
        i18n::format(current && *current == same->id ? SAME_IDENTITY_IN_USE : SAME_IDENTITY, same->name));
  }
  if (imported.model) {
    return std::unexpected(i18n::format(UNKNOWN_SPEAKER, *imported.model));
  }
  for (const auto& unit : imported.units) {
    if (catalogue_product(unit.product)) continue;
    return std::unexpected(i18n::format(UNKNOWN_PRODUCT, unit.product));
  }
  if (current && *current == imported.id) {
    return std::unexpected(i18n::format(IMPORT_IN_USE));
  }

  if (data_dir) {
    const auto folder = *dir(imported.id);
    const auto kept = *measurements(imported.id);
    const auto folder_staged = sibling(folder, "import");
    const auto kept_staged = sibling(kept, "import");
    recover(folder, sibling(folder, "ancien"));
    recover(kept, sibling(kept, "ancien"));
    const auto clear_stages = [&] {
      std::error_code ignored;
      fs::remove_all(folder_staged, ignored);
      fs::remove_all(kept_staged, ignored);
    };
    clear_stages();
    for (const auto& [name, content] : *table) {
      const auto target =
          name.starts_with("mesures/") ? kept_staged / name.substr(8) : folder_staged / name;
      std::error_code made;
      fs::create_directories(target.parent_path(), made);
      const auto content_bytes =
          std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
      auto written = made ? std::expected<void, std::error_code>(std::unexpected(made))
                          : base::replace_file(target, content_bytes, "part");
      if (!written) {
        clear_stages();
        return std::unexpected(
            import_failed(fmt::format("{}: {}", name, written.error().message())));
      }
    }
    std::error_code ec;
    fs::create_directories(kept_staged, ec);
    if (ec) {
      clear_stages();
      return std::unexpected(import_failed(ec.message()));
    }
    // Both folders go in, or neither: the record and its measurements never come from two systems.
    const auto first = swap_in(folder, folder_staged);
    if (!first) {
      clear_stages();
      return std::unexpected(import_failed(first.error()));
    }
    const auto second = swap_in(kept, kept_staged);
    if (!second) {
      swap_back(folder, *first);
      clear_stages();
      return std::unexpected(import_failed(second.error()));
    }
    fs::remove_all(sibling(folder, "ancien"), ec);
    fs::remove_all(sibling(kept, "ancien"), ec);
  }

  const std::string id = imported.id;
  std::erase_if(records, [&](const Record& r) { return r.id == id; });
  add(std::move(imported));
  save(id);

  Imported result{id, std::nullopt};
  const bool ours = std::any_of(connected.begin(), connected.end(), [&](const std::string& s) {
    return std::binary_search(serials.begin(), serials.end(), s);
  });
  if (!connected.empty() && !ours) {
    result.note = i18n::format(OTHER_UNITS_CONNECTED);
  }
  return result;
}

}  // namespace app::systems
