// The systems store: every loudspeaker system set up on this computer, one record per folder
// "systemes/<id>" of the data folder, held in memory for the whole run and kept sorted by name.
// It recognises the connected system from its units' serial numbers, follows the units into the
// record, opens a system without its amplifiers, and exports and imports systems as archives.
// The application owns one store and calls `sync` on every pass right after the amplifier
// manager's pump; the systems window calls the rest. UI thread only; file work is small and
// synchronous, except an export, which blocks the pass that asks for it, and an import's
// unpacking, which runs on a thread of its own (`PendingImport`) and is installed on a pass.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "app/device/device.hpp"
#include "base/channel.hpp"
#include "app/measure/measure.hpp"
#include "app/systems/manager.hpp"
#include "app/systems/record.hpp"
#include "text/i18n.hpp"

namespace app::kept {
class Store;
}

namespace app::systems {

using Instant = std::chrono::steady_clock::time_point;
// A connected unit of the system as recognition sees it; listed by ascending serial.
struct Connected {
  std::string serial;
  std::string product;  // catalogue product id
  std::string key;      // the manager's key of the unit (its connection path)
};

// A known system whose units were partly replaced, offered to the user.
struct Offer {
  std::string id;
  std::vector<std::pair<std::string, std::string>>
      replacements;  // (old serial, new serial), record order

  friend bool operator==(const Offer&, const Offer&) = default;
};

// The units of a reconnected system hold another equaliser than the record remembers.
struct Restore {
  std::string key;                 // the record's id
  std::vector<std::string> slots;  // slot ids whose equaliser differs, in slot order
  bool sub = false;                // the subwoofers' offset differs by more than 0.05 dB
  double sub_offset_db = 0.0;      // the record's offset, when `sub`

  friend bool operator==(const Restore&, const Restore&) = default;
};

// What a record remembers of the equaliser its units are to hold: the fields that follow the user's
// own changes (an acceptance, an edit, the original settings) and that an undo of such a change
// gives back as they were.
struct Remembered {
  std::vector<std::pair<std::string, eqmodel::EqModel>> eqs;
  std::optional<double> sub_offset_db;
  std::optional<AcceptedLevels> levels;
  std::optional<std::uint64_t> calibrated_unix;

  friend bool operator==(const Remembered&, const Remembered&) = default;
};

// What putting a record's equaliser back changed beside the wanted equalisers.
struct Restored {
  // The wanted subwoofer values (the caller stores them and arms the subwoofer write).
  bool subs = false;
  // The units' volume offsets before it and those it wrote, when it wrote some.
  std::optional<std::pair<measurement::Offsets, measurement::Offsets>> offsets;
  // The record's acceptance levels those offsets are.
  std::optional<AcceptedLevels> levels;
  // The notice it answered, which its undo asks again.
  std::optional<Restore> asked;
};

// A successful import: the record's id and, when the connected amplifiers are another
// system's, a note saying so.
struct Imported {
  std::string id;
  std::optional<i18n::Message> note;
  // The time in the record's history under which the measurements it replaced here were set
  // aside; none when there were none.
  std::optional<std::uint64_t> set_aside;
};

// A successful export, with a note when the archive holds less than the record in the store (a
// calibration copy missing from the record's folder, which the archive's record then leaves out).
struct Exported {
  std::optional<i18n::Message> note;
};

// What an archive may hold before it is unpacked: a system's record, its calibration and its
// kept measurements stay far below these, while a crafted archive could otherwise fill the
// memory of the window's thread or the disk.
struct ImportLimits {
  std::size_t entries = 10'000;
  std::uint64_t bytes = std::uint64_t{1} << 30;
};

// An archive read and checked, its files unpacked beside the folders they will replace (nothing
// installed yet), waiting for the store to take it in.
struct StagedImport {
  Record record;
  // When it replaces measurements here: the time they go into the history under, which the
  // staged record's history holds as its last.
  std::optional<std::uint64_t> set_aside;
};

class Systems {
 public:
  // Reads every record under "systemes" of the data folder (none: an empty store that never
  // touches the disk). A complete record that a save cut short left in its sibling file is taken
  // up first, unless the record beside it is newer; a folder still without its record is
  // skipped; a record that cannot be read, does not parse, or whose id is not 12 lower-case
  // hexadecimal digits equal to its folder's name, or that holds more than a record may
  // (`within_bounds`, the rule an import holds it to), is logged, skipped and told in
  // `read_failures`, as are its values that no amplifier takes, which are left out.
  static Systems open(std::optional<std::filesystem::path> data_dir,
                      std::shared_ptr<ManagerHooks> hooks = held_hooks());

  // ---- records and their store ----
  std::optional<std::filesystem::path> dir(std::string_view id) const;
  std::optional<std::filesystem::path> measurements(std::string_view id) const;
  // The first record whose sorted serials equal `serials` (sorted ascending).
  const Record* find(std::span<const std::string> serials) const;
  const Record* record(std::string_view id) const;
  // Writes the record through "systeme.json.nouveau", synced, then renamed; a failure is logged
  // and left in `failure`, the record staying in memory; the failure's reason is also returned.
  // A record whose save failed is saved again by `sync` a few seconds later, and so on until it
  // is kept (or by `save_unsaved`), whether or not it changes meanwhile.
  std::optional<std::string> save(std::string_view id);
  // Saves at once every record whose last save failed (the program closes); true when every
  // record is kept now.
  bool save_unsaved();
  void sort();
  // Trimmed, and cut to what a record's name may hold (`NAME_LIMIT`).
  void rename(std::string_view id, std::string_view name);
  // Deletes a record and its folders ("delete" of the store). Refuses the system in use.
  std::expected<void, i18n::Message> remove(std::string_view id);
  void add(Record record);

  // ---- recognition of the connected system ----
  void sync(device::Devices& devices, device::Devices::Base& base, device::Wanted& wanted,
            measurement::MeasureSettings& settings, Instant now);
  void accept_offer(device::Devices& devices, device::Devices::Base& base, device::Wanted& wanted,
                    measurement::MeasureSettings& settings);
  // The user's no: recognition does not offer these units again in this run.
  void decline_offer();
  bool recognising() const;
  // The known system whose other amplifiers the connected ones wait for, once recognition has
  // decided (the one the measurement refusal names): none while a system is in use, shown
  // without its amplifiers or offered.
  const Record* awaited() const;
  std::optional<Offer> find_replaced(std::span<const Connected> connected) const;

  // ---- following the connected system ----
  bool follow(std::span<const Connected> connected, const device::Devices& devices,
              const device::Wanted& wanted, const measurement::MeasureSettings& settings);
  // The wanted equalisers and the levels, just accepted and on their way to the units, written
  // into the current record at once: a close or a crash before the writes end still finds them
  // there, and the next start compares the units with them. A save that fails is left in
  // `accepted_not_kept` until a later save of the record succeeds.
  void record_acceptance(const device::Devices& devices, const device::Wanted& wanted,
                         std::optional<AcceptedLevels> levels);
  // Puts the record's equaliser back into the wanted values and its levels into the units.
  Restored restore_eq(device::Devices& devices, device::Wanted& wanted);
  // A step that answered the notice undone: the notice asks again, and until the user answers it
  // the record keeps what it remembers.
  void ask_restore_again(Restore asked);
  // That step made again: the notice its undo asked again is answered.
  void answer_again(const Restore& asked);
  void keep_units_eq();
  // The user's own change of the equaliser (an edit, the original settings, an acceptance)
  // answers the notice: the record follows it from now on. The notice it answered, if one asked.
  std::optional<Restore> answer_by_change();
  // What the record of the system in use remembers; none without one (or offline).
  std::optional<Remembered> remembered() const;
  // An undo gives the record of the system in use back what it remembered before the step, and
  // the record is saved when that changed it.
  void remember(const Remembered& before);
  std::expected<void, i18n::Message> new_calibration(std::string_view id);
  void use_calibration(const Record& record, measurement::MeasureSettings& settings) const;
  // The user removed the calibration in use: the system in use no longer names its copy (the
  // file stays in its folder, as copies do), and the record is saved.
  void forget_calibration();
  // The user chose a calibration file: a copy the system in use could not keep is tried afresh,
  // and one it holds is compared again with what the file now holds (a file of the same name
  // replaces the earlier one where the chooser keeps its copies).
  void calibration_chosen() {
    cal_failed_.reset();
    cal_held_.reset();
  }
  // Why the system in use holds no copy of the calibration in use (a full disk, an unreadable
  // file): the measurements use the file, but the system would open again without it.
  std::optional<i18n::Message> calibration_not_kept(const measurement::MeasureSettings& settings) const;

  // ---- opening a system ----
  std::expected<void, i18n::Message> open_offline(std::string_view id, device::Devices& devices,
                                                  device::Devices::Base& base,
                                                  device::Wanted& wanted,
                                                  measurement::MeasureSettings& settings);
  void close_offline(device::Devices& devices, device::Devices::Base& base, device::Wanted& wanted);
  void open_connected(std::string_view id, device::Devices& devices, device::Devices::Base& base,
                      device::Wanted& wanted, measurement::MeasureSettings& settings);

  // ---- export and import ----
  std::expected<Exported, i18n::Message> export_system(std::string_view id,
                                                       const std::filesystem::path& archive) const;
  // `stage_import` then `take_import`, on the calling thread.
  std::expected<Imported, i18n::Message> import_system(
      const std::filesystem::path& archive, std::span<const std::string> connected_serials,
      const ImportLimits& limits = {});
  // Installs what `stage_import` unpacked: checked again against the store, which may have
  // changed meanwhile, then swapped in by renames, the record saved. Over a known system, the
  // calibration history set aside here stays: its folder moves into the new record's folder and
  // its times join the record's; the measurements it replaces join that history first, as a new
  // calibration sets them aside, under a time of their own. A step refused puts every folder back
  // as it was.
  std::expected<Imported, i18n::Message> take_import(StagedImport staged,
                                                     std::span<const std::string> connected_serials);

  // Where the kept-measurement saves queue: a new calibration moves the measurements in that
  // queue, so that no save still waiting writes into the folder while it moves.
  void attach_kept_store(kept::Store& store) { kept_store_ = &store; }

  // ---- what the views and the application read ----
  // Every record, sorted by name.
  const std::vector<Record>& records() const { return records_; }
  const std::optional<std::filesystem::path>& data_dir() const { return data_dir_; }
  // The last save's failure, told in the systems window.
  const std::optional<i18n::Message>& failure() const { return failure_; }
  // Why the record of the last acceptance could not be written; the units hold it all the same.
  const std::optional<std::string>& accepted_not_kept() const { return accepted_not_kept_; }
  // That a record's last changes are not on disk, and why, from its first failed save until one
  // succeeds: the record in use first, else the first by name. The main window says it, since
  // a close meanwhile would leave the record's file with what it held before.
  std::optional<i18n::Message> not_kept() const;
  // What opening refused or left out of a record (a damaged file, a folder in its place, values
  // no amplifier takes), one message each; the systems window shows them.
  const std::vector<i18n::Message>& read_failures() const { return read_failures_; }
  // The known system offered for replaced units.
  const std::optional<Offer>& offer() const { return offer_; }
  // The id of the record of the system in use, and of the one shown without its amplifiers.
  const std::optional<std::string>& current() const { return current_; }
  const std::optional<std::string>& offline() const { return offline_; }
  // The units of the reconnected system hold another equaliser than its record.
  const std::optional<Restore>& restore() const { return restore_; }

 private:
  friend struct SystemsRig;

  explicit Systems(std::shared_ptr<ManagerHooks> hooks) : hooks_(std::move(hooks)) {}
  Record* writable_record(std::string_view id);
  void create_record(std::span<const Connected> connected, device::Devices& devices,
                     device::Devices::Base& base, device::Wanted& wanted,
                     const measurement::MeasureSettings& settings);
  // The first record holding every serial of `serials` and more.
  const Record* larger(std::span<const std::string> serials) const;
  std::optional<i18n::Message> notice(const device::Devices& devices) const;
  // The archive of `export_system`, which says the outcome in the log.
  std::expected<Exported, i18n::Message> write_export(std::string_view id, const std::filesystem::path& archive) const;

  std::shared_ptr<ManagerHooks> hooks_;
  std::vector<Record> records_;
  std::optional<std::filesystem::path> data_dir_;
  // None: the measurements are moved here.
  kept::Store* kept_store_ = nullptr;
  std::optional<i18n::Message> failure_;
  std::optional<std::string> accepted_not_kept_;
  std::vector<i18n::Message> read_failures_;
  // The records whose last save failed, each with why and the time of its next try once `sync`
  // has set one.
  struct Unsaved {
    std::string why;
    std::optional<Instant> next_try;
  };
  std::map<std::string, Unsaved, std::less<>> unsaved_;
  // The save itself, without its log line.
  std::optional<std::string> write(std::string_view id);
  void save_again(Instant now);

  // Recognition.
  std::vector<std::string> last_serials_;
  std::size_t last_count_ = 0;
  std::optional<Instant> changed_at_;
  bool decided_ = false;
  std::vector<Instant> losses_;
  std::vector<std::vector<std::string>> declined_;
  std::optional<Offer> offer_;
  std::optional<std::string> current_;
  std::optional<std::string> offline_;
  bool base_refused_ = false;
  bool serial_less_ = false;
  bool serial_less_cleared_ = false;

  // Following.
  std::optional<Restore> restore_;
  bool check_eq_ = false;
  // A calibration file that a record could not keep a copy of: not tried again for it on every
  // pass, and told while it is in use with that record.
  struct CalFailure {
    std::string id;
    std::filesystem::path from;
    std::string reason;
  };
  std::optional<CalFailure> cal_failed_;
  // The calibration file whose bytes the record's copy was last found to hold, so that the two
  // are read and compared once per choice rather than on every pass.
  struct CalHeld {
    std::string id;
    std::filesystem::path from;
  };
  std::optional<CalHeld> cal_held_;
  // Whether the record's copy already holds what `from` holds; a file that cannot be read now
  // leaves the copy as it is.
  bool holds_calibration(const Record& record, const std::filesystem::path& from);
};

// The file work of an import, which may take seconds: the archive read, only the entries an
// export writes taken, each within the size a real one can have, the record checked (against
// `records` and `current`, a copy of the store's), the files unpacked into stages beside the
// folders they replace (the record with the calibration times of the record of its id in
// `records` beside its own, and the time the measurements it replaces will be set aside under)
// and the kept measurements read back from there as a start would read
// them. Touches no store; refused with the entry and the reason. A stop asked ends it between two
// files or recordings, its stages cleared (a kill leaves them to `settle_imports`).
std::expected<StagedImport, i18n::Message> stage_import(const std::filesystem::path& archive,
                                                        const std::optional<std::filesystem::path>& data_dir,
                                                        std::span<const Record> records,
                                                        const std::optional<std::string>& current,
                                                        const ImportLimits& limits = {}, std::stop_token stop = {});

// Settles, before the store reads anything, every import below the data folder that a kill cut
// short: finished when its swaps had begun (the measurements it replaced going into the history),
// undone otherwise; nothing staged or set aside stays.
void settle_imports(const std::filesystem::path& data_dir);

// An import under way on the thread "import", so that the window stays responsive; the store
// takes its outcome in on the UI thread. Destroying it stops the thread and waits for it; an
// import whose outcome was never taken (the program closed) is said in the log, and what it
// staged is cleared.
class PendingImport {
 public:
  PendingImport(const Systems& store, std::filesystem::path archive, std::vector<std::string> connected_serials,
                ImportLimits limits = {});
  PendingImport(const PendingImport&) = delete;
  PendingImport& operator=(const PendingImport&) = delete;
  ~PendingImport();
  // The outcome, once, when the thread is done (installed into `store` on success); none before.
  std::optional<std::expected<Imported, i18n::Message>> take(Systems& store);
  // Asks the thread to end soon, its work undone (the program closes).
  void stop();

 private:
  std::optional<base::Receiver<std::expected<StagedImport, i18n::Message>>> answer_;
  std::filesystem::path archive_;
  std::optional<std::filesystem::path> data_dir_;
  std::vector<std::string> connected_;
  std::jthread worker_;
};

// Puts a record's equalisers into the wanted values for `system`: each group takes the first of
// its slots that the record has, every such slot its own; marks them as set from a record.
void put_eqs(const Record& record, const speaker_system::System& system, device::Wanted& wanted);
// The offered replacements applied to a record's units; a unit of a product replaced more than
// once loses its side, so that the new units are placed again.
void replace_units(Record& record,
                   std::span<const std::pair<std::string, std::string>> replacements);

// What opening the store could not read, said once at start where the user looks: how many, and
// the first; none when everything was read.
std::optional<i18n::Message> start_notice(std::span<const i18n::Message> read_failures);
// Why the final measurement waits while the restore notice asks whether the record's equaliser
// goes back into the units: it would measure an equaliser the record does not hold.
i18n::Message answer_restore_first();

}  // namespace app::systems
