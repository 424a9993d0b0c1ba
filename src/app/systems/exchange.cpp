// Passing a system from one computer to another: the ".quellor" archive of a record, its
// calibration copy and its kept measurements, written and read with libzip.
//
// The file's groups, in order:
//   what a refusal says ........................ the messages, an entry's name shortened
//   reading an archive ......................... open_archive, unpack (bounded, stoppable)
//   the entries an archive may hold ............ expected_entries, checked_entries
//   writing an archive ......................... read_whole, zip_bytes
//   an import's folders ........................ staged, swapped in, the measurements replaced set
//                                                aside in the history, settled after a kill (settle)
//   what an import keeps of this computer ...... the calibration history (keep_history, stage_record)
//   what an import must pass ................... fits (the store), loadable (the kept folder)
//   the kept measurements an export carries .... kept_entries
//   the log .................................... log_import
//   export ..................................... Systems::export_system, write_export
//   import ..................................... settle_imports, stage_import, Systems::take_import,
//                                                import_system
//   an import on a thread of its own ........... PendingImport
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <iterator>
#include <map>
#include <set>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "app/systems/exchange_texts.hpp"
#include "app/systems/systems.hpp"
#include "base/atomic_file.hpp"
#include "base/channel.hpp"
#include "base/thread.hpp"
#include "base/escaped.hpp"
#include "base/utf8.hpp"
#include "measure/export.hpp"
#include "platform/memory.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace app::systems {
namespace {

using namespace exchange_texts;

namespace fs = std::filesystem;

constexpr std::string_view EXTENSION = "quellor";

// ---- what a refusal says ------------------------------------------------------------------------

i18n::Message export_failed(std::string_view why) { return i18n::format(EXPORT_FAILED, why); }

i18n::Message import_failed(std::string_view why) { return i18n::format(IMPORT_FAILED, why); }

i18n::Message import_failed(const i18n::Message& why) { return i18n::format(IMPORT_FAILED, why); }

i18n::Message not_a_system() { return i18n::format(NOT_A_SYSTEM_FILE, EXTENSION); }

i18n::Message a_measurement() { return i18n::format(MEASUREMENT_FILE, EXTENSION); }

// The limit in bytes, as it is held: a rounded size in MB or MiB would name another one.
i18n::Message too_large(const ImportLimits& limits) {
  return i18n::format(TOO_LARGE, text::whole_each(limits.entries), text::whole_each(limits.bytes));
}

i18n::Message stopped() { return import_failed(i18n::format(IMPORT_STOPPED)); }

// An entry's name is shown whole only while it is short: a crafted archive may give one thousands
// of characters, which would fill the window.
constexpr std::size_t NAME_SHOWN = 80;

std::string shown(std::string_view name) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < name.size(); i += base::utf8_step(name, i).length) starts.push_back(i);
  if (starts.size() <= NAME_SHOWN) return std::string(name);
  constexpr std::size_t keep = (NAME_SHOWN - 1) / 2;
  return fmt::format("{}…{}", name.substr(0, starts[keep]), name.substr(starts[starts.size() - keep]));
}

i18n::Message unsafe_entry(std::string_view name) { return i18n::format(ENTRY_OUTSIDE, shown(name)); }

i18n::Message unknown_entry(std::string_view name) { return i18n::format(ENTRY_UNKNOWN, shown(name)); }

i18n::Message entry_too_large(std::string_view name, std::uint64_t most) {
  return i18n::format(ENTRY_TOO_LARGE, shown(name), text::whole_each(most));
}

i18n::Message entry_failed(std::string_view name, std::string_view why) {
  return import_failed(fmt::format("{}: {}", shown(name), why));
}

// ---- reading an archive -------------------------------------------------------------------------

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

struct Discard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using Archive = std::unique_ptr<zip_t, Discard>;

struct Fclose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Where an entry is and the size it declares.
struct Entry {
  zip_uint64_t index = 0;
  zip_uint64_t size = 0;
};

// An archive opened over its bytes, with its entries listed by name; nothing is unpacked yet.
struct Opened {
  std::unique_ptr<const std::vector<std::uint8_t>> bytes;  // the archive reads them in place
  Archive archive;
  std::map<std::string, Entry> entries;
};

// Whether bytes that no zip reader opens begin as an export does, with its record: an export cut
// short (a copy or a download that did not finish) or damaged, rather than another kind of file.
bool begins_as_an_export(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view FIRST = "systeme.json";
  constexpr std::size_t NAME_AT = 30;  // in a zip's local file header
  if (bytes.size() < NAME_AT + FIRST.size()) return false;
  const auto at = [&](std::size_t i) { return static_cast<std::size_t>(bytes[i]); };
  const bool local_header = at(0) == 'P' && at(1) == 'K' && at(2) == 3 && at(3) == 4;
  const std::size_t name_length = at(26) | (at(27) << 8);
  return local_header && name_length == FIRST.size() &&
         std::equal(FIRST.begin(), FIRST.end(), bytes.begin() + NAME_AT,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::expected<Opened, i18n::Message> open_archive(std::vector<std::uint8_t> bytes, const ImportLimits& limits) {
  Opened opened{std::make_unique<const std::vector<std::uint8_t>>(std::move(bytes)), nullptr, {}};
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(opened.bytes->data(), opened.bytes->size(), 0, &error);
  if (!source) return std::unexpected(import_failed(zip_error_strerror(&error)));
  opened.archive.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!opened.archive) {
    zip_source_free(source);
    zip_error_fini(&error);
    if (begins_as_an_export(*opened.bytes)) return std::unexpected(i18n::format(DAMAGED));
    return std::unexpected(not_a_system());
  }
  zip_error_fini(&error);
  zip_t* archive = opened.archive.get();
  const auto count = zip_get_num_entries(archive, 0);
  if (count < 0) return std::unexpected(not_a_system());
  // Every size is checked before anything is unpacked, so that a bomb never fills the memory.
  if (static_cast<std::uint64_t>(count) > limits.entries) return std::unexpected(too_large(limits));
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
      return std::unexpected(import_failed(zip_strerror(archive)));
    }
    if (stat.size > limits.bytes || total + stat.size > limits.bytes) return std::unexpected(too_large(limits));
    total += stat.size;
    const char* raw = zip_get_name(archive, i, ZIP_FL_ENC_RAW);
    if (!raw) return std::unexpected(import_failed(zip_strerror(archive)));
    std::string name = base::lossy_utf8(raw);
    if (name.ends_with('/') || name.ends_with('\\')) continue;  // a folder
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!safe_relative(name)) return std::unexpected(unsafe_entry(name));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
        ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      return std::unexpected(i18n::format(ENTRY_LINK, shown(name)));
    }
    opened.entries.insert_or_assign(std::move(name), Entry{i, stat.size});
  }
  return opened;
}

// The most bytes an entry may unpack to; for a recording, the take and the rate that set it, which
// its refusal names.
struct Most {
  std::uint64_t bytes = 0;
  std::optional<std::pair<double, std::uint32_t>> take;  // seconds, rate
};

// The seconds of a take as the window writes them, rounded up: whole, or with `decimals` decimals.
std::array<std::string, 4> seconds_each(double seconds, unsigned decimals = 0) {
  if (decimals == 0) return text::whole_each(static_cast<std::uint64_t>(std::ceil(seconds)));
  const double scale = std::pow(10.0, decimals);
  // 53.6 s is 536.0000000001 tenths in binary: it must not read as 53.7.
  constexpr double BINARY_NOISE = 1e-9;
  return i18n::decimal(decimals, std::ceil(seconds * scale - BINARY_NOISE) / scale);
}

i18n::Message recording_too_large(std::string_view name, const Most& most) {
  return i18n::format(RECORDING_TOO_LARGE, shown(name), text::whole_each(most.bytes), seconds_each(most.take->first),
                      text::whole_each(most.take->second));
}

// An entry over its bound, said with the bound; for a recording, with the take that sets it.
i18n::Message over(std::string_view name, const Most& most) {
  return most.take ? recording_too_large(name, most) : entry_too_large(name, most.bytes);
}

// What a reader's error on an entry says: a damaged entry as such, anything else in the reader's words.
i18n::Message entry_read_failed(std::string_view name, zip_error_t* error) {
  switch (zip_error_code_zip(error)) {
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_INCONS:
    case ZIP_ER_COMPRESSED_DATA:
      return i18n::format(ENTRY_DAMAGED, shown(name));
    default:
      return entry_failed(name, zip_error_strerror(error));
  }
}

// One entry unpacked, refused past its bound whatever its header declares, and refused as damaged
// when it unpacks to other than it declares. A stop asked is seen between two blocks.
std::expected<std::string, i18n::Message> unpack(zip_t* archive, const std::string& name, const Entry& entry,
                                                 const Most& most, const std::stop_token& stop) {
  if (entry.size > most.bytes) return std::unexpected(over(name, most));
  std::unique_ptr<zip_file_t, Fclose> file(zip_fopen_index(archive, entry.index, 0));
  if (!file) return std::unexpected(entry_read_failed(name, zip_get_error(archive)));
  std::string content;
  content.reserve(static_cast<std::size_t>(entry.size));
  // Past what the entry declared, bytes are counted up to its bound, never kept: an entry built to
  // fill the memory is told from a damaged one without costing more than its declared size.
  std::uint64_t unpacked = 0;
  std::array<char, 64 * 1024> chunk{};
  for (;;) {
    if (stop.stop_requested()) return std::unexpected(stopped());
    const auto got = zip_fread(file.get(), chunk.data(), chunk.size());
    if (got < 0) return std::unexpected(entry_read_failed(name, zip_file_get_error(file.get())));
    if (got == 0) break;
    const auto n = static_cast<std::uint64_t>(got);
    if (unpacked + n <= entry.size) content.append(chunk.data(), static_cast<std::size_t>(got));
    unpacked += n;
    if (unpacked > most.bytes) return std::unexpected(over(name, most));
  }
  if (unpacked != entry.size) return std::unexpected(i18n::format(ENTRY_DAMAGED, shown(name)));
  if (const int closed = zip_fclose(file.release()); closed != 0) {
    zip_error_t e;
    zip_error_init_with_code(&e, closed);
    auto why = entry_read_failed(name, &e);
    zip_error_fini(&e);
    return std::unexpected(std::move(why));
  }
  return content;
}

// ---- the entries an archive may hold ------------------------------------------------------------

// A calibration file the calibration reader takes is far below this. An export and an import
// bound the calibration copy alike: an archive an export writes is one the import takes.
constexpr std::uint64_t CALIBRATION_LIMIT = 4 << 20;
constexpr std::string_view KEPT_STEPS[] = {kept::RAW, kept::FINAL};

// The entries an export writes for this record, each with the most bytes one that this edition's
// measurements made can have: the record, its calibration copy, and for each kept step the files
// `kept::files_of` names for its record, the recordings bounded by a take of this edition at
// their own rate. Reads and parses the kept records it finds; a record of a take longer than a
// measurement here lasts is refused before any recording is unpacked.
std::expected<std::map<std::string, Most>, i18n::Message> expected_entries(const Opened& opened, const Record& record,
                                                                            const std::stop_token& stop) {
  std::map<std::string, Most> most{{"systeme.json", {RECORD_LIMIT, {}}}};
  if (record.cal) most.emplace(record.cal->first, Most{CALIBRATION_LIMIT, {}});
  constexpr double LONGEST_TAKE_S = kept::EDITION_TAKE_S + kept::TAKE_TAIL_S + kept::TAKE_MARGIN_S;
  for (const auto step : KEPT_STEPS) {
    const auto folder = fmt::format("mesures/{}/", step);
    const auto name = folder + std::string(kept::RECORD);
    const auto found = opened.entries.find(name);
    if (found == opened.entries.end()) continue;
    auto text = unpack(opened.archive.get(), name, found->second, Most{kept::EDITION_RECORD_LIMIT, {}}, stop);
    if (!text) return std::unexpected(text.error());
    auto kept = kept::kept_from_text(*text);
    if (!kept) return std::unexpected(entry_failed(name, kept.error()));
    for (const auto& [file, limit] : kept::files_of(*kept, step == kept::RAW)) most.emplace(folder + file, Most{limit, {}});
    most[name].bytes = kept::EDITION_RECORD_LIMIT;
    for (std::size_t n = 0; n < kept->measured.size(); ++n) {
      const auto& r = kept->measured[n];
      const double seconds = kept::take_seconds(r);
      if (seconds > LONGEST_TAKE_S) {
        const double declared = seconds - kept::TAKE_TAIL_S - kept::TAKE_MARGIN_S;
        // Just over the limit, whole seconds would read the same for both.
        const unsigned decimals = std::ceil(declared) > std::ceil(kept::EDITION_TAKE_S) ? 0 : 1;
        return std::unexpected(i18n::format(TAKE_TOO_LONG, shown(name), seconds_each(declared, decimals),
                                            seconds_each(kept::EDITION_TAKE_S, decimals)));
      }
      // What `files_of` gives a recording is already its take's at its rate; an adopted response
      // is bounded by such a take at its own rate rather than by the longest a start reads.
      const auto file = [&](std::string_view stem) -> Most* {
        const auto at = most.find(fmt::format("{}{}-{}.wav", folder, stem, n));
        return at == most.end() ? nullptr : &at->second;
      };
      for (const auto stem : {"enregistrement", "boucle"}) {
        if (auto* recording = file(stem)) recording->take = std::pair{seconds, r.take.in_rate};
      }
      if (auto* adopted = r.adopted ? file("sub-repris") : nullptr) {
        const auto samples = static_cast<std::uint64_t>(std::ceil(LONGEST_TAKE_S * r.adopted->rate));
        adopted->bytes = std::min(adopted->bytes, kept::file_limit(samples));
        adopted->take = std::pair{LONGEST_TAKE_S, r.adopted->rate};
      }
    }
  }
  return most;
}

// Checks every entry of the archive against what an export writes, before any is unpacked (but
// the kept records, which say what the others may be): refused at the first other one, or at the
// first larger than one this edition's measurements made can be. Gives each entry's bound.
std::expected<std::map<std::string, Most>, i18n::Message> checked_entries(const Opened& opened, const Record& record,
                                                                           const std::stop_token& stop) {
  auto most = expected_entries(opened, record, stop);
  if (!most) return std::unexpected(most.error());
  for (const auto& [name, entry] : opened.entries) {
    const auto limit = most->find(name);
    if (limit == most->end()) return std::unexpected(unknown_entry(name));
    if (entry.size > limit->second.bytes) return std::unexpected(over(name, limit->second));
  }
  return most;
}

// ---- writing an archive -------------------------------------------------------------------------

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

// ---- an import's folders ------------------------------------------------------------------------

// Whether two folders name the same units.
bool same_units(const Record& a, const Record& b) { return a.serials() == b.serials(); }

fs::path sibling(const fs::path& folder, std::string_view extension) {
  return folder.parent_path() / fmt::format("{}.{}", folder.filename().string(), extension);
}

constexpr std::string_view STAGED = "import";
constexpr std::string_view ASIDE = "ancien";

bool there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// The two folders an import replaces, and their siblings. The import stages the record's folder
// whole, then the measurements' folder whole, before its first swap; it swaps the record's folder
// first; it clears the measurements' stage before the record's. So the measurements' stage beside
// no record stage is the rest of an import whose record is already in. The calibration history
// set aside here never enters a stage: it moves from the old record's folder, set aside, into the
// new one once both swaps are done, so that whatever clears a stage or an old folder never holds it.
// The measurements replaced, set aside by their swap, join that history just before it moves,
// under the time the staged record holds as its last: a start that finds them still beside the
// new ones reads that time back from the installed record.
struct Folders {
  fs::path record;
  fs::path kept;

  fs::path staged(const fs::path& f) const { return sibling(f, STAGED); }
  fs::path aside(const fs::path& f) const { return sibling(f, ASIDE); }
  void clear_stages() const {
    std::error_code ignored;
    fs::remove_all(staged(kept), ignored);
    fs::remove_all(staged(record), ignored);
    // Parents made for the stages only, on a data folder that had no system yet.
    fs::remove(kept.parent_path(), ignored);
    fs::remove(record.parent_path(), ignored);
  }
};

Folders folders_of(const fs::path& data_dir, std::string_view id) {
  return {data_dir / "systemes" / std::string(id), data_dir / "mesures" / key_of(id)};
}

// Moves `staged` into `folder`, the old folder put aside first; gives back whether an old one was.
std::expected<bool, std::string> swap_in(const fs::path& folder, const fs::path& staged) {
  std::error_code ec;
  const bool had = there(folder);
  if (had) {
    fs::rename(folder, sibling(folder, ASIDE), ec);
    if (ec) return std::unexpected(ec.message());
  }
  fs::create_directories(folder.parent_path(), ec);
  if (!ec) fs::rename(staged, folder, ec);
  if (ec) {
    std::error_code ignored;
    if (had) fs::rename(sibling(folder, ASIDE), folder, ignored);
    return std::unexpected(ec.message());
  }
  return had;
}

// A swap undone after a later step failed: the new folder goes back to its stage first, so that a
// kill at any point leaves a state the next start settles one way.
void swap_back(const fs::path& folder, const fs::path& staged, bool had) {
  std::error_code ec;
  fs::rename(folder, staged, ec);
  if (!ec && had) fs::rename(sibling(folder, ASIDE), folder, ec);
}

// Moves the calibration history of a record's folder set aside into the folder that replaced it,
// in one rename: refused, it stays whole where it was, and the folder set aside must then stay too.
std::expected<void, std::string> carry_history(const fs::path& aside, const fs::path& folder) {
  const auto from = aside / HISTORY_FOLDER;
  if (!there(from)) return {};
  std::error_code ec;
  fs::rename(from, folder / HISTORY_FOLDER, ec);
  if (ec) return std::unexpected(ec.message());
  // The folder set aside is removed next: the move must be on the disk before it.
  (void)base::sync_folder(folder);
  return {};
}

// Whether a measurements' folder holds anything: what an import over a known system replaces
// then joins its history rather than being removed.
bool holds_anything(const fs::path& folder) {
  std::error_code ec;
  const fs::directory_iterator it(folder, ec);
  return !ec && it != fs::directory_iterator();
}

// Where the measurements an import replaced go: the history of the record's folder that its swap
// set aside, which `carry_history` then moves whole into the new folder; without one, the new
// folder's own.
fs::path replaced_history(const Folders& f) {
  return (there(f.aside(f.record)) ? f.aside(f.record) : f.record) / HISTORY_FOLDER;
}

// Moves the measurements an import replaced, which its swap set aside, into the history under the
// time the installed record holds for them, in one rename: refused, they stay whole where they
// were. Gives where they went.
std::expected<fs::path, std::string> into_history(const Folders& f, std::uint64_t when) {
  const auto history = replaced_history(f);
  const auto to = history / stamp(when);
  std::error_code ec;
  fs::create_directories(history, ec);
  if (!ec) fs::rename(f.aside(f.kept), to, ec);
  if (ec) return std::unexpected(ec.message());
  (void)base::sync_folder(history);
  return to;
}

// The time a finished import gave the measurements it replaced: the last of its record's, as
// staged, while no folder of the history holds it yet. None otherwise: what is set aside beside
// the measurements is then not theirs (the rest of an earlier edition's import, which gave them
// no time and removed them).
std::optional<std::uint64_t> replaced_time(const Folders& f) {
  auto bytes = base::read_file(f.record / "systeme.json", RECORD_LIMIT);
  if (!bytes) return std::nullopt;
  std::vector<std::string> unreadable;
  const auto r = record_from_json_text(std::string(bytes->begin(), bytes->end()), unreadable);
  if (!r || r->history.empty()) return std::nullopt;
  const auto when = *std::max_element(r->history.begin(), r->history.end());
  if (there(replaced_history(f) / stamp(when)) || there(f.record / HISTORY_FOLDER / stamp(when))) return std::nullopt;
  return when;
}

// Finishes an import a kill cut short once its swaps had begun, undoes one that had not, and
// leaves nothing staged or set aside.
void settle(const Folders& f) {
  std::error_code ec;
  // A record's folder without its file was never staged or swapped in by an import.
  const bool begun = (there(f.aside(f.record)) && !there(f.record) && there(f.staged(f.record) / "systeme.json")) ||
                     (!there(f.staged(f.record)) && there(f.staged(f.kept)) && there(f.record / "systeme.json"));
  if (begun) {
    if (there(f.staged(f.record))) fs::rename(f.staged(f.record), f.record, ec);
    if (there(f.staged(f.kept))) {
      if (there(f.kept)) {
        fs::remove_all(f.aside(f.kept), ec);
        fs::rename(f.kept, f.aside(f.kept), ec);
      }
      fs::create_directories(f.kept.parent_path(), ec);
      fs::rename(f.staged(f.kept), f.kept, ec);
    }
  } else {
    f.clear_stages();
  }
  // Measurements set aside beside the ones a finished import installed are those it replaced.
  bool replaced_left = false;
  if (const auto when = there(f.kept) && holds_anything(f.aside(f.kept)) ? replaced_time(f) : std::nullopt) {
    if (auto moved = into_history(f, *when); !moved) {
      spdlog::warn("system {}: the measurements an import replaced are still in {}: {}",
                   base::escaped(f.record.filename().string()), base::escaped(f.aside(f.kept).string()),
                   base::escaped(moved.error()));
      replaced_left = true;
    }
  }
  for (const auto* folder : {&f.record, &f.kept}) {
    if (!there(*folder) && there(f.aside(*folder))) {
      fs::rename(f.aside(*folder), *folder, ec);
      continue;
    }
    // Left for the next start, which tries again, rather than lost.
    if (folder == &f.kept && replaced_left) continue;
    if (folder == &f.record) {
      if (auto carried = carry_history(f.aside(f.record), f.record); !carried) {
        // Left for the next start, which tries again, rather than lost with the folder set aside.
        spdlog::warn("system {}: its calibration history is still in {}: {}",
                     base::escaped(f.record.filename().string()), base::escaped(f.aside(f.record).string()),
                     base::escaped(carried.error()));
        continue;
      }
    }
    fs::remove_all(f.aside(*folder), ec);
  }
}

// ---- what an import keeps of this computer ------------------------------------------------------

// The record an import installs over a known system is the archive's, but the times of the new
// calibrations started here join the archive's, sorted, each once: their measurements stay in the
// history folder here, which no archive carries. The measurements here that the archive's
// replace join that history too, as a new calibration sets them aside, under a time after every
// other (`set_aside`; one given earlier is kept while it still is, and its folder is free), so that
// a start finishing the import finds it as the record's last. Refused when the record would then
// hold more than a start reads. Gives whether the times differ from those the record came with.
std::expected<bool, i18n::Message> keep_history(Record& imported, std::span<const Record> records,
                                                const std::optional<Folders>& f,
                                                std::optional<std::uint64_t>& set_aside) {
  const auto here = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == imported.id; });
  if (here == records.end()) {
    set_aside.reset();
    return false;
  }
  auto times = imported.history;
  if (set_aside) std::erase(times, *set_aside);
  times.insert(times.end(), here->history.begin(), here->history.end());
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (!f || !holds_anything(f->kept)) {
    set_aside.reset();
  } else {
    const auto history = f->record / HISTORY_FOLDER;
    const auto free = [&](std::uint64_t t) { return (times.empty() || t > times.back()) && !there(history / stamp(t)); };
    if (!set_aside || !free(*set_aside)) {
      std::uint64_t t = std::max(now_unix(), times.empty() ? 0 : times.back() + 1);
      while (!free(t)) ++t;
      set_aside = t;
    }
    times.push_back(*set_aside);
  }
  if (times == imported.history) return false;
  imported.history = std::move(times);
  if (auto fine = within_bounds(imported); !fine) return std::unexpected(import_failed(fine.error()));
  return true;
}

// The record written into its stage as it will be installed, so that an import a kill finishes
// installs the times kept here too.
std::expected<void, i18n::Message> stage_record(const Folders& f, const Record& record) {
  auto text = to_json_text(record);
  if (!text) return std::unexpected(import_failed(text.error()));
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
  if (auto written = base::replace_file(f.staged(f.record) / "systeme.json", bytes, "part"); !written) {
    return std::unexpected(entry_failed("systeme.json", written.error().message()));
  }
  return {};
}

// ---- what an import must pass -------------------------------------------------------------------

// Store checks: the units of another record, the same id over other units.
std::expected<void, i18n::Message> fits(const Record& imported, std::span<const Record> records,
                                        const std::optional<std::string>& current) {
  // Delete is refused for the system in use: the refusal then says how it stops being in use.
  const auto in_use = [&](const Record& r) { return current && *current == r.id; };
  const auto serials = imported.serials();
  for (const auto& other : records) {
    if (other.id == imported.id) continue;
    const auto own = other.serials();
    const bool shared = std::any_of(own.begin(), own.end(), [&](const std::string& s) {
      return std::binary_search(serials.begin(), serials.end(), s);
    });
    if (shared) return std::unexpected(i18n::format(in_use(other) ? ALREADY_THOSE_OF_IN_USE : ALREADY_THOSE_OF, other.name));
  }
  // The same id over other amplifiers is not the same system: it is never replaced silently.
  const auto same = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == imported.id; });
  if (same != records.end() && !same_units(*same, imported)) {
    return std::unexpected(i18n::format(in_use(*same) ? SAME_IDENTITY_IN_USE : SAME_IDENTITY, same->name));
  }
  return {};
}

// A kept folder unpacked from the archive, read as a start would read it: a recording that does
// not decode, holds what is not a number or claims another rate is refused by its entry's name.
std::expected<void, i18n::Message> loadable(const fs::path& staged_kept, const std::stop_token& stop) {
  for (const auto step : KEPT_STEPS) {
    const auto folder = staged_kept / step;
    std::expected<std::optional<measurement::Results>, i18n::Message> read;
    try {
      read = kept::load(folder, nullptr, stop);
    } catch (const std::exception& e) {
      read = std::unexpected(i18n::Message::same(e.what()));
    }
    if (read) continue;
    if (stop.stop_requested()) return std::unexpected(stopped());
    // The stage's place on this computer means nothing to the user: the entry's name in the archive does.
    auto why = read.error();
    const auto prefix = (staged_kept / "").string();
    for (auto* text : {&why.fr, &why.en, &why.de, &why.nb}) {
      for (auto at = text->find(prefix); at != std::string::npos; at = text->find(prefix)) {
        text->replace(at, prefix.size(), "mesures/");
      }
    }
    return std::unexpected(import_failed(why));
  }
  return {};
}

// ---- the kept measurements an export carries ----------------------------------------------------

// The files of a kept folder that an archive holds (`kept::files_of`: what an import takes), read
// whole. They must be what the folder held when it was last read or written, which is what the
// window shows: a folder the keeper has not read in this run is read now as a start reads it. A
// folder that such a read refuses, or a file that differs, refuses the export with the reason:
// an archive must never carry what the window does not show, nor what an import would refuse.
std::expected<std::vector<std::pair<std::string, std::string>>, i18n::Message> kept_entries(
    const fs::path& folder, const kept::Store* store) {
  std::vector<std::pair<std::string, std::string>> out;
  // A folder without its record holds nothing a load would show.
  if (!there(folder / kept::RECORD)) return out;
  auto held = store ? store->read_as(folder) : std::nullopt;
  if (!held) {
    kept::Digests read;
    std::expected<std::optional<measurement::Results>, i18n::Message> loaded;
    try {
      loaded = kept::load(folder, &read);
    } catch (const std::exception& e) {
      loaded = std::unexpected(i18n::Message::same(e.what()));
    }
    if (!loaded) return std::unexpected(i18n::format(EXPORT_UNREADABLE, loaded.error()));
    held = std::move(read);
  }
  if (!*held) return std::unexpected(i18n::format(EXPORT_UNREADABLE, held->error()));
  const auto& digests = **held;
  auto record = read_whole(folder / kept::RECORD, kept::RECORD_LIMIT);
  if (!record) {
    return std::unexpected(export_failed(fmt::format("{}: {}", (folder / kept::RECORD).string(), record.error().message())));
  }
  auto kept = kept::kept_from_text(*record);
  if (!kept) return std::unexpected(i18n::format(EXPORT_UNREADABLE, kept.error()));
  for (const auto& [name, most] : kept::files_of(*kept, folder.filename() == kept::RAW)) {
    const auto path = folder / name;
    const auto was = digests.find(name);
    const auto changed = [&] { return std::unexpected(i18n::format(EXPORT_CHANGED, path.string())); };
    std::string bytes;
    if (name == kept::RECORD) {
      bytes = std::move(*record);
    } else if (!there(path)) {
      // A loopback or an acceptance is not always there; a recording that was is missed.
      if (was != digests.end()) return changed();
      continue;
    } else {
      auto read = read_whole(path, most);
      if (!read) {
        return std::unexpected(export_failed(fmt::format("{}: not readable ({})", path.string(), read.error().message())));
      }
      bytes = std::move(*read);
    }
    // The acceptance is a time the window keeps beside the measurements, never read as one.
    if (name != kept::ACCEPTED) {
      const auto digest = measure::exports::sha256(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      if (was == digests.end() || digest != was->second) return changed();
    }
    out.emplace_back(name, std::move(bytes));
  }
  return out;
}

// ---- the log ------------------------------------------------------------------------------------

// The outcome of an import, in the log as in the window. A refusal carries names from outside (the
// archive's entries, its record's system names), so it is escaped like the archive's own name.
void log_import(const fs::path& archive, const std::expected<Imported, i18n::Message>& outcome) {
  const auto from = base::escaped(archive.string());
  if (outcome) {
    const auto aside = outcome->set_aside
                           ? fmt::format(", the measurements it replaced set aside in {}/{}", HISTORY_FOLDER,
                                         stamp(*outcome->set_aside))
                           : std::string();
    spdlog::info("system {}: imported from {}{}", outcome->id, from, aside);
  } else {
    spdlog::warn("import of {} refused: {}", from, base::escaped(outcome.error().en));
  }
}

}  // namespace

// ---- export -------------------------------------------------------------------------------------

std::expected<Exported, i18n::Message> Systems::export_system(std::string_view id, const fs::path& target) const {
  auto done = write_export(id, target);
  if (done) {
    spdlog::info("system {}: exported to {}{}", base::escaped(id), base::escaped(target.string()),
                 done->note ? base::escaped(fmt::format(" ({})", done->note->en)) : std::string());
  } else {
    spdlog::warn("system {}: not exported to {}: {}", base::escaped(id), base::escaped(target.string()),
                 base::escaped(done.error().en));
  }
  return done;
}

std::expected<Exported, i18n::Message> Systems::write_export(std::string_view id, const fs::path& target) const {
  const auto* r = record(id);
  if (!r) return std::unexpected(unknown());
  Exported exported;
  std::vector<std::pair<std::string, std::string>> entries;
  std::optional<std::pair<std::string, std::string>> calibration;
  Record written = *r;
  if (data_dir_ && r->cal && is_copy_name(r->cal->first)) {
    // The record in the archive names the copy only when the archive holds it: an import would
    // otherwise take a system whose calibration is nowhere. A copy the import would refuse is said
    // now; one missing or unreadable is left out, as the system and its measurements still travel,
    // and the result says so.
    const auto copy = *dir(id) / r->cal->first;
    auto bytes = read_whole(copy, CALIBRATION_LIMIT);
    if (bytes) {
      calibration.emplace(r->cal->first, std::move(*bytes));
    } else if (bytes.error() == base::FileError::TooLarge) {
      return std::unexpected(i18n::format(EXPORT_CALIBRATION_TOO_LARGE, r->cal->first, CALIBRATION_LIMIT >> 20));
    } else {
      exported.note = there(copy) ? i18n::format(EXPORTED_WITHOUT_UNREADABLE_CALIBRATION, r->cal->first,
                                                 bytes.error().message())
                                  : i18n::format(EXPORTED_WITHOUT_CALIBRATION, r->cal->first);
      written.cal.reset();
    }
  }
  auto json = to_json_text(written);
  if (!json) return std::unexpected(export_failed(json.error()));
  entries.emplace_back("systeme.json", std::move(*json));
  if (calibration) entries.push_back(std::move(*calibration));
  if (data_dir_) {
    // The saves already asked land first: the archive holds what the window shows.
    if (kept_store_) kept_store_->wait();
    for (const auto step : KEPT_STEPS) {
      const auto folder = *measurements(id) / step;
      // The folder holds less or other than the window shows, which the archive must not pass on.
      if (const auto why = kept_store_ ? kept_store_->not_kept(folder) : std::nullopt) {
        return std::unexpected(i18n::format(EXPORT_UNSAVED, *why));
      }
      auto files = kept_entries(folder, kept_store_);
      if (!files) return std::unexpected(files.error());
      for (auto& [name, bytes] : *files) entries.emplace_back(fmt::format("mesures/{}/{}", step, name), std::move(bytes));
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
  return exported;
}

// ---- import -------------------------------------------------------------------------------------

void settle_imports(const fs::path& data_dir) {
  std::set<std::string> ids;
  for (const auto& [folder, prefix] : {std::pair{data_dir / "systemes", std::string()},
                                       std::pair{data_dir / "mesures", key_of("")}}) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const auto name = it->path().filename().string();
      for (const auto extension : {STAGED, ASIDE}) {
        const auto suffix = fmt::format(".{}", extension);
        if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
        const auto id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (is_record_id(id)) ids.insert(id);
      }
    }
  }
  for (const auto& id : ids) {
    const auto f = folders_of(data_dir, id);
    settle(f);
    if (there(f.staged(f.record)) || there(f.staged(f.kept)) || there(f.aside(f.record)) || there(f.aside(f.kept))) {
      spdlog::warn("system {}: an import cut short could not be settled", id);
    } else {
      spdlog::info("system {}: an import cut short settled", id);
    }
  }
}

std::expected<StagedImport, i18n::Message> stage_import(const fs::path& path, const std::optional<fs::path>& data_dir,
                                                        std::span<const Record> records,
                                                        const std::optional<std::string>& current,
                                                        const ImportLimits& limits, std::stop_token stop) {
  // Read once, bounded as the archive's content is: the zip reader works on these bytes in place.
  auto bytes = base::read_file(path, limits.bytes, stop);
  if (!bytes) {
    if (stop.stop_requested()) return std::unexpected(stopped());
    if (bytes.error() == base::FileError::TooLarge) return std::unexpected(too_large(limits));
    return std::unexpected(import_failed(fmt::format("{}: {}", path.filename().string(), bytes.error().message())));
  }
  auto opened = open_archive(std::move(*bytes), limits);
  if (!opened) return std::unexpected(opened.error());

  const auto json = opened->entries.find("systeme.json");
  if (json == opened->entries.end()) {
    const bool measurement = std::any_of(opened->entries.begin(), opened->entries.end(), [](const auto& e) {
      return e.first.ends_with("mesure.json") || e.first.ends_with(".frd");
    });
    return std::unexpected(measurement ? a_measurement() : not_a_system());
  }
  auto json_text = unpack(opened->archive.get(), json->first, json->second, Most{RECORD_LIMIT, {}}, stop);
  if (!json_text) return std::unexpected(json_text.error());
  std::vector<std::string> unreadable;
  auto parsed = record_from_json_text(*json_text, unreadable);
  if (!parsed) return std::unexpected(import_failed(refusal_of(*json_text, parsed.error())));
  Record imported = std::move(*parsed);
  // The id names the record's folders, which an import replaces whole: only the form this
  // application makes is taken.
  if (!is_record_id(imported.id) || (imported.cal && !is_copy_name(imported.cal->first))) {
    return std::unexpected(import_failed("not a system file"));
  }
  // What the next start would refuse is refused now, with the same words.
  const auto held = as_held(imported, unreadable);
  for (const auto& dropped : unreadable) spdlog::warn("imported system: ignored {}", base::escaped(dropped));
  if (!held) return std::unexpected(import_failed(held.error()));
  if (auto fine = fits(imported, records, current); !fine) return std::unexpected(fine.error());
  if (imported.model) return std::unexpected(i18n::format(UNKNOWN_SPEAKER, *imported.model));
  for (const auto& unit : imported.units) {
    if (!catalogue_product(unit.product)) return std::unexpected(i18n::format(UNKNOWN_PRODUCT, unit.product));
  }
  if (current && *current == imported.id) return std::unexpected(i18n::format(IMPORT_IN_USE));
  const std::optional<Folders> f = data_dir ? std::optional(folders_of(*data_dir, imported.id)) : std::nullopt;
  std::optional<std::uint64_t> set_aside;
  auto kept_here = keep_history(imported, records, f, set_aside);
  if (!kept_here) return std::unexpected(kept_here.error());

  auto most = checked_entries(*opened, imported, stop);
  if (!most) return std::unexpected(most.error());
  if (f) {
    settle(*f);
    f->clear_stages();
  }
  const auto refuse = [&](i18n::Message why) {
    if (f) f->clear_stages();
    return std::unexpected(std::move(why));
  };
  // One entry at a time, each written to its stage before the next is unpacked: what an import
  // holds in memory is one entry, never the archive's whole content. The record's folder first,
  // whole, then the measurements' (see `Folders`).
  for (const bool measurements : {false, true}) {
    for (const auto& [name, entry] : opened->entries) {
      if (name.starts_with("mesures/") != measurements) continue;
      if (stop.stop_requested()) return refuse(stopped());
      auto content = unpack(opened->archive.get(), name, entry, most->at(name), stop);
      if (!content) return refuse(content.error());
      if (!f) continue;
      const auto target = measurements ? f->staged(f->kept) / name.substr(8) : f->staged(f->record) / name;
      std::error_code made;
      fs::create_directories(target.parent_path(), made);
      const auto content_bytes = std::span(reinterpret_cast<const std::uint8_t*>(content->data()), content->size());
      auto written = made ? std::expected<void, std::error_code>(std::unexpected(made))
                          : base::replace_file(target, content_bytes, "part");
      if (!written) return refuse(entry_failed(name, written.error().message()));
    }
    if (!f) continue;
    std::error_code ec;
    fs::create_directories(measurements ? f->staged(f->kept) : f->staged(f->record), ec);
    if (ec) return refuse(import_failed(ec.message()));
  }
  opened->archive.reset();
  if (!f) return StagedImport{std::move(imported), std::nullopt};
  if (*kept_here) {
    if (auto written = stage_record(*f, imported); !written) return refuse(written.error());
  }
  if (auto fine = loadable(f->staged(f->kept), stop); !fine) return refuse(fine.error());
  return StagedImport{std::move(imported), set_aside};
}

std::expected<Imported, i18n::Message> Systems::take_import(StagedImport staged,
                                                            std::span<const std::string> connected) {
  Record imported = std::move(staged.record);
  const std::optional<Folders> f = data_dir_ ? std::optional(folders_of(*data_dir_, imported.id)) : std::nullopt;
  const auto refuse = [&](i18n::Message why) -> std::expected<Imported, i18n::Message> {
    if (f) f->clear_stages();
    return std::unexpected(std::move(why));
  };
  // The store may have changed while the archive was read.
  if (auto fine = fits(imported, records_, current_); !fine) return refuse(fine.error());
  if (current_ && *current_ == imported.id) return refuse(i18n::format(IMPORT_IN_USE));
  // No save still waiting lands in the measurements while they move.
  if (f && kept_store_) kept_store_->wait();
  // A new calibration started here meanwhile adds a time that the staged record lacks, and one
  // measured here meanwhile has measurements to set aside.
  auto set_aside = staged.set_aside;
  auto kept_here = keep_history(imported, records_, f, set_aside);
  if (!kept_here) return refuse(kept_here.error());
  if (f && *kept_here) {
    if (auto written = stage_record(*f, imported); !written) return refuse(written.error());
  }
  if (f) {
    // Both folders go in, or neither: the record and its measurements never come from two systems.
    const auto first = swap_in(f->record, f->staged(f->record));
    if (!first) return refuse(import_failed(first.error()));
    const auto second = swap_in(f->kept, f->staged(f->kept));
    if (!second) {
      swap_back(f->record, f->staged(f->record), *first);
      return refuse(import_failed(second.error()));
    }
    const auto undo_swaps = [&] {
      swap_back(f->kept, f->staged(f->kept), *second);
      swap_back(f->record, f->staged(f->record), *first);
    };
    // The measurements replaced join the history set aside here, before it moves.
    std::optional<fs::path> replaced;
    if (set_aside) {
      auto moved = into_history(*f, *set_aside);
      if (!moved) {
        undo_swaps();
        return refuse(import_failed(moved.error()));
      }
      replaced = std::move(*moved);
    }
    // The history set aside here goes with the system into its new folder, never away with the old.
    if (auto carried = carry_history(f->aside(f->record), f->record); !carried) {
      // Refused, the measurements go back beside their folder, which the swap then puts back; a
      // refusal here too leaves them in the old record's history, which stays.
      std::error_code ec;
      if (replaced) fs::rename(*replaced, f->aside(f->kept), ec);
      undo_swaps();
      return refuse(import_failed(carried.error()));
    }
    std::error_code ec;
    fs::remove_all(f->aside(f->record), ec);
    fs::remove_all(f->aside(f->kept), ec);
    // What the keeper knew of the measurements it replaced is no longer theirs.
    if (kept_store_) kept_store_->forget_reads(f->kept);
  }

  const std::string id = imported.id;
  const auto serials = imported.serials();
  std::erase_if(records_, [&](const Record& r) { return r.id == id; });
  add(std::move(imported));
  save(id);

  Imported result{id, std::nullopt, set_aside};
  const bool ours = std::any_of(connected.begin(), connected.end(), [&](const std::string& s) {
    return std::binary_search(serials.begin(), serials.end(), s);
  });
  if (!connected.empty() && !ours) result.note = i18n::format(OTHER_UNITS_CONNECTED);
  return result;
}

std::expected<Imported, i18n::Message> Systems::import_system(const fs::path& path,
                                                              std::span<const std::string> connected,
                                                              const ImportLimits& limits) {
  auto staged = stage_import(path, data_dir_, records_, current_, limits);
  platform::memory::give_back();
  auto imported = staged ? take_import(std::move(*staged), connected)
                         : std::expected<Imported, i18n::Message>(std::unexpected(staged.error()));
  log_import(path, imported);
  return imported;
}

// ---- an import on a thread of its own -----------------------------------------------------------

PendingImport::PendingImport(const Systems& store, fs::path archive, std::vector<std::string> connected,
                             ImportLimits limits)
    : archive_(std::move(archive)), data_dir_(store.data_dir()), connected_(std::move(connected)) {
  auto [sending, rx] = base::channel<std::expected<StagedImport, i18n::Message>>();
  answer_.emplace(std::move(rx));
  worker_ = base::spawn("import", [archive = archive_, data_dir = store.data_dir(), records = store.records(),
                                   current = store.current(), limits, tx = std::move(sending)](std::stop_token stop) {
    std::expected<StagedImport, i18n::Message> staged;
    try {
      staged = stage_import(archive, data_dir, records, current, limits, stop);
    } catch (const std::exception& e) {
      staged = std::unexpected(import_failed(e.what()));
    }
    // An archive is read whole and its recordings decoded: hundreds of MB the program would
    // otherwise keep for the rest of its run.
    platform::memory::give_back();
    tx.send(std::move(staged));
  });
}

PendingImport::~PendingImport() {
  if (!answer_) return;  // its outcome was taken, and logged then
  worker_.request_stop();
  if (worker_.joinable()) worker_.join();
  auto got = answer_->try_recv();
  // Done before the stop reached it: staged, never installed.
  if (auto* staged = std::get_if<std::expected<StagedImport, i18n::Message>>(&got); staged && *staged && data_dir_) {
    folders_of(*data_dir_, (*staged)->record.id).clear_stages();
  }
  spdlog::warn("import of {} cut short by the close: nothing of it installed", base::escaped(archive_.string()));
}

void PendingImport::stop() { worker_.request_stop(); }

std::optional<std::expected<Imported, i18n::Message>> PendingImport::take(Systems& store) {
  if (!answer_) return std::nullopt;
  auto got = answer_->try_recv();
  std::optional<std::expected<Imported, i18n::Message>> done;
  if (auto* staged = std::get_if<std::expected<StagedImport, i18n::Message>>(&got)) {
    answer_.reset();
    done = *staged ? store.take_import(std::move(**staged), connected_)
                   : std::expected<Imported, i18n::Message>(std::unexpected(staged->error()));
  } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
    answer_.reset();
    done = std::unexpected(import_failed(i18n::format(IMPORT_STOPPED)));
  }
  if (done) log_import(archive_, *done);
  return done;
}

}  // namespace app::systems
