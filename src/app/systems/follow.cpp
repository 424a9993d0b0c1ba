// Following the connected system into its record: units, sides, equalisers, the subwoofers'
// offset, the shared-subwoofer choice and the microphone calibration; the restore notice when
// a known system comes back holding another equaliser; the calibration history.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "app/device/debounce.hpp"
#include "app/measure/mic_cal.hpp"
#include "app/systems/follow_texts.hpp"
#include "app/systems/systems.hpp"
#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "base/utf8.hpp"
#include "measure/export.hpp"
#include "products/product.hpp"
#include "text/i18n_format.hpp"

namespace app::systems {
namespace {

using namespace follow_texts;

namespace fs = std::filesystem;

// Beyond this the subwoofers' level in the units is not what the record remembers.
constexpr double SUB_OFFSET_TOLERANCE_DB = 0.05;

// A tone band is the product's, not the user's equaliser: the record keeps each slot's equaliser
// as its units play it in their first preset, the one an amplifier starts on, so that the preset
// playing is no change to the record. A record written while another preset played holds that
// preset's tone; its equalisers are read the same way before they are compared.
constexpr std::uint8_t RECORDED_PRESET = 1;

bool idle(const device::Devices& devices) {
  return devices.queue().idle() && !devices.debounced().waiting();
}

bool inside(const fs::path& file, const fs::path& folder) {
  const auto [f, d] = std::mismatch(file.begin(), file.end(), folder.begin(), folder.end());
  return d == folder.end();
}

// The SHA-256 of a calibration file's bytes; none when it cannot be read.
std::optional<measure::exports::Digest> calibration_digest(const fs::path& file) {
  auto bytes = base::read_file(file, mic_cal::FILE_LIMIT);
  if (!bytes) return std::nullopt;
  return measure::exports::sha256(*bytes);
}

// The record's copy replaces the earlier one only once whole: a full disk or a failing read
// leaves the earlier copy, which the record still names, as it was.
std::expected<void, std::string> copy_calibration(const fs::path& from, const fs::path& folder,
                                                  const std::string& name, std::string_view ext) {
  auto bytes = base::read_file(from, mic_cal::FILE_LIMIT);
  if (!bytes) return std::unexpected(bytes.error().message());
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ec.message());
  if (auto written = base::replace_file(folder / name, *bytes, fmt::format("{}.nouveau", ext)); !written) {
    return std::unexpected(written.error().message());
  }
  return {};
}

std::string quoted_list(std::span<const std::string> items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i)
    out += fmt::format("{}\"{}\"", i ? ", " : "", items[i]);
  return out + "]";
}

using SlotEqs = std::vector<std::pair<std::string, eqmodel::EqModel>>;

const product::Product* product_of(const speaker_system::System& system, std::string_view slot_id) {
  const auto it = std::find_if(system.slots.begin(), system.slots.end(), [&](const auto& s) { return s.id == slot_id; });
  return it == system.slots.end() ? nullptr : it->product.get();
}

// A slot's equaliser as the record keeps it.
eqmodel::EqModel as_recorded(const speaker_system::System& system, std::string_view slot_id, eqmodel::EqModel eq) {
  return product::as_played(product_of(system, slot_id), std::move(eq), RECORDED_PRESET);
}

// The pair (slot id, equaliser the wanted values hold for it) of every slot, in slot order, as the
// record keeps them.
SlotEqs slot_eqs_of(const speaker_system::System& system, const device::Wanted& wanted) {
  SlotEqs out;
  for (std::size_t s = 0; s < system.slots.size(); ++s) {
    const auto& slot = system.slots[s];
    out.emplace_back(slot.id, as_recorded(system, slot.id, wanted.of(s).eq));
  }
  return out;
}

// Whether the record holds `slot_eqs`, of the same slots in the same order.
bool holds_eqs(const Record& r, const speaker_system::System& system, const SlotEqs& slot_eqs) {
  return std::ranges::equal(r.eqs, slot_eqs, [&](const auto& kept, const auto& taken) {
    return kept.first == taken.first && as_recorded(system, kept.first, kept.second) == taken.second;
  });
}

// Replaces the record's equalisers; a record that had some moves its calibration time.
bool take_eqs(Record& r, const speaker_system::System& system, SlotEqs slot_eqs) {
  if (slot_eqs.empty() || holds_eqs(r, system, slot_eqs)) return false;
  if (!r.eqs.empty()) r.calibrated_unix = now_unix();
  r.eqs = std::move(slot_eqs);
  return true;
}

// An offset as a unit holds it once written: to the hundredth of a dB, within its range.
double held_offset(double db) {
  const double held = std::clamp(std::round(db * 100.0) / 100.0, -12.0, 12.0);
  return held == 0.0 ? 0.0 : held;  // an offset rounded to nothing is no "-0" in the record or the log
}

// Whether the units still hold the offsets of the recorded acceptance; a side the acceptance left
// alone is not compared.
bool hold_levels(const measurement::Offsets& held, const measurement::Offsets& accepted) {
  const auto same = [](const auto& held_sides, const auto& accepted_sides) {
    for (std::size_t i = 0; i < 2; ++i) {
      if (!accepted_sides[i]) continue;
      if (!held_sides[i] || std::fabs(*held_sides[i] - held_offset(*accepted_sides[i])) > SUB_OFFSET_TOLERANCE_DB) {
        return false;
      }
    }
    return true;
  };
  return same(held.monitors_db, accepted.monitors_db) && same(held.subs_db, accepted.subs_db);
}

}  // namespace

void Systems::record_acceptance(const device::Devices& devices, const device::Wanted& wanted,
                                std::optional<AcceptedLevels> levels) {
  if (!current_ || offline_) return;
  auto* r = writable_record(*current_);
  if (!r) return;
  const auto& system = *devices.system();
  bool changed = take_eqs(*r, system, slot_eqs_of(system, wanted));
  if (levels) {
    // The subwoofers' offset the units will report once the writes are done, so that the record
    // does not wait for them.
    if (const auto subs = measurement::largest(levels->offsets.subs_db)) {
      const auto offset = held_offset(*subs);
      if (!r->sub_offset_db || std::fabs(*r->sub_offset_db - offset) > SUB_OFFSET_TOLERANCE_DB) {
        r->sub_offset_db = offset;
        changed = true;
      }
    }
    if (r->levels != levels) {
      r->levels = std::move(levels);
      changed = true;
    }
  }
  if (!changed) return;
  // The user's own equaliser answers a pending notice, as any edit does.
  restore_.reset();
  // Said once the record is on disk: a save that fails says so itself.
  const auto id = r->id;
  if (auto failed = save(id)) {
    accepted_not_kept_ = std::move(failed);
  } else {
    spdlog::info("system {}: the accepted equaliser kept", id);
  }
}

bool Systems::follow(std::span<const Connected> connected, const device::Devices& devices,
                     const device::Wanted& wanted, const measurement::MeasureSettings& settings) {
  if (!current_) return false;
  auto* r = writable_record(*current_);
  if (!r) return false;
  const auto& system = *devices.system();

  std::vector<UnitRecord> units;
  for (const auto& c : connected) {
    std::optional<speaker_system::Side> side;
    if (const auto slot = devices.slot_of(c.key); slot && *slot < system.slots.size()) {
      side = system.slots[*slot].side();
    } else if (const auto it = devices.sides().find(c.serial); it != devices.sides().end()) {
      side = it->second;
    }
    units.push_back({c.serial, c.product, side});
  }

  const bool ready = !devices.link_state().devices.empty() && !devices.listed_unread() && idle(devices);
  SlotEqs slot_eqs;
  if (ready) slot_eqs = slot_eqs_of(system, wanted);
  const auto offset = hooks_->subs_volume_offset_db(devices);
  const bool offset_known = ready && offset.has_value();

  if (ready && check_eq_) {
    std::vector<std::string> differing;
    for (const auto& [slot, eq] : slot_eqs) {
      const auto it = std::find_if(r->eqs.begin(), r->eqs.end(),
                                   [&](const auto& e) { return e.first == slot; });
      if (it != r->eqs.end() && !(as_recorded(system, slot, it->second) == eq)) differing.push_back(slot);
    }
    const bool sub = r->sub_offset_db && offset_known &&
                     std::fabs(*offset - *r->sub_offset_db) > SUB_OFFSET_TOLERANCE_DB;
    if (!differing.empty() || sub) {
      spdlog::info("system {}: its units hold another equaliser ({}, subs' level {})", r->id,
                   base::escaped(quoted_list(differing)),
                   sub ? fmt::format("{:+.2f} dB", held_offset(*r->sub_offset_db)) : std::string("unchanged"));
      restore_ = Restore{r->id, std::move(differing), sub, r->sub_offset_db.value_or(0.0)};
    } else {
      restore_.reset();
    }
    check_eq_ = false;
  }
  // Until the user answers, the record keeps what it remembered rather than what the units hold.
  // Only an answer ends the wait: "Continue", "Restore EQ", the user's own change of the equaliser
  // (each says so itself) or other units; not a placement or a switch between mono and stereo
  // subwoofers, which change the equalisers the places take, nor an undo, which also leaves the
  // wanted values marked as the user's own.
  const bool held_back = restore_.has_value();

  std::optional<std::pair<std::string, fs::path>> copied;
  if (settings.cal && data_dir_) {
    const auto& from = *settings.cal;
    const auto folder = *dir(r->id);
    const bool failed = cal_failed_ && cal_failed_->from == from && cal_failed_->id == r->id;
    if (!inside(from, folder) && !failed && !holds_calibration(*r, from)) {
      auto ext = from.extension().string();
      if (!ext.empty()) ext.erase(0, 1);
      if (ext.empty() || !base::is_utf8(ext)) ext = "txt";
      const auto name = fmt::format("calibration.{}", ext);
      if (auto kept = copy_calibration(from, folder, name, ext); !kept) {
        spdlog::warn("calibration of system {} not copied: {}", r->id, base::escaped(kept.error()));
        cal_failed_ = CalFailure{r->id, from, kept.error()};
      } else {
        spdlog::info("system {}: its calibration copied from {}", r->id, base::escaped(from.string()));
        copied = std::pair{name, from};
        cal_failed_.reset();
        cal_held_ = CalHeld{r->id, from};
      }
    }
  }

  bool changed = false;
  if (offset_known && !held_back && r->sub_offset_db != offset) {
    r->sub_offset_db = offset;
    changed = true;
  }
  if (units != r->units) {
    r->units = std::move(units);
    changed = true;
  }
  if (r->subs_shared != settings.subs_shared) {
    r->subs_shared = settings.subs_shared;
    changed = true;
  }
  if (ready && !held_back && take_eqs(*r, system, std::move(slot_eqs))) changed = true;
  // Levels moved since (an undone acceptance, a level set by hand) are no longer the acceptance's.
  if (ready && !held_back && r->levels && !hold_levels(hooks_->preset_offsets(devices), r->levels->offsets)) {
    r->levels.reset();
    changed = true;
  }
  if (copied && r->cal != copied) {
    r->cal = std::move(copied);
    changed = true;
  }
  return changed;
}

Restored Systems::restore_eq(device::Devices& devices, device::Wanted& wanted) {
  if (!restore_) return {};
  const auto taken = std::move(*restore_);
  restore_.reset();
  const auto* found = record(taken.key);
  if (!found) return {};
  Record r = *found;
  spdlog::info("system {}: its equaliser put back on its units", r.id);
  const auto& system = *devices.system();
  // With the tone the units play, whichever preset played when the record was written.
  const auto preset = devices.preset().value_or(RECORDED_PRESET);
  for (auto& [slot_id, eq] : r.eqs) eq = product::as_played(product_of(system, slot_id), std::move(eq), preset);
  put_eqs(r, system, wanted);

  bool subs = false;
  if (!system.slots.empty() && !r.adjs.empty()) {
    const auto entry_of = [&](std::size_t s) -> const model::Adjustments* {
      const auto it = std::find_if(r.adjs.begin(), r.adjs.end(),
                                   [&](const auto& a) { return a.first == system.slots[s].id; });
      return it == r.adjs.end() ? nullptr : &it->second;
    };
    bool differs = false;
    for (std::size_t s = 0; s < system.slots.size() && !differs; ++s) {
      if (const auto* entry = entry_of(s)) differs = !(wanted.of(s).adjustments == *entry);
    }
    if (differs) {
      std::size_t first_sub = 0;
      for (std::size_t s = 0; s < system.slots.size(); ++s) {
        const auto& p = system.slots[s].product;
        if (p && p->role == product::Role::Sub) {
          first_sub = s;
          break;
        }
      }
      wanted.forget_sub_choice();
      for (std::size_t s = 0; s < system.slots.size(); ++s) {
        if (const auto* entry = entry_of(s)) wanted.read_sub(s, *entry, s == first_sub);
      }
      subs = true;
    }
  }
  // What the units held before is handed back with what was written, so that an undo of the
  // restore takes the levels back with the equalisers.
  Restored restored{subs, std::nullopt, std::nullopt, taken};
  const auto before = hooks_->preset_offsets(devices);
  if (r.levels) {
    // The acceptance's whole table: the subwoofers' level and the side balance together.
    hooks_->set_volume_offsets(devices, r.levels->offsets);
    restored.offsets.emplace(before, r.levels->offsets);
    restored.levels = r.levels;
  } else if (taken.sub) {
    if (const auto now = hooks_->subs_volume_offset_db(devices)) {
      const double shift = taken.sub_offset_db - *now;
      hooks_->shift_sub_levels(devices, shift);
      auto written = before;
      for (auto& side : written.subs_db) {
        if (side) *side += shift;
      }
      restored.offsets.emplace(before, written);
    }
  }
  return restored;
}

void Systems::ask_restore_again(Restore asked) {
  if (!current_ || current_ != asked.key || offline_) return;
  spdlog::info("system {}: the answer to its notice taken back, the notice asks again", asked.key);
  restore_ = std::move(asked);
}

void Systems::answer_again(const Restore& asked) {
  if (restore_ != asked) return;
  spdlog::info("system {}: its notice answered again", asked.key);
  restore_.reset();
}

std::optional<Restore> Systems::answer_by_change() {
  if (!restore_) return std::nullopt;
  spdlog::info("system {}: the user's own equaliser answers its notice", restore_->key);
  return std::exchange(restore_, std::nullopt);
}

std::optional<Remembered> Systems::remembered() const {
  const auto* r = current_ && !offline_ ? record(*current_) : nullptr;
  if (!r) return std::nullopt;
  return Remembered{r->eqs, r->sub_offset_db, r->levels, r->calibrated_unix};
}

void Systems::remember(const Remembered& before) {
  auto* r = current_ && !offline_ ? writable_record(*current_) : nullptr;
  if (!r || Remembered{r->eqs, r->sub_offset_db, r->levels, r->calibrated_unix} == before) return;
  r->eqs = before.eqs;
  r->sub_offset_db = before.sub_offset_db;
  r->levels = before.levels;
  r->calibrated_unix = before.calibrated_unix;
  spdlog::info("system {}: its equaliser as it was before the step undone", r->id);
  save(r->id);
}

void Systems::keep_units_eq() {
  if (!restore_) return;
  spdlog::info("system {}: the equaliser its units hold kept", restore_->key);
  restore_.reset();
}

void put_eqs(const Record& record, const speaker_system::System& system, device::Wanted& wanted) {
  const auto groups = std::max<std::size_t>(1, system.eq_groups.size());
  const auto group_of = [&](const speaker_system::Slot& slot) {
    return std::min(slot.eq_group.value_or(0), groups - 1);
  };
  const auto eq_of = [&](const speaker_system::Slot& slot) -> const eqmodel::EqModel* {
    const auto it = std::find_if(record.eqs.begin(), record.eqs.end(),
                                 [&](const auto& e) { return e.first == slot.id; });
    return it == record.eqs.end() ? nullptr : &it->second;
  };
  std::vector<eqmodel::EqModel> by_group;
  for (std::size_t g = 0; g < groups; ++g) {
    const eqmodel::EqModel* found = nullptr;
    for (const auto& slot : system.slots) {
      if (group_of(slot) == g && (found = eq_of(slot))) break;
    }
    by_group.push_back(found ? *found : eqmodel::EqModel::hfd_default());
  }
  const auto count = system.slots.size();
  wanted.set_eqs(std::nullopt, by_group, count);
  for (std::size_t s = 0; s < count; ++s) {
    if (const auto* eq = eq_of(system.slots[s])) {
      const std::vector<eqmodel::EqModel> same(groups, *eq);
      wanted.set_eqs(std::vector<std::size_t>{s}, same, count);
    }
  }
  // Equalisers read from the units no longer replace these.
  wanted.mark_eq_chosen();
}

std::expected<void, i18n::Message> Systems::new_calibration(std::string_view id) {
  if (!record(id)) return std::unexpected(unknown());
  const auto now = now_unix();
  if (data_dir_) {
    const auto from = *measurements(id);
    const auto to = *dir(id) / HISTORY_FOLDER / stamp(now);
    if (auto moved = kept_store_ ? kept_store_->set_aside(from, to) : kept::set_aside(from, to); !moved) {
      const auto& why = moved.error();
      return std::unexpected(i18n::format(NOT_SET_ASIDE, why));
    }
  }
  writable_record(id)->history.push_back(now);
  save(id);
  return {};
}

bool Systems::holds_calibration(const Record& r, const fs::path& from) {
  // The chooser keeps its copy under the chosen file's own name: a path seen before may hold
  // another calibration now, so the bytes decide, not the path.
  if (!r.cal || r.cal->second != from) return false;
  if (cal_held_ && cal_held_->id == r.id && cal_held_->from == from) return true;
  const auto wanted = calibration_digest(from);
  if (!wanted) return true;  // nothing to copy from: the run that reads it says why
  if (!is_copy_name(r.cal->first) || calibration_digest(*dir(r.id) / r.cal->first) != wanted) return false;
  cal_held_ = CalHeld{r.id, from};
  return true;
}

void Systems::forget_calibration() {
  // A file whose copy failed may be chosen again later: it is tried afresh then.
  cal_failed_.reset();
  cal_held_.reset();
  auto* r = current_ ? writable_record(*current_) : nullptr;
  if (!r || !r->cal) return;
  spdlog::info("system {}: its calibration removed", r->id);
  r->cal.reset();
  save(r->id);
}

std::optional<i18n::Message> Systems::calibration_not_kept(const measurement::MeasureSettings& settings) const {
  if (!cal_failed_ || offline_ || current_ != cal_failed_->id || settings.cal != cal_failed_->from) return std::nullopt;
  return i18n::format(CAL_NOT_KEPT, cal_failed_->reason);
}

void Systems::use_calibration(const Record& r, measurement::MeasureSettings& settings) const {
  if (!r.cal || !data_dir_ || !is_copy_name(r.cal->first)) return;
  const auto copy = *dir(r.id) / r.cal->first;
  std::error_code ec;
  if (!fs::exists(copy, ec)) return;
  // The record knows the file its copy was made from, which is the chooser's own copy; where the
  // user took it from is known only to settings that still name this calibration (a restart),
  // and "Choose…" opens there.
  const bool same = settings.cal && (*settings.cal == r.cal->second || *settings.cal == copy);
  settings.cal = copy;
  // The name the user knows the file by: its own name without the extension.
  settings.cal_name = base::lossy_utf8(r.cal->second.stem().string());
  if (!same || !settings.cal_from) settings.cal_from = r.cal->second;
}

i18n::Message answer_restore_first() { return i18n::format(ANSWER_RESTORE_FIRST); }

}  // namespace app::systems
