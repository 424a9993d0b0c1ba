// Each system's raw and final measurements kept on disk under "mesures"/<system key>, so that
// nothing measured is lost when the program ends: the file "mesure.json" with its records, the
// recordings as WAV files, the time the equaliser proposal was accepted, and the replacement of a
// kept folder that never leaves neither the old nor the new measurements. The measurement
// workflow reaches it through `Store` (its `Keeper`); the report and systems use the folder calls.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/measure/assistant.hpp"
#include "app/measure/mic_cal.hpp"
#include "app/measure/offsets.hpp"
#include "app/measure/plan.hpp"
#include "app/measure/results.hpp"
#include "base/atomic_file.hpp"
#include "base/channel.hpp"
#include "measure/cal.hpp"
#include "measure/mute_switch.hpp"
#include "measure/program.hpp"
#include "measure/rig.hpp"
#include "measure/runner.hpp"
#include "text/i18n.hpp"

namespace app::kept {

// ---- the records of "mesure.json" ------------------------------------------------------------

// An adopted subwoofer response without its samples ("sub-repris-{n}.wav" holds them).
struct KeptIr {
  std::uint64_t segment = 0;
  measure::program::Routing routing = 0;
  std::uint32_t rate = 0;
  std::uint64_t t0 = 0;
  friend bool operator==(const KeptIr&, const KeptIr&) = default;
};

// One recording without its samples ("enregistrement-{n}.wav", "boucle-{n}.wav" hold them).
struct KeptRecord {
  std::uint64_t target = 0;
  std::array<std::string, 2> devices;  // output, input
  measure::program::Program program;
  measure::runner::Take take;
  std::optional<KeptIr> adopted;
  friend bool operator==(const KeptRecord&, const KeptRecord&) = default;
};

struct Kept {
  std::vector<measurement::TargetInfo> targets;
  std::vector<measure::session::Switch> switches;
  std::optional<std::pair<std::string, measure::cal::MicCal>> cal;  // shown name, data
  std::uint64_t when_unix_s = 0;
  std::vector<KeptRecord> measured;
  std::optional<double> lowpass_hz;
  std::optional<double> sub_offset_db;
  measurement::Offsets offsets;
  friend bool operator==(const Kept&, const Kept&) = default;
};

// What a recording made here can hold: the audio layer runs at no rate outside these, a sweep
// lasts the plan's 5 s (ten times that is allowed), and a take plays a few such sweeps. A kept
// record or recording beyond them was never written by this program, and believing it would make
// the re-analysis divide by a zero rate or ask for memory without bound.
inline constexpr std::uint32_t MIN_RATE = 1000;
inline constexpr std::uint32_t MAX_RATE = 768000;
inline constexpr double MAX_SEGMENT_S = 60.0;
inline constexpr double MAX_TAKE_S = 600.0;
// A take goes on for a moment after its program and may end a few audio blocks later still.
inline constexpr double TAKE_TAIL_S = measure::runner::TAIL_S;
inline constexpr double TAKE_MARGIN_S = 2.0;

// What the records of one folder take, recordings apart, is far below this many bytes; none of
// their objects has more than a few named members, far below this many.
inline constexpr std::uint64_t RECORD_LIMIT = 64 << 20;
inline constexpr std::size_t RECORD_KEYS = 1024;

// What this edition's measurements can hold, which bounds what an import unpacks and decodes; a
// start reads the wider limits above. A take lasts at most its longest program (a sweep of each
// kind between its timing references) and what a switch may delay each of its segments.
inline constexpr double EDITION_TAKE_S =
    measure::program::sweeps_seconds(measurement::MOST_SWEEPS, measurement::SWEEP_SECONDS, measurement::SWEEP_GAP_S) +
    static_cast<double>(measure::program::sweeps_segments(measurement::MOST_SWEEPS)) *
        measure::runner::MOST_SWITCH_DELAY_S;
// The records of one folder: the calibration in force, whose file holds at most
// `mic_cal::FILE_LIMIT` bytes and whose points take at most three times that as JSON, and the
// records of its recordings, a few kilobytes each.
inline constexpr std::uint64_t EDITION_RECORD_LIMIT = 3 * mic_cal::FILE_LIMIT + (std::uint64_t{4} << 20);

// {"monitors_db":[l,r],"subs_db":[l,r]}, null where no offset is set.
nlohmann::ordered_json to_json(const measurement::Offsets& offsets);
std::expected<measurement::Offsets, std::string> offsets_from_json(const nlohmann::ordered_json& j);

// The compact text of "mesure.json".
std::expected<std::string, std::string> to_text(const Kept& kept);
// Reads "mesure.json" strictly: unknown keys are skipped, but a key given twice anywhere, a
// missing required key, a value of the wrong type, a rate, length or duration beyond the limits
// above, nesting or keys beyond the JSON reader's bounds or anything after the value refuses the
// whole text, with the reader's error. A number beyond a double's range reads as the largest of
// its sign, for the range checks to drop.
std::expected<Kept, std::string> kept_from_text(std::string_view text);
// Ignores the equalisers the units held that no amplifier takes (`eqmodel::out_of_range`, the
// rule a system's record drops its own by): each becomes unknown, so that nothing is computed
// from it and a later save writes none. One English text per equaliser says which and why.
std::vector<std::string> drop_out_of_range(Kept& kept);

// ---- folders --------------------------------------------------------------------------------

inline constexpr std::string_view MEASURES = "mesures";
inline constexpr std::string_view RAW = "brute";
inline constexpr std::string_view FINAL = "finale";
inline constexpr std::string_view RECORD = "mesure.json";
inline constexpr std::string_view ACCEPTED = "eq-acceptee.txt";
// A kept folder's replacement is built in the sibling with this extension; the folder it replaces
// waits in the sibling with the other until the new one is in place.
inline constexpr std::string_view WORK = "nouvelle";
inline constexpr std::string_view ASIDE = "ancienne";

using TimePoint = std::chrono::system_clock::time_point;

// "mesures"/key/"brute" or "finale" below the data folder; none for an empty key or without a
// data folder. Creates nothing.
std::optional<std::filesystem::path> dir(const std::optional<std::filesystem::path>& data_folder,
                                         std::string_view key, bool final);
// The same below this edition's per-user data folder.
std::optional<std::filesystem::path> dir(std::string_view key, bool final);

// How long the take of this record can have recorded: its program as its segment starts place it,
// the take's tail and a margin. A recording longer than that was not made with this program.
double take_seconds(const KeptRecord& record);
// The most samples and the largest file of the record's take ("enregistrement-{}.wav", "boucle-{}.wav").
std::uint64_t take_samples(const KeptRecord& record);
std::uint64_t recording_limit(const KeptRecord& record);
// The largest file of `samples` samples as a recording is kept.
std::uint64_t file_limit(std::uint64_t samples);
// The largest file of an adopted response ("sub-repris-{}.wav").
std::uint64_t adopted_limit(const KeptIr& adopted);

using Digest = std::array<std::uint8_t, 32>;
// The SHA-256 of each file of a kept folder as it was read or written, by name.
using Digests = std::map<std::string, Digest>;

// The files that belong to a kept folder holding this record, each with the most bytes it can
// have: "mesure.json", the acceptance file of a raw folder, and the recordings the record names
// (a loopback or the acceptance may be missing). What an export writes of the folder is these,
// and what an import takes.
std::map<std::string, std::uint64_t> files_of(const Kept& kept, bool raw);

// Settles, before anything is read, every replacement of a kept folder that a crash or a kill cut
// short below the data folder's "mesures": the complete new contents, or else the old, take the
// kept folder's place, and nothing is left beside it. An acceptance cut short at its rename is
// put in place when its time is whole, else removed.
void settle_all(const std::filesystem::path& data_folder);

// The steps of `save`, for tests that make one of them fail.
enum class SaveStep { MakeWork, WriteRecording, WriteRecord, SetOldAside, MoveNewIn, PutOldBack, RemoveOld };
// Asked before each step; an error makes that step fail with it.
using SaveProbe = std::function<std::expected<void, std::string>(SaveStep)>;

// Writes the results into the folder on the calling thread. The new contents are built whole in
// the work folder, every file and the folder synced to the disk; the kept folder is then set
// aside, the new one moved in, and the old removed, so that a failure, a crash or a power cut at
// any point leaves the old or the new measurements loadable. A failure removes what the save
// wrote, unless loading needs it, and gives the file system's, the JSON writer's or the engine's
// error text, said in each language where it is more than theirs. `written` receives, on
// success, the digest of every file's bytes as the save wrote them. `sync` stands in for fsync(2)
// on the recordings and the work folder (tests).
std::expected<void, i18n::Message> save(const measurement::Results& results, const std::filesystem::path& folder,
                                        const SaveProbe& probe = {}, Digests* written = nullptr,
                                        base::FolderSync sync = nullptr);
// After `save` of these results into the folder: each recording read back from a kept folder
// holds the file the save wrote its samples into and lets go of the one it was read from, which
// the save replaced (its room is freed). A file that does not hold the same samples is left
// alone, and said in the log.
void hold_saved(const measurement::Results& results, const std::filesystem::path& folder);
// The kept results, re-analysed and averaged; none when the folder holds no "mesure.json" or no
// recording. When the folder itself is missing because a replacement was
// cut short, the complete new contents (or else the old) are read. A file that cannot be read or
// parsed refuses the whole folder with its text, said in each language where it is more than the
// file system's or the JSON reader's own.
//
// A recording longer than its program can have made refuses the folder too, with its reason. One
// that decodes but no longer analyses is left out, the others kept: `left_out` receives, for each,
// which position it was and why (none left: none). `read` receives the digest of every file read,
// so that a later export can tell whether the folder still holds what was shown.
// A stop asked ends it before the next recording, refused. What `drop_out_of_range` ignores is
// ignored here too, and its texts go to `ignored`.
std::expected<std::optional<measurement::Results>, i18n::Message> load(
    const std::filesystem::path& folder, Digests* read = nullptr, const std::stop_token& stop = {},
    std::vector<i18n::Message>* left_out = nullptr, std::vector<std::string>* ignored = nullptr);
// Removes the folder, with whatever a cut-short replacement left beside it. A missing folder is
// a success.
std::expected<void, std::string> forget(const std::filesystem::path& folder);
// Moves a system's measurements folder (`from`, "mesures"/key) to `to`, making `to`'s parents
// first. A missing `from` is a success with nothing moved; the system's error text on failure.
std::expected<void, std::string> set_aside(const std::filesystem::path& from, const std::filesystem::path& to);
// The time in "eq-acceptee.txt" (decimal seconds since 1970, blanks around, one leading "+");
// none when it cannot be read or is anything else.
std::optional<TimePoint> accepted(const std::filesystem::path& folder);
// Writes that file (no time: removes it) into an existing folder; the system's error text on
// failure, a missing folder included.
std::expected<void, std::string> write_accepted(const std::filesystem::path& folder, std::optional<TimePoint> when);

// What the loading answers: raw results, final results, acceptance time.
using Loaded = measurement::Loaded;

// Loads a system's kept measurements as the workflow adopts them: each failure logged and given
// with the step it refused, the acceptance read only when raw results were loaded.
// What a kept folder held when it was last read or written: the digests of its files, or why the
// read refused it.
using ReadAs = std::expected<Digests, i18n::Message>;
// `reads` receives, per folder read, what it held (a folder without a record gives nothing). A
// stop asked refuses what is not read yet, as `load` does.
Loaded load_system(const std::optional<std::filesystem::path>& data_folder, std::string_view key,
                   std::map<std::filesystem::path, ReadAs>* reads = nullptr, const std::stop_token& stop = {});

// ---- the workflow's keeper --------------------------------------------------------------------

// Does the kept-measurement work of the workflow on one thread "kept", in the order asked, so
// that saves, loads, removals and acceptance writes of one folder never interleave and the later
// snapshot always wins. The UI thread never waits for it. Destroying it finishes the work already
// asked (nothing measured is dropped) and joins the thread.
class Store final : public measurement::Keeper {
 public:
  // Without a data folder nothing is kept and every load answers none.
  explicit Store(std::optional<std::filesystem::path> data_folder);
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  ~Store() override;

  base::Receiver<Loaded> load_in_background(const std::string& key) override;
  // Answers once, after the log line; never when nothing is kept (no key, no data folder).
  base::Receiver<measurement::Saved> save_in_background(measurement::Results results, const std::string& key,
                                                    bool final) override;
  // Asked of the thread like the rest; a failure reaches the log, so this never fails here.
  std::expected<void, std::string> forget_final(const std::string& key) override;
  void forget_raw(const std::string& key) override;
  // Writes or removes the acceptance time of the key's raw folder, after the saves already asked.
  // One that fails is written again after the key's next successful save, unless a save of raw
  // results, which ends that acceptance, comes first. While the raw folder's last save has failed,
  // the folder holds other measurements than those accepted: no time is written there, and a mark
  // already there is removed.
  void keep_accepted(const std::string& key, std::optional<TimePoint> when);
  // `kept::set_aside` in its turn: after every save already asked, which lands in the folder
  // before it moves, and before any asked later, which starts a fresh one. The one call that
  // waits for the thread: the user who asked needs the answer.
  std::expected<void, std::string> set_aside(const std::filesystem::path& from, const std::filesystem::path& to);
  // Why the last save into the folder failed, while no later save or removal of it has
  // succeeded: the folder then holds less or other than the window shows.
  std::optional<measurement::Saved::error_type> not_kept(const std::filesystem::path& folder) const;
  // What the folder held when this store last read or wrote it; none when it has not since it
  // was last moved, removed or replaced.
  std::optional<ReadAs> read_as(const std::filesystem::path& folder) const;
  // Forgets what it knew of the folder and those below it, which another hand has replaced.
  void forget_reads(const std::filesystem::path& folder);
  // Waits until everything asked so far is done (tests, and before systems move folders).
  void wait();
  // Something asked still writes to disk (a save, a removal, an acceptance, a move); a close
  // waits in view for it. Loads, which only this run would use, do not count.
  bool writing() const { return progress_->unwritten > 0; }
  // At the program's exit: the loads not begun are given up and the one under way stops before
  // its next recording. The destructor waits for the thread until `deadline` at the latest while
  // it reads. A read stuck in a hostile file must not keep a closed program alive: the process
  // then ends at once (status 1), saying so in the log, holding its lock to the end. A save in
  // progress is always waited for. Without a deadline the destructor waits for all.
  void end_by(std::chrono::steady_clock::time_point deadline);

  const std::optional<std::filesystem::path>& data_folder() const { return data_folder_; }

 private:
  // What a job does to the folders: no close waits for one that only reads.
  enum class Touch { Reads, Writes };
  struct Job {
    std::function<void()> run;
    Touch touch;
  };
  void ask(std::function<void()> run, Touch touch = Touch::Writes);
  [[noreturn]] void give_up() const;

  // What the destructor learns of the thread without joining it.
  struct Progress {
    std::atomic<std::size_t> undone{0};
    // Of those, the ones that write.
    std::atomic<std::size_t> unwritten{0};
    std::atomic<bool> reading{false};
    std::promise<void> ended;
  };

  // Written by the thread, read by whoever exports.
  struct Unsaved {
    mutable std::mutex mutex;
    std::map<std::filesystem::path, measurement::Saved::error_type> why;
    std::map<std::filesystem::path, ReadAs> read;
    // Acceptances whose write failed, due again with the folder's next save (no time: a removal).
    std::map<std::filesystem::path, std::optional<TimePoint>> accepted;
    void set(const std::filesystem::path& folder, const measurement::Saved& saved);
    // Whether the folder's last save failed, no later one or removal having succeeded.
    bool save_failed(const std::filesystem::path& folder) const;
    void set_read(const std::filesystem::path& folder, std::optional<ReadAs> what);
    // Marks the folder's acceptance as still to write (`due`) or written (none).
    void set_accepted(const std::filesystem::path& folder, std::optional<std::optional<TimePoint>> due);
    std::optional<std::optional<TimePoint>> accepted_due(const std::filesystem::path& folder) const;
    void clear_below(const std::filesystem::path& folder);
  };
  static void retry_accepted(const std::filesystem::path& folder, Unsaved& unsaved);
  static void drop_accepted(const std::filesystem::path& folder, Unsaved& unsaved);

  friend struct StoreRig;

  std::optional<std::filesystem::path> data_folder_;
  std::shared_ptr<Unsaved> unsaved_ = std::make_shared<Unsaved>();
  // Read and set on the thread only.
  std::shared_ptr<SaveProbe> probe_ = std::make_shared<SaveProbe>();
  std::optional<base::Sender<Job>> jobs_;
  std::shared_ptr<Progress> progress_ = std::make_shared<Progress>();
  std::future<void> ended_ = progress_->ended.get_future();
  std::optional<std::chrono::steady_clock::time_point> end_by_;
  // Asked at the exit: loads end early.
  std::stop_source ending_;
  std::jthread worker_;
};

}  // namespace app::kept
