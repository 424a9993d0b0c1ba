// Kept folders on disk: saving by replacement, loading with re-analysis, removal, acceptance.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/kept/folder_texts.hpp"
#include "app/kept/kept.hpp"
#include "app/measure/steps.hpp"
#include "base/atomic_file.hpp"
#include "base/escaped.hpp"
#include "measure/analyse.hpp"
#include "measure/export.hpp"
#include "platform/memory.hpp"
#include "platform/paths.hpp"
#include "process/edition.hpp"
#include "text/i18n_format.hpp"

namespace app::kept {

namespace fs = std::filesystem;

namespace {

using namespace folder_texts;

fs::path sibling(const fs::path& folder, std::string_view extension) {
  fs::path p = folder;
  p.replace_extension(extension);
  return p;
}

// "eq-acceptee.txt" holds one number.
constexpr std::uint64_t ACCEPTED_LIMIT = 4096;
// The acceptance is written beside it under this extension first, then renamed into place.
constexpr std::string_view ACCEPTED_TEMP = "tmp";

fs::path numbered(const fs::path& folder, std::string_view stem, std::size_t n) {
  return folder / fmt::format("{}-{}.wav", stem, n);
}

bool is_there(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

std::string error_text(const fs::path& path, const std::error_code& ec) {
  return fmt::format("{}: {}", path.string(), ec.message());
}

// Whole Unix seconds; a time before 1970 is 0.
std::uint64_t unix_seconds(TimePoint when) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// None for a number of seconds the clock cannot hold.
std::optional<TimePoint> time_of(std::uint64_t seconds) {
  constexpr auto most = std::chrono::duration_cast<std::chrono::seconds>(TimePoint::duration::max()).count();
  if (seconds > static_cast<std::uint64_t>(most)) return std::nullopt;
  return TimePoint(std::chrono::seconds(static_cast<std::int64_t>(seconds)));
}

std::expected<void, std::string> step(const SaveProbe& probe, SaveStep s) {
  return probe ? probe(s) : std::expected<void, std::string>{};
}

// Finishes a replacement that was cut short before another one starts: the complete new
// contents, or else the old ones, take the kept folder's place, and what is left aside goes.
void recover(const fs::path& folder) {
  std::error_code ec;
  const auto work = sibling(folder, WORK);
  const auto aside = sibling(folder, ASIDE);
  if (!is_there(folder)) {
    if (is_there(work / RECORD)) {
      fs::rename(work, folder, ec);
    } else if (is_there(aside)) {
      fs::rename(aside, folder, ec);
    }
  }
  if (is_there(folder)) fs::remove_all(aside, ec);
}

// What a kept folder's siblings hold once a replacement is settled: nothing. A work folder beside
// a kept one is a save that never finished and is never read.
void settle(const fs::path& folder) {
  recover(folder);
  std::error_code ec;
  if (is_there(folder)) {
    fs::remove_all(sibling(folder, WORK), ec);
  } else if (!is_there(sibling(folder, WORK) / RECORD)) {
    fs::remove_all(sibling(folder, WORK), ec);
  }
}

// The engine's file error without its lead, which it gives in the current language only: the
// lead is said here in each language, so that a reason read later is whole in any of them.
i18n::Message file_detail(const measure::MeasureError& error) {
  if (const auto* file = error.as<measure::MeasureError::File>()) {
    return file->said ? *file->said : i18n::Message::same(file->text);
  }
  return i18n::Message::same(error.debug());
}

// Writes one recording's files as number `n` into `work`, each synced to the disk: the record
// written after them is, and a power cut must not leave it naming empty recordings. `written`
// receives the digest of each file's bytes as they were handed to it.
std::expected<KeptRecord, i18n::Message> write_recording(const measure::session::Recorded& r, const fs::path& work,
                                                         std::size_t n, Digests& written, base::FolderSync sync) {
  const auto wav = [&](std::string_view stem, std::span<const float> samples,
                       std::uint32_t rate) -> std::expected<void, measure::MeasureError> {
    const auto file = numbered(work, stem, n);
    std::optional<Digest> digest;
    if (auto w = measure::exports::write_wav(file, samples, rate, &digest); !w) return w;
    if (!digest) return std::unexpected(measure::exports::file_error(file, "no digest of its bytes"));
    if (auto s = base::sync_file(file, sync); !s) {
      return std::unexpected(measure::exports::file_error(file, s.error().message()));
    }
    written.insert_or_assign(file.filename().string(), *digest);
    return {};
  };
  // A recording read back from its kept folder has its samples there, not in memory; they are
  // written only while that file still holds what was read.
  auto done = r.with_samples([&](const measure::runner::Take& take) -> std::expected<void, measure::MeasureError> {
    if (auto w = wav("enregistrement", take.mic, take.in_rate); !w) return w;
    if (take.loopback.empty()) return {};
    return wav("boucle", take.loopback, take.in_rate);
  });
  if (!done) return std::unexpected(i18n::format(RECORDING_NOT_WRITTEN, file_detail(done.error())));
  // The samples are in the files just written.
  KeptRecord record{r.target, {r.output_desc, r.input_desc}, r.program, r.take.without_samples(), std::nullopt};
  if (r.sub_ir) {
    std::vector<float> narrowed(r.sub_ir->samples.begin(), r.sub_ir->samples.end());
    if (auto w = wav("sub-repris", narrowed, r.sub_ir->rate); !w) {
      return std::unexpected(i18n::format(RECORDING_NOT_WRITTEN, file_detail(w.error())));
    }
    record.adopted = KeptIr{r.sub_ir->segment, r.sub_ir->routing, r.sub_ir->rate, r.sub_ir->t0};
  }
  return record;
}

// A load given up for a close: said like the reader's own refusals, in the log only.
i18n::Message stopped(const fs::path& where) { return i18n::Message::same(fmt::format("{}: stopped", where.string())); }

struct ReadBack {
  std::vector<float> samples;
  measure::exports::HeldWav file;  // the samples' home once the analysis is done with them
};

// What a recording may hold: at most this many samples, which this many seconds at its rate are.
struct Bound {
  std::uint64_t samples = 0;
  std::uint64_t bytes = 0;
  double seconds = 0.0;
};

std::string seconds_text(double seconds) { return fmt::format("{:.1f}", seconds); }

// A recording this program cannot have written is refused before it is analysed: longer than its
// program can have made (looked at before the file is read whole), at another rate than its
// record says, or holding samples that are not numbers, which the analysis would quietly drop.
// What was read is pinned: a later save or export reads these samples or refuses.
std::expected<std::optional<ReadBack>, i18n::Message> read_samples(const fs::path& file, bool required,
                                                                   std::uint32_t rate, const Bound& bound,
                                                                   Digests* read, const std::stop_token& stop) {
  if (stop.stop_requested()) return std::unexpected(stopped(file));
  if (!required && !is_there(file)) return std::nullopt;
  auto held = measure::exports::HeldWav::open(file);
  if (!held) return std::unexpected(i18n::format(RECORDING_UNREADABLE, file_detail(held.error())));
  if (const auto size = held->size(); size > bound.bytes) {
    return std::unexpected(i18n::format(RECORDING_TOO_LARGE, file.string(), size, seconds_text(bound.seconds), rate));
  }
  auto wav = held->read_and_pin(stop);
  if (!wav && wav.error().as<measure::MeasureError::Stopped>()) return std::unexpected(stopped(file));
  if (!wav) return std::unexpected(i18n::format(RECORDING_UNREADABLE, file_detail(wav.error())));
  if (wav->rate != rate) return std::unexpected(i18n::format(RECORDING_RATE, file.string(), wav->rate, rate));
  if (wav->samples.size() > bound.samples) {
    return std::unexpected(
        i18n::format(RECORDING_TOO_LONG, file.string(), wav->samples.size(), seconds_text(bound.seconds), rate));
  }
  if (const auto bad = std::find_if_not(wav->samples.begin(), wav->samples.end(), [](float v) { return std::isfinite(v); });
      bad != wav->samples.end()) {
    return std::unexpected(i18n::format(RECORDING_NOT_A_NUMBER, file.string(), bad - wav->samples.begin()));
  }
  if (read) read->insert_or_assign(file.filename().string(), *held->pinned_bytes());
  return ReadBack{std::move(wav->samples), std::move(*held)};
}

Bound take_bound(const KeptRecord& record) {
  return {take_samples(record), recording_limit(record), take_seconds(record)};
}

Bound adopted_bound(const KeptIr& adopted) {
  const auto samples = static_cast<std::uint64_t>(MAX_TAKE_S * adopted.rate);
  return {samples, adopted_limit(adopted), MAX_TAKE_S};
}

// Which position a recording left out of its step was, as the step's list names it: its side and
// its place among that side's recordings, with its file and why it no longer analyses.
i18n::Message left_out_note(const Kept& kept, std::size_t n, const fs::path& file, const i18n::Message& why) {
  const auto& record = kept.measured[n];
  const auto name = file.filename().string();
  if (record.target >= kept.targets.size()) return i18n::format(RECORDING_LEFT_OUT, name, why);
  const auto side = kept.targets[record.target].side;
  std::size_t position = 0;
  for (std::size_t i = 0; i <= n; ++i) {
    const auto target = kept.measured[i].target;
    if (target < kept.targets.size() && kept.targets[target].side == side) ++position;
  }
  return i18n::format(POSITION_LEFT_OUT, measurement::speaker(side), position, name, why);
}

// The source of a load: the kept folder, or when a replacement was cut short between setting
// the old folder aside and moving the new one in, the new contents if complete, else the old.
fs::path source_of(const fs::path& folder) {
  if (is_there(folder)) return folder;
  if (const auto work = sibling(folder, WORK); is_there(work / RECORD)) return work;
  if (const auto aside = sibling(folder, ASIDE); is_there(aside)) return aside;
  return folder;
}

std::expected<std::optional<measurement::Results>, i18n::Message> logged_load(
    const std::optional<fs::path>& folder, std::map<fs::path, ReadAs>* reads, std::vector<i18n::Message>& left_out,
    std::optional<i18n::Message>& ignored, const std::stop_token& stop) {
  if (!folder) return std::nullopt;
  Digests digests;
  // A folder that makes the reading fail in any way is refused like an unreadable one, so that the
  // other folder of the system is still read and the answer still sent.
  std::expected<std::optional<measurement::Results>, i18n::Message> loaded;
  std::vector<std::string> dropped;
  try {
    loaded = load(*folder, &digests, stop, &left_out, &dropped);
  } catch (const std::exception& e) {
    loaded = std::unexpected(i18n::Message::same(fmt::format("{}: {}", folder->string(), e.what())));
  }
  // Said as a system's record says what it ignores, in the log and where the user looks.
  if (loaded && *loaded && !dropped.empty()) {
    const auto list = fmt::format("{}", fmt::join(dropped, "; "));
    spdlog::warn("kept measurements {}: values out of range ignored: {}", base::escaped(folder->string()),
                 base::escaped(list));
    ignored = i18n::format(OUT_OF_RANGE, list);
  }
  if (reads) {
    if (!loaded) {
      reads->insert_or_assign(*folder, std::unexpected(loaded.error()));
    } else if (*loaded) {
      reads->insert_or_assign(*folder, std::move(digests));
    }
  }
  if (!loaded && stop.stop_requested()) {
    // Given up for the close: nothing is wrong with the folder.
    spdlog::info("kept measurements {} not read: the program closes", base::escaped(folder->string()));
  } else if (!loaded) {
    spdlog::warn("kept measurements {} not read: {}", base::escaped(folder->string()),
                 base::escaped(loaded.error().en));
  } else if (*loaded) {
    spdlog::info("kept measurements read from {}", base::escaped(folder->string()));
  }
  for (const auto& note : left_out) {
    spdlog::warn("kept measurements: a recording of {} left out: {}", base::escaped(folder->string()),
                 base::escaped(note.en));
  }
  return loaded;
}

}  // namespace

std::optional<fs::path> dir(const std::optional<fs::path>& data_folder, std::string_view key, bool final) {
  if (key.empty() || !data_folder) return std::nullopt;
  return *data_folder / MEASURES / std::string(key) / (final ? FINAL : RAW);
}

// Four bytes a sample, one channel, and room for the header and its chunks.
std::uint64_t file_limit(std::uint64_t samples) { return samples * 4 + (64 << 10); }

double take_seconds(const KeptRecord& record) {
  const auto& program = record.program;
  // What the program plays, then where the take's own account places its end: a switch between
  // segments may have waited.
  std::uint64_t total = 0;
  for (const auto& segment : program.segments) total += segment.len;
  double played = program.rate > 0 ? static_cast<double>(total) / program.rate : 0.0;
  const auto& starts = record.take.starts;
  if (!starts.empty() && starts.size() <= program.segments.size() && record.take.out_rate > 0 && program.rate > 0) {
    const auto last = starts.size() - 1;
    const double end = static_cast<double>(starts[last]) / record.take.out_rate +
                       static_cast<double>(program.segments[last].len) / program.rate;
    played = std::max(played, end);
  }
  return std::min(played, MAX_TAKE_S) + TAKE_TAIL_S + TAKE_MARGIN_S;
}

std::uint64_t take_samples(const KeptRecord& record) {
  return static_cast<std::uint64_t>(std::ceil(take_seconds(record) * record.take.in_rate));
}

std::uint64_t recording_limit(const KeptRecord& record) { return file_limit(take_samples(record)); }

std::uint64_t adopted_limit(const KeptIr& adopted) {
  return file_limit(static_cast<std::uint64_t>(MAX_TAKE_S * adopted.rate));
}

std::map<std::string, std::uint64_t> files_of(const Kept& kept, bool raw) {
  std::map<std::string, std::uint64_t> most{{std::string(RECORD), RECORD_LIMIT}};
  if (raw) most.emplace(std::string(ACCEPTED), ACCEPTED_LIMIT);
  for (std::size_t n = 0; n < kept.measured.size(); ++n) {
    const auto& r = kept.measured[n];
    const auto limit = recording_limit(r);
    most.emplace(numbered({}, "enregistrement", n).string(), limit);
    most.emplace(numbered({}, "boucle", n).string(), limit);
    if (r.adopted) most.emplace(numbered({}, "sub-repris", n).string(), adopted_limit(*r.adopted));
  }
  return most;
}

namespace {

std::optional<TimePoint> accepted_in(const fs::path& file) {
  auto bytes = base::read_file(file, ACCEPTED_LIMIT);
  if (!bytes) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t seconds = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return time_of(seconds);
}

// Where the acceptance is written before it is renamed into place.
fs::path accepted_temp(const fs::path& folder) { return sibling(folder / ACCEPTED, ACCEPTED_TEMP); }

// A kill between writing the acceptance and renaming it into place leaves its temporary file,
// while the system's record, written first, already holds the accepted equaliser: a whole time
// (the file is synced before the rename) takes the mark's place; anything else is removed.
void settle_accepted(const fs::path& raw_folder) {
  const auto temp = accepted_temp(raw_folder);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(temp, ec))) return;
  const bool whole = accepted_in(temp).has_value();
  if (whole) {
    fs::rename(temp, raw_folder / ACCEPTED, ec);
    if (!ec) (void)base::sync_folder(raw_folder);
  } else {
    fs::remove(temp, ec);
  }
  if (ec) {
    spdlog::warn("kept measurements: {} could not be settled: {}", base::escaped(temp.string()), ec.message());
  } else if (whole) {
    spdlog::info("kept measurements {}: the acceptance of a write cut short taken up",
                 base::escaped(raw_folder.string()));
  } else {
    spdlog::info("kept measurements {}: the acceptance of a write cut short removed (not a time)",
                 base::escaped(raw_folder.string()));
  }
}

}  // namespace

void settle_all(const fs::path& data_folder) {
  std::error_code ec;
  fs::directory_iterator it(data_folder / MEASURES, ec);
  if (ec) return;
  std::vector<fs::path> keys;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec) && !it->is_symlink(ec) && !it->path().has_extension()) keys.push_back(it->path());
  }
  for (const auto& key : keys) {
    for (const auto step : {RAW, FINAL}) {
      const auto folder = key / step;
      if (is_there(folder) || is_there(sibling(folder, WORK)) || is_there(sibling(folder, ASIDE))) {
        settle(folder);
        if (step == RAW && is_there(folder)) settle_accepted(folder);
        if (!is_there(sibling(folder, WORK)) && !is_there(sibling(folder, ASIDE))) continue;
        spdlog::warn("kept measurements: {} could not be settled", base::escaped(folder.string()));
      }
    }
  }
}

std::optional<fs::path> dir(std::string_view key, bool final) {
  return dir(platform::paths::data_folder(EDITION.app_id), key, final);
}

namespace {

// What the file system, the JSON writer and a test's probe say is technical and said alike in
// every language.
std::unexpected<i18n::Message> not_saved(std::string why) { return std::unexpected(i18n::Message::same(std::move(why))); }

std::expected<void, i18n::Message> replace_with(const measurement::Results& results, const fs::path& folder,
                                                const SaveProbe& probe, Digests& written, base::FolderSync sync) {
  recover(folder);
  const auto work = sibling(folder, WORK);
  const auto aside = sibling(folder, ASIDE);
  std::error_code ec;
  fs::remove_all(work, ec);

  if (auto s = step(probe, SaveStep::MakeWork); !s) return not_saved(s.error());
  if (fs::create_directories(work, ec); ec) return not_saved(error_text(work, ec));

  Kept kept;
  kept.measured.reserve(results.recordings.size());
  for (std::size_t n = 0; n < results.recordings.size(); ++n) {
    if (auto s = step(probe, SaveStep::WriteRecording); !s) return not_saved(s.error());
    auto record = write_recording(*results.recordings[n], work, n, written, sync);
    if (!record) return std::unexpected(record.error());
    kept.measured.push_back(std::move(*record));
  }
  kept.targets = results.targets;
  kept.switches = results.switches;
  kept.cal = results.cal;
  kept.when_unix_s = unix_seconds(results.when);
  kept.lowpass_hz = results.lowpass_hz;
  kept.sub_offset_db = results.sub_offset_db;
  kept.offsets = results.offsets;

  if (auto s = step(probe, SaveStep::WriteRecord); !s) return not_saved(s.error());
  auto text = to_text(kept);
  if (!text) return not_saved(std::move(text.error()));
  // Replaced whole, so that a "mesure.json" in a work folder means its recordings are all there;
  // the work folder is synced with it, so that the recordings' names are on the disk as well
  // before the folder takes the kept one's place.
  if (auto w = base::replace_file(work / RECORD, *text, "tmp", sync); !w) {
    return not_saved(error_text(work / RECORD, w.error()));
  }
  const auto record_digest =
      measure::exports::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
  if (!record_digest) return not_saved(fmt::format("{}: no digest", (work / RECORD).string()));
  written.insert_or_assign(std::string(RECORD), *record_digest);

  const bool had_old = is_there(folder);
  if (had_old) {
    if (auto s = step(probe, SaveStep::SetOldAside); !s) return not_saved(s.error());
    if (fs::rename(folder, aside, ec); ec) return not_saved(error_text(folder, ec));
  }
  auto moved = step(probe, SaveStep::MoveNewIn);
  if (moved) {
    if (fs::rename(work, folder, ec); ec) moved = std::unexpected(error_text(work, ec));
  }
  if (!moved) {
    if (had_old && step(probe, SaveStep::PutOldBack)) fs::rename(aside, folder, ec);
    return not_saved(std::move(moved.error()));
  }
  (void)base::sync_folder(folder.parent_path());
  // The new measurements are in: a leftover of the old is removed by the next save.
  if (had_old && step(probe, SaveStep::RemoveOld)) fs::remove_all(aside, ec);
  return {};
}

}  // namespace

std::expected<void, i18n::Message> save(const measurement::Results& results, const fs::path& folder,
                                        const SaveProbe& probe, Digests* written, base::FolderSync sync) {
  Digests digests;
  auto saved = replace_with(results, folder, probe, digests, sync);
  if (saved && written) *written = std::move(digests);
  // What a failed save wrote goes at once: on a full disk it is the room the user needs. Only the
  // complete new contents stay when the kept folder is missing, since loading then takes them up.
  if (!saved && (is_there(folder) || !is_there(sibling(folder, WORK) / RECORD))) {
    std::error_code ec;
    fs::remove_all(sibling(folder, WORK), ec);
  }
  return saved;
}

void hold_saved(const measurement::Results& results, const fs::path& folder) {
  for (std::size_t n = 0; n < results.recordings.size(); ++n) {
    const auto& files = results.recordings[n]->sample_files;
    if (!files) continue;
    auto moved = files->mic.move_to(numbered(folder, "enregistrement", n));
    if (moved && files->loopback) moved = files->loopback->move_to(numbered(folder, "boucle", n));
    if (!moved)
      spdlog::warn("kept measurements: a recording keeps its earlier file: {}", base::escaped(moved.error().debug()));
  }
}

std::expected<std::optional<measurement::Results>, i18n::Message> load(const fs::path& folder, Digests* read,
                                                                       const std::stop_token& stop,
                                                                       std::vector<i18n::Message>* left_out,
                                                                       std::vector<std::string>* ignored) {
  // What the file system and the JSON reader say is technical and said alike in every language.
  const auto refused = [](std::string why) { return std::unexpected(i18n::Message::same(std::move(why))); };
  const auto from = source_of(folder);
  const auto file = from / RECORD;
  if (!is_there(file)) return std::nullopt;
  auto bytes = base::read_file(file, RECORD_LIMIT, stop);
  if (!bytes && stop.stop_requested()) return std::unexpected(stopped(file));
  if (!bytes) return refused(error_text(file, bytes.error()));
  if (read) {
    const auto digest = measure::exports::sha256(*bytes);
    if (!digest) return refused(fmt::format("{}: no digest", file.string()));
    read->insert_or_assign(std::string(RECORD), *digest);
  }
  auto kept = kept_from_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!kept) return refused(std::move(kept.error()));
  auto dropped = drop_out_of_range(*kept);
  if (ignored) std::ranges::move(dropped, std::back_inserter(*ignored));
  const auto when = time_of(kept->when_unix_s);
  if (!when) return refused(fmt::format("invalid value: integer `{}`, expected a time", kept->when_unix_s));

  std::optional<measure::cal::MicCal> cal;
  if (kept->cal) cal = kept->cal->second;
  measurement::Results results;
  for (std::size_t n = 0; n < kept->measured.size(); ++n) {
    if (stop.stop_requested()) return std::unexpected(stopped(from));
    auto& record = kept->measured[n];
    const auto in_rate = record.take.in_rate;
    const auto bound = take_bound(record);
    const auto mic_file = numbered(from, "enregistrement", n);
    auto mic = read_samples(mic_file, true, in_rate, bound, read, stop);
    if (!mic) return std::unexpected(mic.error());
    record.take.mic = std::move((*mic)->samples);
    measure::session::Recorded::SampleFiles files{std::move((*mic)->file), std::nullopt};
    auto loopback = read_samples(numbered(from, "boucle", n), false, in_rate, bound, read, stop);
    if (!loopback) return std::unexpected(loopback.error());
    if (*loopback) {
      record.take.loopback = std::move((*loopback)->samples);
      files.loopback = std::move((*loopback)->file);
    }
    // An analysis is not cut short: none is begun once a stop is asked.
    if (stop.stop_requested()) return std::unexpected(stopped(from));
    auto recorded = measure::session::Recorded::analysed(static_cast<std::size_t>(record.target),
                                                           std::move(record.devices[0]), std::move(record.devices[1]),
                                                           std::move(record.program), std::move(record.take), cal);
    // Only analysed recordings were kept. One that no longer analyses (an analysis changed since)
    // is left out and said, so that the step keeps its other positions: refusing the whole step
    // would have the next run save over them all.
    if (!recorded.analysis) {
      if (left_out) left_out->push_back(left_out_note(*kept, n, mic_file, recorded.analysis.error().message()));
      continue;
    }
    if (record.adopted) {
      auto samples = read_samples(numbered(from, "sub-repris", n), true, record.adopted->rate,
                                  adopted_bound(*record.adopted), read, stop);
      if (!samples) return std::unexpected(samples.error());
      measure::analysis::Ir ir;
      ir.samples.assign((*samples)->samples.begin(), (*samples)->samples.end());
      ir.segment = static_cast<std::size_t>(record.adopted->segment);
      ir.t0 = static_cast<std::size_t>(record.adopted->t0);
      ir.routing = record.adopted->routing;
      ir.rate = record.adopted->rate;
      measure::session::adopt_sub_ir(recorded, std::move(ir), cal);
    }
    // What was measured is in its files, held open: a later save or export reads it there again,
    // whatever a save has done with their names meanwhile, and memory keeps what is shown.
    recorded.leave_samples_in(std::move(files));
    results.recordings.push_back(std::make_shared<const measure::session::Recorded>(std::move(recorded)));
  }
  if (results.recordings.empty()) return std::nullopt;
  results.targets = std::move(kept->targets);
  results.switches = std::move(kept->switches);
  results.cal = std::move(kept->cal);
  results.when = *when;
  results.lowpass_hz = kept->lowpass_hz;
  results.sub_offset_db = kept->sub_offset_db;
  results.offsets = kept->offsets;
  results.average();
  return results;
}

std::expected<void, std::string> forget(const fs::path& folder) {
  std::error_code ec;
  // The siblings first: once the folder is gone, loading would take up what they hold.
  for (const auto& p : {sibling(folder, WORK), sibling(folder, ASIDE), folder}) {
    if (fs::remove_all(p, ec); ec) return std::unexpected(error_text(p, ec));
  }
  return {};
}

std::expected<void, std::string> set_aside(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  if (!fs::exists(from, ec)) return {};
  fs::create_directories(to.parent_path(), ec);
  if (!ec) fs::rename(from, to, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::optional<TimePoint> accepted(const fs::path& folder) { return accepted_in(folder / ACCEPTED); }

std::expected<void, std::string> write_accepted(const fs::path& folder, std::optional<TimePoint> when) {
  const auto file = folder / ACCEPTED;
  if (!when) {
    std::error_code ec;
    if (fs::remove(file, ec); ec) return std::unexpected(ec.message());
    return {};
  }
  if (auto w = base::replace_file(file, fmt::format("{}", unix_seconds(*when)), ACCEPTED_TEMP); !w) {
    return std::unexpected(w.error().message());
  }
  return {};
}

Loaded load_system(const std::optional<fs::path>& data_folder, std::string_view key,
                   std::map<fs::path, ReadAs>* reads, const std::stop_token& stop) {
  Loaded out;
  const auto raw_folder = dir(data_folder, key, false);
  if (auto raw = logged_load(raw_folder, reads, out.left_out[0], out.ignored[0], stop)) {
    out.raw = std::move(*raw);
  } else {
    out.not_read[0] = std::move(raw.error());
  }
  if (out.raw) out.accepted = accepted(*raw_folder);
  if (auto final = logged_load(dir(data_folder, key, true), reads, out.left_out[1], out.ignored[1], stop)) {
    out.final = std::move(*final);
  } else {
    out.not_read[1] = std::move(final.error());
  }
  // The average over both sides, which the graphs show first, is made here rather than on the
  // window's thread, where it held a whole pass: it serves as long as the subwoofers' settings
  // wanted move no recording against another, as when they are those measured.
  for (auto* results : {&out.raw, &out.final}) {
    if (*results) (*results)->prepare_all({});
  }
  // This thread keeps running between loads: what the re-analyses used goes now.
  measure::analysis::release_thread_caches();
  platform::memory::give_back();
  return out;
}

}  // namespace app::kept
