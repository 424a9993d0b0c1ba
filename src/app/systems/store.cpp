// The records on disk: loading, saving through a sibling file, sorting, renaming and deleting.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "app/measure/mic_cal.hpp"
#include "app/systems/store_texts.hpp"
#include "app/systems/systems.hpp"
#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "text/i18n_format.hpp"

namespace app::systems {
namespace {

using namespace store_texts;

namespace fs = std::filesystem;

constexpr std::string_view RECORD_FILE = "systeme.json";
// How long a record whose save failed waits before it is saved again: long enough that a full
// disk is not written to on every pass, short enough that a close soon after finds it kept.
constexpr auto SAVE_AGAIN_AFTER = std::chrono::seconds(5);
// The sibling that a save writes first: the file's whole name, then the second extension.
constexpr std::string_view SAVE_EXTENSION = "json.nouveau";

fs::path fresh_of(const fs::path& folder) {
  fs::path p = folder / RECORD_FILE;
  p.replace_extension(SAVE_EXTENSION);
  return p;
}

// The record a folder holds, when its file reads as one and carries the folder's own id: the id
// names folders that are deleted whole, so an edited file must not point a deletion elsewhere.
// What was read and left out is added to `dropped`.
// Refused with the reason in each language, its English text for the log.
std::expected<Record, i18n::Message> record_in(const fs::path& file, const fs::path& folder,
                                               std::vector<std::string>& dropped) {
  auto bytes = base::read_file(file, RECORD_LIMIT);
  if (!bytes) return std::unexpected(i18n::Message::same(bytes.error().message()));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto record = record_from_json_text(text, dropped);
  if (!record) return std::unexpected(refusal_of(text, record.error()));
  if (!is_record_id(record->id) || record->id != folder.filename().string()) {
    return std::unexpected(i18n::Message::same(fmt::format("the id `{}` is not that of its folder", record->id)));
  }
  // The rule an import holds a record to: a record it took is never refused here.
  if (auto fine = as_held(*record, dropped); !fine) return std::unexpected(fine.error());
  return std::move(*record);
}

std::expected<Record, i18n::Message> record_in(const fs::path& file, const fs::path& folder) {
  std::vector<std::string> dropped;
  return record_in(file, folder, dropped);
}

// A save cut short between writing the sibling and renaming it leaves the sibling beside the
// record, or in place of it for a first save. A complete sibling was written whole and synced
// before the rename, so it is the last record the program meant to keep: it takes the record's
// place unless the record is newer. An incomplete one never was the record, and the folder made
// for it goes when nothing else is in it.
void recover(const fs::path& folder) {
  std::error_code ec;
  const auto file = folder / RECORD_FILE;
  const auto fresh = fresh_of(folder);
  if (fs::exists(file, ec)) {
    if (!fs::exists(fresh, ec) || !record_in(fresh, folder)) return;
    const auto fresh_at = fs::last_write_time(fresh, ec);
    if (ec) return;
    const auto file_at = fs::last_write_time(file, ec);
    if (ec || fresh_at < file_at) return;
    if (fs::rename(fresh, file, ec); !ec) {
      (void)base::sync_folder(folder);
      spdlog::info("system {}: the record of a save cut short taken up", base::escaped(folder.string()));
    }
    return;
  }
  if (ec) return;
  if (fs::exists(fresh, ec)) {
    if (!record_in(fresh, folder)) {
      fs::remove(fresh, ec);
    } else if (fs::rename(fresh, file, ec); !ec) {
      (void)base::sync_folder(folder);
      spdlog::info("system {}: the record of a save cut short taken up",
                   base::escaped(folder.string()));
      return;
    } else {
      return;  // complete: kept for a later start rather than lost
    }
  }
  if (fs::remove(folder, ec)) {
    spdlog::info("system {}: an empty folder left by a save cut short removed",
                 base::escaped(folder.string()));
  }
}

// A kill while the record's calibration copy was being replaced leaves the new copy beside it
// ("calibration.txt.nouveau"). Whole, it holds the very bytes of the file the record names as its
// source, and takes the copy's place; anything else goes, and following the calibration in use
// copies it again.
bool whole_calibration(const fs::path& leftover, const fs::path& copy, const Record* record) {
  if (!record || !record->cal || record->cal->first != copy.filename().string()) return false;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(leftover, ec))) return false;
  const auto written = base::read_file(leftover, mic_cal::FILE_LIMIT);
  const auto source = base::read_file(record->cal->second, mic_cal::FILE_LIMIT);
  return written && source && *written == *source;
}

void settle_calibration(const fs::path& folder, const Record* record) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto name = it->path().filename().string();
    if (name.starts_with("calibration.") && name.ends_with(".nouveau")) leftovers.push_back(it->path());
  }
  for (const auto& leftover : leftovers) {
    const auto copy = leftover.parent_path() / leftover.stem();
    if (whole_calibration(leftover, copy, record)) {
      if (fs::rename(leftover, copy, ec); !ec) {
        (void)base::sync_folder(folder);
        spdlog::info("system {}: a calibration copy cut short taken up", base::escaped(folder.string()));
        continue;
      }
    }
    if (fs::remove(leftover, ec); !ec) {
      spdlog::info("system {}: a calibration copy cut short removed", base::escaped(folder.string()));
    } else {
      spdlog::warn("system {}: a calibration copy cut short could not be removed: {}", base::escaped(folder.string()),
                   ec.message());
    }
  }
}

i18n::Message not_read(const std::string& folder, const i18n::Message& why) {
  return i18n::format(UNREADABLE, folder, why);
}

i18n::Message out_of_range(const std::string& name, const std::string& what) {
  return i18n::format(OUT_OF_RANGE, name, what);
}

}  // namespace

std::optional<double> HeldHooks::subs_volume_offset_db(const device::Devices& devices) const {
  if (devices.link_state().devices.empty()) return offline_db_;
  return std::nullopt;
}

void HeldHooks::shift_sub_levels(device::Devices&, double db) {
  if (db != 0.0)
    spdlog::warn("the subwoofers' levels are not moved by {} dB: the manager cannot shift them",
                 db);
}

void HeldHooks::set_volume_offsets(device::Devices&, const measurement::Offsets&) {
  spdlog::warn("the volume offsets are not written: the manager cannot write them");
}

std::shared_ptr<ManagerHooks> held_hooks() { return std::make_shared<HeldHooks>(); }

std::optional<i18n::Message> start_notice(std::span<const i18n::Message> read_failures) {
  if (read_failures.empty()) return std::nullopt;
  return i18n::format(NOT_ALL_READ, read_failures.size(), read_failures.front());
}

Systems Systems::open(std::optional<fs::path> data_dir, std::shared_ptr<ManagerHooks> hooks) {
  Systems store(std::move(hooks));
  store.data_dir_ = std::move(data_dir);
  if (!store.data_dir_) return store;
  std::error_code ec;
  // A folder the program cannot write keeps nothing: said at once rather than at the first save.
  if (fs::is_directory(*store.data_dir_, ec) && ::access(store.data_dir_->c_str(), W_OK) != 0) {
    const std::string why = std::error_code(errno, std::generic_category()).message();
    spdlog::warn("the data folder {} cannot be written to: {}", base::escaped(store.data_dir_->string()), why);
    store.read_failures_.push_back(i18n::format(NOT_WRITABLE, store.data_dir_->string(), why));
  }
  // Before anything is read: a kill during an import or a save must not decide what is shown.
  settle_imports(*store.data_dir_);
  kept::settle_all(*store.data_dir_);
  fs::directory_iterator it(*store.data_dir_ / "systemes", ec);
  if (ec) return store;
  std::vector<fs::path> folders;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // A record's folder is named by its id alone; one with an extension is an import's stage or
    // what it set aside, which settling could not remove, never a system.
    if (it->is_directory(ec) && !it->path().has_extension()) folders.push_back(it->path());
  }
  for (const auto& folder : folders) {
    recover(folder);
    const auto file = folder / RECORD_FILE;
    if (!fs::exists(fs::symlink_status(file, ec))) continue;
    std::vector<std::string> dropped;
    auto record = record_in(file, folder, dropped);
    settle_calibration(folder, record ? &*record : nullptr);
    if (!record) {
      spdlog::warn("system {}: {}", base::escaped(file.string()), base::escaped(record.error().en));
      store.read_failures_.push_back(not_read(folder.filename().string(), record.error()));
      continue;
    }
    if (!dropped.empty()) {
      const auto list = fmt::format("{}", fmt::join(dropped, "; "));
      spdlog::warn("system {}: values out of range ignored: {}", base::escaped(file.string()),
                   base::escaped(list));
      store.read_failures_.push_back(out_of_range(record->name, list));
    }
    store.records_.push_back(std::move(*record));
  }
  store.sort();
  return store;
}

std::optional<fs::path> Systems::dir(std::string_view id) const {
  if (!data_dir_) return std::nullopt;
  return *data_dir_ / "systemes" / std::string(id);
}

std::optional<fs::path> Systems::measurements(std::string_view id) const {
  if (!data_dir_) return std::nullopt;
  return *data_dir_ / "mesures" / key_of(id);
}

const Record* Systems::find(std::span<const std::string> serials) const {
  for (const auto& r : records_) {
    const auto own = r.serials();
    if (std::equal(own.begin(), own.end(), serials.begin(), serials.end())) return &r;
  }
  return nullptr;
}

const Record* Systems::record(std::string_view id) const {
  const auto it =
      std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.id == id; });
  return it == records_.end() ? nullptr : &*it;
}

Record* Systems::writable_record(std::string_view id) {
  return const_cast<Record*>(std::as_const(*this).record(id));
}

std::optional<std::string> Systems::save(std::string_view id) {
  auto failed = write(id);
  if (failed) spdlog::warn("system {} not kept: {}", id, base::escaped(*failed));
  return failed;
}

std::optional<std::string> Systems::write(std::string_view id) {
  const auto* r = record(id);
  if (!data_dir_ || !r) return std::nullopt;
  const auto folder = *dir(id);
  auto written = [&]() -> std::expected<void, std::string> {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return std::unexpected(ec.message());
    auto text = to_json_text(*r);
    if (!text) return std::unexpected(text.error());
    if (auto done = base::replace_file(folder / RECORD_FILE, *text, SAVE_EXTENSION); !done) {
      return std::unexpected(done.error().message());
    }
    return {};
  }();
  if (!written) {
    failure_ = i18n::format(NOT_SAVED, written.error());
    unsaved_[std::string(id)].why = written.error();
    return written.error();
  }
  // The whole record is written each time: what an acceptance or an earlier save left unsaved is
  // kept now.
  if (current_ && *current_ == id) accepted_not_kept_.reset();
  if (const auto it = unsaved_.find(id); it != unsaved_.end()) unsaved_.erase(it);
  return std::nullopt;
}

// A record in memory that its file does not hold would be lost at the close, although nothing
// changes it any more: it is tried again while the program runs, as the disk may have room by now.
void Systems::save_again(Instant now) {
  std::erase_if(unsaved_, [&](const auto& entry) { return !record(entry.first); });
  std::vector<std::string> due;
  for (auto& [id, unsaved] : unsaved_) {
    if (!unsaved.next_try) unsaved.next_try = now + SAVE_AGAIN_AFTER;
    if (now >= *unsaved.next_try) due.push_back(id);
  }
  for (const auto& id : due) {
    if (const auto failed = write(id)) {
      spdlog::debug("system {} still not kept: {}", id, base::escaped(*failed));
      unsaved_[id].next_try = now + SAVE_AGAIN_AFTER;
    } else {
      spdlog::info("system {} kept at last", id);
    }
  }
}

bool Systems::save_unsaved() {
  std::erase_if(unsaved_, [&](const auto& entry) { return !record(entry.first); });
  std::vector<std::string> ids;
  for (const auto& [id, unsaved] : unsaved_) ids.push_back(id);
  for (const auto& id : ids) {
    if (const auto failed = write(id)) {
      spdlog::warn("system {} not kept at the close: {}", id, base::escaped(*failed));
    } else {
      spdlog::info("system {} kept at last", id);
    }
  }
  return unsaved_.empty();
}

std::optional<i18n::Message> Systems::not_kept() const {
  const auto said = [&](const Record& r) -> std::optional<i18n::Message> {
    const auto it = unsaved_.find(r.id);
    if (it == unsaved_.end()) return std::nullopt;
    return i18n::format(CHANGES_NOT_KEPT, r.name, it->second.why);
  };
  if (const auto* in_use = current_ ? record(*current_) : nullptr) {
    if (auto message = said(*in_use)) return message;
  }
  for (const auto& r : records_) {
    if (auto message = said(r)) return message;
  }
  return std::nullopt;
}

void Systems::sort() {
  std::vector<std::pair<std::string, Record>> keyed;
  keyed.reserve(records_.size());
  for (auto& r : records_) keyed.emplace_back(product::lower_case(r.name), std::move(r));
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  records_.clear();
  for (auto& [key, r] : keyed) records_.push_back(std::move(r));
}

void Systems::rename(std::string_view id, std::string_view name) {
  const auto first = name.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return;
  const auto last = name.find_last_not_of(" \t\r\n\v\f");
  const std::string trimmed = bounded_name(name.substr(first, last - first + 1));
  auto* r = writable_record(id);
  if (!r || r->name == trimmed) return;
  spdlog::info("system {} renamed from {} to {}", id, base::escaped(r->name), base::escaped(trimmed));
  r->name = trimmed;
  const std::string kept(id);
  sort();
  save(kept);
}

std::expected<void, i18n::Message> Systems::remove(std::string_view id) {
  if (current_ && *current_ == id) {
    return std::unexpected(i18n::format(IN_USE));
  }
  const auto refused = [&](const std::string& why) {
    spdlog::warn("system {} not deleted: {}", base::escaped(id), base::escaped(why));
    return std::unexpected(i18n::format(NOT_DELETED, why));
  };
  // Every id in the store was checked when it came in; this one names nothing else either.
  if (!is_record_id(id)) return refused("not a system id");
  for (const auto& folder : {dir(id), measurements(id)}) {
    if (!folder) continue;
    std::error_code ec;
    fs::remove_all(*folder, ec);
    if (ec) return refused(ec.message());
  }
  if (const auto* r = record(id)) {
    spdlog::info("system {} ({}) deleted", id, base::escaped(r->name));
  } else {
    spdlog::info("system {} deleted", id);
  }
  // Nothing read of its measurements stands for them any more.
  if (kept_store_ && measurements(id)) kept_store_->forget_reads(*measurements(id));
  std::erase_if(records_, [&](const Record& r) { return r.id == id; });
  if (const auto it = unsaved_.find(id); it != unsaved_.end()) unsaved_.erase(it);
  return {};
}

void Systems::add(Record record) {
  records_.push_back(std::move(record));
  sort();
}

}  // namespace app::systems
