// Kept measurements: a save read back gives the same results; a failure or a crash at any step of
// a save leaves the old or the new measurements loadable; the strict reading of "mesure.json";
// the acceptance file; and the keeper's thread, which keeps saves, loads and acceptance in order.
#include "app/kept/kept.hpp"
#include "app/kept/store_rig.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>

#include <fmt/format.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "measure/export.hpp"
#include "products/eqmodel.hpp"
#include "recordings.hpp"
#include "small_disk.hpp"
#include "test_support/files.hpp"
#include "test_support/language.hpp"

namespace {

namespace fs = std::filesystem;
using namespace app::kept;
using app::measurement::Results;
using app::measurement::Side;
using kept_test::results_of;
using kept_test::SmallDisk;
using test_support::TempFolder;
using test_support::write_file;

Results sample() {
  auto r = results_of({{Side::Left, "A1"}, {Side::Right, "B2"}}, 2);
  r.cal.emplace("Mic 1", measure::cal::MicCal{-3.5, {{20, 1.0}, {20000, -2.0}}});
  r.lowpass_hz = 90;
  r.offsets.monitors_db = {-1.5, std::nullopt};
  r.offsets.subs_db = {std::nullopt, 2.0};
  r.switches.push_back({});
  // The second position took over the first one's sub response.
  auto adopting = std::make_shared<measure::session::Recorded>(*r.recordings[1]);
  adopting->sub_ir = r.recordings[0]->analysis->irs.front();
  r.recordings[1] = adopting;
  return r;
}

std::size_t count_of(const std::optional<Results>& r) { return r ? r->recordings.size() : 0; }

// The take with its samples, wherever they are.
measure::runner::Take samples_of(const measure::session::Recorded& r) {
  measure::runner::Take whole;
  const auto got = r.with_samples([&](const measure::runner::Take& take) -> std::expected<void, measure::MeasureError> {
    whole = take;
    return {};
  });
  EXPECT_TRUE(got) << (got ? "" : got.error().debug());
  return whole;
}

TEST(Kept, ASaveReadBackGivesTheSameResults) {
  const TempFolder data;
  const auto folder = data / "mesures" / "systeme-0123456789ab" / "brute";
  const auto saved = sample();
  ASSERT_TRUE(save(saved, folder)) << save(saved, folder).error().en;

  const auto loaded = load(folder);
  ASSERT_TRUE(loaded) << loaded.error().en;
  ASSERT_TRUE(*loaded);
  const Results& back = **loaded;
  EXPECT_EQ(back.targets, saved.targets);
  EXPECT_EQ(back.switches, saved.switches);
  EXPECT_EQ(back.cal, saved.cal);
  EXPECT_EQ(back.when, saved.when);
  EXPECT_EQ(back.lowpass_hz, saved.lowpass_hz);
  EXPECT_EQ(back.sub_offset_db, std::nullopt);
  EXPECT_EQ(back.offsets, saved.offsets);
  ASSERT_EQ(back.recordings.size(), saved.recordings.size());
  for (std::size_t i = 0; i < back.recordings.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& a = *saved.recordings[i];
    const auto& b = *back.recordings[i];
    // The samples stay in the WAV files, unchanged, not in memory.
    EXPECT_TRUE(b.take.mic.empty());
    EXPECT_EQ(samples_of(b), a.take);
    EXPECT_EQ(b.target, a.target);
    EXPECT_EQ(b.output_desc, a.output_desc);
    EXPECT_EQ(b.input_desc, "Entrée");
    EXPECT_EQ(b.program, a.program);
    ASSERT_TRUE(b.analysis);
    EXPECT_EQ(b.curves.size(), a.curves.size());
  }
  // The adopted response travels in its own file (this position has a sub curve of its own, so
  // the engine keeps that one when it is read back).
  EXPECT_TRUE(fs::exists(folder / "sub-repris-1.wav"));
  EXPECT_FALSE(fs::exists(folder / "sub-repris-0.wav"));
  EXPECT_NE(test_support::read_file(folder / "mesure.json").find("\"adopted\":{\"segment\":"), std::string::npos);
  EXPECT_TRUE(samples_of(*back.recordings[0]).loopback.empty());
  EXPECT_FALSE(samples_of(*back.recordings[2]).loopback.empty());
  EXPECT_EQ(back.averages.size(), 2u);

  // Saving again replaces the folder and leaves nothing beside it.
  ASSERT_TRUE(save(results_of({{Side::Left, "A1"}}, 1), folder));
  EXPECT_EQ(count_of(*load(folder)), 1u);
  EXPECT_FALSE(fs::exists(data / "mesures" / "systeme-0123456789ab" / "brute.nouvelle"));
  EXPECT_FALSE(fs::exists(data / "mesures" / "systeme-0123456789ab" / "brute.ancienne"));
  EXPECT_FALSE(fs::exists(folder / "sub-repris-1.wav"));
}

// A recording read back keeps its samples in the file it was read from, which a later save of the
// same folder replaces and the forgetting of the measurements removes: what is saved or exported
// after that is still the recording itself.
TEST(Kept, ARecordingReadBackIsWrittenFromItsFileWhateverBecameOfItsName) {
  const TempFolder data;
  const auto folder = data / "brute";
  const auto saved = sample();
  ASSERT_TRUE(save(saved, folder));
  auto back = std::move(**load(folder));

  // Deleting the first position saves the others over the folder they were read from.
  back.recordings.erase(back.recordings.begin());
  ASSERT_TRUE(save(back, folder));
  const auto again = load(folder);
  ASSERT_TRUE(again && *again);
  ASSERT_EQ((*again)->recordings.size(), saved.recordings.size() - 1);
  for (std::size_t i = 0; i < (*again)->recordings.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samples_of(*(*again)->recordings[i]), saved.recordings[i + 1]->take);
  }

  ASSERT_TRUE(forget(folder));
  const auto& looped = *back.recordings[1];  // the position with a loopback
  ASSERT_TRUE(looped.write(data / "export", std::nullopt));
  const auto exported = measure::exports::read_wav(data / "export" / "enregistrement.wav");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->samples, saved.recordings[2]->take.mic);
  EXPECT_EQ(samples_of(looped).loopback, saved.recordings[2]->take.loopback);
}

// Each step of a save fails once (the save cleans up after itself) or the process stops there
// (nothing after it happens): either way the folder loads as the old or the new measurements,
// and the next save puts things right.
TEST(Kept, AFailureOrACrashAtAnyStepOfASaveLeavesTheOldOrTheNewLoadable) {
  const auto at_time = [](std::int64_t s) {
    auto r = results_of({{Side::Left, "A"}}, 1);
    r.when = TimePoint(std::chrono::seconds(s));
    return r;
  };
  const auto old_results = at_time(100), new_results = at_time(200), later = at_time(300);
  for (const bool crash : {false, true}) {
    for (const auto at : {SaveStep::MakeWork, SaveStep::WriteRecording, SaveStep::WriteRecord, SaveStep::SetOldAside,
                          SaveStep::MoveNewIn, SaveStep::PutOldBack, SaveStep::RemoveOld}) {
      SCOPED_TRACE(::testing::Message() << "crash " << crash << " step " << static_cast<int>(at));
      const TempFolder data;
      const auto folder = data / "brute";
      ASSERT_TRUE(save(old_results, folder));
      bool reached = false;
      const auto probe = [&](SaveStep s) -> std::expected<void, std::string> {
        if (s == at) reached = true;
        if (reached && (s == at || crash)) return std::unexpected("injected");
        return {};
      };
      const auto saved = save(new_results, folder, probe);
      const auto loaded = load(folder);
      ASSERT_TRUE(loaded) << loaded.error().en;
      ASSERT_TRUE(*loaded);
      const auto when = (*loaded)->when;
      EXPECT_TRUE(when == old_results.when || when == new_results.when);
      // Once the new folder was moved in, it is what loads.
      if (saved || at == SaveStep::RemoveOld) {
        EXPECT_EQ(when, new_results.when);
      }
      // A save that failed with the old folder in place leaves nothing of its own beside it.
      if (!crash && !saved) {
        EXPECT_FALSE(fs::exists(data / "brute.nouvelle"));
      }

      ASSERT_TRUE(save(later, folder));
      const auto record = kept_from_text(test_support::read_file(folder / "mesure.json"));
      ASSERT_TRUE(record);
      EXPECT_EQ(record->when_unix_s, 300u);
      EXPECT_EQ(std::distance(fs::directory_iterator(data.path()), fs::directory_iterator()), 1);
    }
  }
}

// What a save flushed to the disk, by the name each file or folder had then, and whether the kept
// folder still held the earlier measurements at that moment.
struct Flushed {
  fs::path kept;  // the kept folder
  std::map<std::string, bool> before_current;
  std::vector<std::string> order;
};
Flushed* flushed = nullptr;

int noted_sync(int fd) {
  std::error_code ec;
  const auto named = fs::read_symlink(fmt::format("/proc/self/fd/{}", fd), ec);
  if (!ec && flushed) {
    const auto name = named.lexically_relative(flushed->kept.parent_path()).string();
    const auto kept = kept_from_text(test_support::read_file(flushed->kept / "mesure.json"));
    flushed->before_current[name] = kept && kept->when_unix_s == 100;
    flushed->order.push_back(name);
  }
  return ::fsync(fd);
}

// A power cut may drop whatever was written and not synced. Every recording and the folder that
// names them must be on the disk before the folder becomes the kept one, which is when the
// earlier measurements go.
TEST(Kept, EveryRecordingAndTheirFolderAreSyncedBeforeTheyBecomeTheKeptMeasurements) {
  const TempFolder data;
  const auto folder = data / "brute";
  auto earlier = results_of({{Side::Left, "A"}}, 1);
  earlier.when = TimePoint(std::chrono::seconds(100));
  ASSERT_TRUE(save(earlier, folder));

  Flushed noted{fs::canonical(data.path()) / "brute", {}, {}};
  flushed = &noted;
  const auto saved = save(sample(), folder, {}, nullptr, noted_sync);
  flushed = nullptr;
  ASSERT_TRUE(saved) << saved.error().en;

  std::vector<std::string> recordings;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename() != "mesure.json") recordings.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(recordings.size(), 7u);  // four takes, two loopbacks, one adopted response
  for (const auto& name : recordings) {
    SCOPED_TRACE(name);
    const auto at = noted.before_current.find("brute.nouvelle/" + name);
    ASSERT_NE(at, noted.before_current.end());
    EXPECT_TRUE(at->second);
  }
  // The folder last, once every name is in it.
  ASSERT_FALSE(noted.order.empty());
  EXPECT_EQ(noted.order.back(), "brute.nouvelle");
  EXPECT_TRUE(noted.before_current.at("brute.nouvelle"));

  // A disk that cannot keep a recording refuses the save and leaves the earlier measurements.
  const auto broken = [](int) {
    errno = EIO;
    return -1;
  };
  const auto refused = save(sample(), folder, {}, nullptr, broken);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().en.find("enregistrement-0.wav"), std::string::npos) << refused.error().en;
  EXPECT_NE(refused.error().en.find("Input/output error"), std::string::npos) << refused.error().en;
  EXPECT_EQ(count_of(*load(folder)), 4u);
  EXPECT_FALSE(fs::exists(data / "brute.nouvelle"));
}

// The disk fills up in the middle of a recording: the save fails with the system's reason, the
// measurements kept before stay as they were, and the half-written recording is removed at once
// instead of holding the last of the disk until the next save. The keeper answers the failure.
TEST(Kept, AFullDiskKeepsTheOldMeasurementsAndLeavesNoPartialFile) {
  const SmallDisk disk(16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string key = "systeme-0123456789ab";
  const auto folder = disk / "mesures" / key / "brute";
  ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 1), folder));
  const auto before = test_support::read_file(folder / "mesure.json");
  disk.fill_until(fs::file_size(folder / "enregistrement-0.wav") / 2);

  const auto check = [&](const std::expected<void, i18n::Message>& saved) {
    ASSERT_FALSE(saved);
    // Said whole in each language, whichever was current when the save failed.
    const std::pair<const std::string*, std::string_view> leads[] = {
        {&saved.error().fr, "Enregistrement non écrit\u00a0: "},
        {&saved.error().en, "Recording not written: "},
        {&saved.error().de, "Aufnahme nicht geschrieben: "},
        {&saved.error().nb, "Opptaket ble ikke skrevet: "},
    };
    for (const auto& [text, lead] : leads) {
      EXPECT_TRUE(text->starts_with(lead)) << *text;
      EXPECT_NE(text->find("No space left on device"), std::string::npos) << *text;
      EXPECT_EQ(text->find("File: "), std::string::npos) << *text;
      EXPECT_EQ(text->find("Fichier"), std::string::npos) << *text;
    }
    EXPECT_FALSE(fs::exists(disk / "mesures" / key / "brute.nouvelle"));
    EXPECT_EQ(test_support::read_file(folder / "mesure.json"), before);
    EXPECT_EQ(count_of(*load(folder)), 1u);
  };
  {
    // The language of the moment does not leak into the other languages' texts.
    const test_support::Language french(i18n::Lang::Fr);
    check(save(sample(), folder));
  }
  {
    Store store(disk.path());
    auto answer = store.save_in_background(sample(), key, false).recv_for(std::chrono::seconds(30));
    ASSERT_TRUE(std::holds_alternative<app::measurement::Saved>(answer));
    check(std::get<app::measurement::Saved>(answer));
  }

  // With room again, the next save goes through.
  fs::remove(disk / "filler");
  ASSERT_TRUE(save(sample(), folder));
  EXPECT_EQ(count_of(*load(folder)), 4u);
}

TEST(Kept, FolderEdges) {
  const TempFolder data;
  // No "mesure.json": nothing kept, without an error.
  fs::create_directories(data / "vide");
  EXPECT_EQ(*load(data / "vide"), std::nullopt);
  EXPECT_EQ(*load(data / "absent"), std::nullopt);

  // Results without recordings write an empty list and read as nothing.
  Results none;
  ASSERT_TRUE(save(none, data / "rien"));
  EXPECT_NE(test_support::read_file(data / "rien" / "mesure.json").find("\"measured\":[]"), std::string::npos);
  EXPECT_EQ(*load(data / "rien"), std::nullopt);

  ASSERT_TRUE(save(sample(), data / "k"));
  // Without its loopback file a recording loads without loopback; without its recording the
  // whole folder is refused.
  fs::remove(data / "k" / "boucle-2.wav");
  auto loaded = load(data / "k");
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_TRUE(samples_of(*(*loaded)->recordings[2]).loopback.empty());
  fs::remove(data / "k" / "enregistrement-1.wav");
  EXPECT_FALSE(load(data / "k"));

  // Forgetting removes the folder and what a cut-short save left beside it; twice is no error.
  fs::create_directories(data / "k.nouvelle");
  write_file(data / "k.nouvelle" / "mesure.json", "{}");
  ASSERT_TRUE(forget(data / "k"));
  EXPECT_FALSE(fs::exists(data / "k"));
  EXPECT_FALSE(fs::exists(data / "k.nouvelle"));
  EXPECT_TRUE(forget(data / "k"));
}

// A calibration no microphone has, written into a kept record by hand, refuses the folder as the
// same file would be refused when chosen, rather than put every curve at the floor.
TEST(Kept, AKeptCalibrationNoMicrophoneCanHaveRefusesTheFolder) {
  const TempFolder data;
  ASSERT_TRUE(save(sample(), data / "k"));
  const auto record = data / "k" / "mesure.json";
  const auto text = test_support::read_file(record);
  constexpr std::string_view points = "[[20.0,1.0],[20000.0,-2.0]]";
  const auto at = text.find(points);
  ASSERT_NE(at, std::string::npos);
  for (const std::string_view bad : {"[[1e-300,-1e308],[1e300,1e308]]", "[[20.0,1.0],[20000.0,-75.0]]"}) {
    SCOPED_TRACE(bad);
    write_file(record, std::string(text).replace(at, points.size(), bad));
    const auto loaded = load(data / "k");
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().en.starts_with("invalid value: point (")) << loaded.error().en;
  }
  write_file(record, text);
  EXPECT_TRUE(load(data / "k"));
}

TEST(Kept, TheRecordIsReadStrictly) {
  Kept k;
  k.targets.push_back(measure_test::on(Side::Right));
  k.when_unix_s = 42;
  k.measured.push_back(KeptRecord{0, {"out", "in"}, kept_test::program(), {}, KeptIr{3, 1, 48000, 4800}});
  k.measured.front().take.in_rate = 48000;
  k.measured.front().take.out_rate = 48000;
  const auto text = *to_text(k);
  EXPECT_EQ(text.find(' '), std::string::npos);  // compact
  EXPECT_EQ(text.find("{\"targets\":"), 0u);
  EXPECT_NE(text.find("\"lowpass_hz\":null,\"sub_offset_db\":null,"
                      "\"offsets\":{\"monitors_db\":[null,null],\"subs_db\":[null,null]}}"),
            std::string::npos);
  ASSERT_EQ(kept_from_text(text), k);

  const auto with = [&](std::string_view from, std::string_view to) {
    auto t = text;
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return t.replace(at, from.size(), to);
  };
  struct Case {
    std::string text;
    std::optional<std::string> error;  // none: read
  };
  const std::vector<Case> cases = {
      {with("\"when_unix_s\":42,", ""), "missing field `when_unix_s`"},
      {with("\"when_unix_s\":42,", "\"when_unix_s\":42,\"when_unix_s\":43,"), "duplicate field `when_unix_s`"},
      {with("\"t0\":4800", "\"t0\":4800,\"t0\":1"), "duplicate field `t0`"},
      {with("\"when_unix_s\":42,", "\"when_unix_s\":-1,"), "invalid value: integer `-1`, expected u64"},
      {with("\"when_unix_s\":42,", "\"when_unix_s\":\"42\","), "invalid type: string \"42\", expected u64"},
      {with("[null,null]}}", "[null]}}"), "invalid length 1, expected an array of length 2"},
      {with("\"devices\":[\"out\",\"in\"]", "\"devices\":[\"out\"]"), "invalid length 1, expected a tuple of size 2"},
      {text + " x", std::nullopt},  // the reader's own text
      // Unknown keys are skipped; the optional ones read as none.
      {with("\"targets\":", "\"plus\":[1,{}],\"targets\":"), {}},
      {with(",\"lowpass_hz\":null,\"sub_offset_db\":null,\"offsets\":{\"monitors_db\":[null,null],"
            "\"subs_db\":[null,null]}",
            ""),
       {}},
      {with(",\"adopted\":{\"segment\":3,\"routing\":1,\"rate\":48000,\"t0\":4800}", ""), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = kept_from_text(c.text);
    if (c.text.ends_with(" x")) {
      EXPECT_FALSE(read);
    } else if (c.error) {
      ASSERT_FALSE(read);
      EXPECT_EQ(read.error(), *c.error);
    } else {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(read->targets, k.targets);
    }
  }

  // A time the clock cannot hold refuses the folder instead of stopping the loader.
  const TempFolder data;
  write_file(data / "k" / "mesure.json", with("\"when_unix_s\":42", "\"when_unix_s\":18446744073709551615"));
  EXPECT_FALSE(load(data / "k"));
}

// Rates, lengths and durations beyond anything this program records are refused when read, before
// the re-analysis would divide by a zero rate or ask for terabytes.
TEST(Kept, ARecordThisProgramCannotHaveWrittenIsRefused) {
  Kept k;
  k.targets.push_back(measure_test::on(Side::Right));
  k.measured.push_back(KeptRecord{0, {"out", "in"}, kept_test::program(), {}, KeptIr{3, 1, 16000, 1600}});
  auto& take = k.measured.front().take;
  take.in_rate = take.out_rate = kept_test::RATE;
  take.starts = {0, 8000};
  ASSERT_TRUE(kept_from_text(*to_text(k)));

  const auto sweep = [](KeptRecord& r) -> measure::signals::SweepSpec& {
    for (auto& s : r.program.segments) {
      if (s.signal.is(measure::program::Signal::Kind::Sweep)) return s.signal.spec;
    }
    throw std::logic_error("no sweep");
  };
  using Change = std::function<void(KeptRecord&)>;
  const std::vector<std::pair<std::string, Change>> cases = {
      {"input rate 0", [](KeptRecord& r) { r.take.in_rate = 0; }},
      {"output rate 0", [](KeptRecord& r) { r.take.out_rate = 0; }},
      {"program rate 0", [](KeptRecord& r) { r.program.rate = 0; }},
      {"rate of 4 GHz", [](KeptRecord& r) { r.take.in_rate = 4'000'000'000u; }},
      {"adopted rate 0", [](KeptRecord& r) { r.adopted->rate = 0; }},
      {"adopted time zero a day in", [](KeptRecord& r) { r.adopted->t0 = 16000ull * 86400; }},
      {"sweep of 1e7 s", [&](KeptRecord& r) { sweep(r).seconds = 1e7; }},
      {"sweep of 0 s", [&](KeptRecord& r) { sweep(r).seconds = 0; }},
      {"sweep from 0 Hz", [&](KeptRecord& r) { sweep(r).f1 = 0; }},
      {"segment of a day", [](KeptRecord& r) { r.program.segments.back().len = 16000ull * 86400; }},
      {"segment of 2^64 - 1", [](KeptRecord& r) { r.program.segments.back().len = ~0ull; }},
      {"take of an hour",
       [](KeptRecord& r) {
         for (int i = 0; i < 70; ++i) r.program.segments.push_back({measure::program::Signal::silence(), 1, 16000 * 60});
       }},
      {"start a day in", [](KeptRecord& r) { r.take.starts.back() = 16000ull * 86400; }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    auto bad = k;
    change(bad.measured.front());
    const auto read = kept_from_text(*to_text(bad));
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().starts_with("invalid value: ")) << read.error();
  }
}

TEST(Kept, TheAcceptanceFile) {
  const TempFolder data;
  const auto at = [](std::uint64_t s) { return TimePoint(std::chrono::seconds(s)); };
  const std::vector<std::pair<std::string, std::optional<TimePoint>>> cases = {
      {"1781000000", at(1781000000)}, {"  42 \n", at(42)}, {"+42", at(42)},  {"-5", std::nullopt},
      {"", std::nullopt},             {"12a", std::nullopt}, {"123456789012345678901", std::nullopt},
      {"++4", std::nullopt},          {"99999999999999999999", std::nullopt}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    write_file(data / "eq-acceptee.txt", text);
    EXPECT_EQ(accepted(data.path()), expected);
  }
  ASSERT_TRUE(write_accepted(data.path(), at(77)));
  EXPECT_EQ(test_support::read_file(data / "eq-acceptee.txt"), "77");
  ASSERT_TRUE(write_accepted(data.path(), TimePoint(std::chrono::seconds(-3))));
  EXPECT_EQ(test_support::read_file(data / "eq-acceptee.txt"), "0");
  ASSERT_TRUE(write_accepted(data.path(), std::nullopt));
  EXPECT_FALSE(fs::exists(data / "eq-acceptee.txt"));
  EXPECT_TRUE(write_accepted(data.path(), std::nullopt));  // already gone
  EXPECT_FALSE(write_accepted(data / "absent", at(1)));    // the folder is not made
}

Loaded take(base::Receiver<Loaded> receiver) {
  auto got = receiver.recv_for(std::chrono::seconds(30));
  EXPECT_TRUE(std::holds_alternative<Loaded>(got));
  return std::holds_alternative<Loaded>(got) ? std::move(std::get<Loaded>(got)) : Loaded{};
}

TEST(KeptStore, SavesLoadsAndAcceptanceStayInOrder) {
  const TempFolder data;
  const std::string key = "systeme-0123456789ab";
  EXPECT_EQ(dir(data.path(), key, true), data / "mesures" / key / "finale");
  EXPECT_EQ(dir(data.path(), "", false), std::nullopt);
  EXPECT_EQ(dir(std::nullopt, key, false), std::nullopt);
  {
    Store store(data.path());
    // An empty key keeps and reads nothing.
    store.save_in_background(results_of({{Side::Left, "A"}}, 1), "", false);
    const auto nothing = take(store.load_in_background(""));
    EXPECT_FALSE(nothing.raw || nothing.final || nothing.accepted);

    // Two saves then an acceptance, asked at once: the later snapshot wins and the acceptance
    // written after it is not swept away by it.
    store.save_in_background(results_of({{Side::Left, "A"}}, 1), key, false);
    store.save_in_background(results_of({{Side::Left, "A"}}, 2), key, false);
    store.keep_accepted(key, TimePoint(std::chrono::seconds(1000)));
    store.save_in_background(results_of({{Side::Right, "B"}}, 1), key, true);
    const auto loaded = take(store.load_in_background(key));
    EXPECT_EQ(count_of(loaded.raw), 2u);
    EXPECT_EQ(count_of(loaded.final), 1u);
    EXPECT_EQ(loaded.accepted, TimePoint(std::chrono::seconds(1000)));

    store.forget_final(key);
    store.forget_raw(key);
    const auto gone = take(store.load_in_background(key));
    EXPECT_FALSE(gone.raw || gone.final || gone.accepted);

    // The acceptance is read only with raw results.
    fs::create_directories(data / "mesures" / key / "brute");
    write_file(data / "mesures" / key / "brute" / "eq-acceptee.txt", "5");
    EXPECT_FALSE(take(store.load_in_background(key)).accepted);

    // A save asked just before the end is still written.
    store.save_in_background(results_of({{Side::Left, "A"}}, 1), key, true);
  }
  EXPECT_EQ(count_of(*load(data / "mesures" / key / "finale")), 1u);
  // Without a data folder nothing is kept.
  Store nowhere(std::nullopt);
  EXPECT_FALSE(take(nowhere.load_in_background(key)).raw);
}

// An acceptance whose write failed is not lost: the system's next save (a final run's) writes it,
// and a later acceptance or a removal replaces what was due. A save of raw results (a new run, a
// deleted position) ends the acceptance it was due for: neither it nor a later save writes that
// time over measurements that were never accepted.
TEST(KeptStore, AnAcceptanceThatCouldNotBeWrittenIsWrittenLaterOnlyWhileItHolds) {
  const TempFolder data;
  const std::string key = "systeme-0123456789ab";
  const auto raw = data / "mesures" / key / "brute";
  const auto at = [](std::int64_t s) { return TimePoint(std::chrono::seconds(s)); };
  Store store(data.path());
  const auto accept_on_a_full_disk = [&](TimePoint when) {
    // A folder in the file's place makes its write fail, as a full disk does.
    fs::create_directories(raw / "eq-acceptee.txt" / "x");
    store.keep_accepted(key, when);
    store.wait();
    ASSERT_TRUE(fs::is_directory(raw / "eq-acceptee.txt"));
    fs::remove_all(raw / "eq-acceptee.txt");
  };
  store.save_in_background(results_of({{Side::Left, "A"}}, 2), key, false);
  store.wait();

  accept_on_a_full_disk(at(1000));
  store.save_in_background(results_of({{Side::Right, "B"}}, 1), key, true);
  EXPECT_EQ(take(store.load_in_background(key)).accepted, at(1000));

  // Written once: a later save does not bring back a time the user has since withdrawn.
  store.keep_accepted(key, std::nullopt);
  store.save_in_background(results_of({{Side::Right, "B"}}, 1), key, true);
  EXPECT_FALSE(take(store.load_in_background(key)).accepted);

  for (const std::size_t positions : {1u, 3u}) {
    SCOPED_TRACE(positions == 1 ? "a position deleted" : "a new run");
    accept_on_a_full_disk(at(2000));
    store.save_in_background(results_of({{Side::Left, "A"}}, positions), key, false);
    store.save_in_background(results_of({{Side::Right, "B"}}, 1), key, true);
    const auto loaded = take(store.load_in_background(key));
    EXPECT_EQ(count_of(loaded.raw), positions);
    EXPECT_FALSE(loaded.accepted);
    EXPECT_FALSE(fs::exists(raw / "eq-acceptee.txt"));
  }
}

// While the raw folder's last save has failed, it holds the measurements from before, not those
// a proposal was just computed from: an acceptance then writes no time there and removes the mark
// of the earlier acceptance, and no later save brings one back. Once raw results are saved again,
// an acceptance is marked as usual.
TEST(KeptStore, AnAcceptanceIsNeverMarkedBesideMeasurementsWhoseSaveFailed) {
  const TempFolder data;
  const std::string key = "systeme-0123456789ab";
  const auto raw = data / "mesures" / key / "brute";
  const auto at = [](std::int64_t s) { return TimePoint(std::chrono::seconds(s)); };
  Store store(data.path());
  store.save_in_background(results_of({{Side::Left, "A"}}, 2), key, false);
  store.keep_accepted(key, at(1000));
  store.wait();
  ASSERT_EQ(accepted(raw), at(1000));

  StoreRig{store}.probe_saves([](SaveStep step) -> std::expected<void, std::string> {
    if (step == SaveStep::WriteRecording) return std::unexpected("No space left on device");
    return {};
  });
  store.save_in_background(results_of({{Side::Left, "A"}}, 1), key, false);
  StoreRig{store}.probe_saves({});
  store.keep_accepted(key, at(2000));
  store.save_in_background(results_of({{Side::Right, "B"}}, 1), key, true);
  auto loaded = take(store.load_in_background(key));
  EXPECT_EQ(count_of(loaded.raw), 2u);
  EXPECT_FALSE(loaded.accepted);
  EXPECT_FALSE(fs::exists(raw / "eq-acceptee.txt"));

  store.save_in_background(results_of({{Side::Left, "A"}}, 1), key, false);
  store.keep_accepted(key, at(3000));
  loaded = take(store.load_in_background(key));
  EXPECT_EQ(count_of(loaded.raw), 1u);
  EXPECT_EQ(loaded.accepted, at(3000));
}

// A kill at the rename of the acceptance's temporary file: the start puts a whole time in its
// place (the system's record, written before it, already holds that acceptance) and removes
// anything else, which leaves the mark as it was.
TEST(Kept, AStartSettlesAnAcceptanceAKillCutShortAtItsRename) {
  struct Case {
    const char* what;
    std::optional<std::string> mark;  // "eq-acceptee.txt" before
    std::string temp;                 // "eq-acceptee.tmp"
    std::optional<std::string> after;
  };
  const std::vector<Case> cases = {
      {"a whole time, no mark yet", std::nullopt, "1781000000", "1781000000"},
      {"a whole time over an earlier mark", "1700000000", "1781000000", "1781000000"},
      {"an empty file, the write cut short", "1700000000", "", "1700000000"},
      {"bytes that are no time", std::nullopt, std::string("\0\0\0", 3), std::nullopt},
  };
  const std::string key = "systeme-0123456789ab";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const auto raw = data / "mesures" / key / "brute";
    ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 1), raw));
    if (c.mark) write_file(raw / "eq-acceptee.txt", *c.mark);
    write_file(raw / "eq-acceptee.tmp", c.temp);

    settle_all(data.path());
    EXPECT_FALSE(fs::exists(raw / "eq-acceptee.tmp"));
    if (c.after) {
      EXPECT_EQ(test_support::read_file(raw / "eq-acceptee.txt"), *c.after);
    } else {
      EXPECT_FALSE(fs::exists(raw / "eq-acceptee.txt"));
    }
    Store store(data.path());
    const auto loaded = take(store.load_in_background(key));
    EXPECT_EQ(count_of(loaded.raw), 1u);
    EXPECT_EQ(loaded.accepted.has_value(), c.after.has_value());
  }
}

TEST(KeptStore, SettingMeasurementsAsideWaitsForTheSavesAskedBeforeAndPrecedesThoseAfter) {
  const TempFolder data;
  const std::string key = "systeme-0123456789ab";
  const auto from = data / "mesures" / key;
  const auto to = data / "systemes" / "0123456789ab" / "historique" / "2024-01-01_00-00-00";
  Store store(data.path());
  // Nothing kept yet: nothing to move, and no error.
  ASSERT_TRUE(store.set_aside(from, to));
  EXPECT_FALSE(fs::exists(to));

  // A save still queued lands in the folder before it moves; one asked after starts afresh.
  store.save_in_background(results_of({{Side::Left, "A"}}, 2), key, false);
  store.save_in_background(results_of({{Side::Right, "B"}}, 1), key, true);
  ASSERT_TRUE(store.set_aside(from, to));
  store.save_in_background(results_of({{Side::Left, "A"}}, 1), key, false);
  store.wait();
  EXPECT_EQ(count_of(*load(to / "brute")), 2u);
  EXPECT_EQ(count_of(*load(to / "finale")), 1u);
  EXPECT_EQ(count_of(*load(from / "brute")), 1u);
  EXPECT_FALSE(fs::exists(from / "finale"));

  // A place that cannot be made is refused with the system's text, the measurements staying.
  write_file(data / "systemes" / "bloque", "a file where the folder should be");
  const auto refused = store.set_aside(from, data / "systemes" / "bloque" / "historique" / "x");
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().empty());
  EXPECT_TRUE(fs::exists(from / "brute" / "mesure.json"));
}

// Kept files planted by someone else: a pipe would stall the thread "kept" for good, a link to an
// endless device would fill the memory.
TEST(Kept, AKeptFileThatIsNotARegularFileRefusesTheFolderWithoutWaiting) {
  const TempFolder data;
  ASSERT_TRUE(save(sample(), data / "k"));
  fs::remove(data / "k" / "enregistrement-0.wav");
  ASSERT_EQ(::mkfifo((data / "k" / "enregistrement-0.wav").c_str(), 0600), 0);
  auto fifo = load(data / "k");
  ASSERT_FALSE(fifo);
  EXPECT_NE(fifo.error().en.find("not a regular file"), std::string::npos) << fifo.error().en;

  fs::remove(data / "k" / "enregistrement-0.wav");
  fs::create_symlink("/dev/zero", data / "k" / "enregistrement-0.wav");
  EXPECT_FALSE(load(data / "k"));

  fs::remove(data / "k" / "mesure.json");
  ASSERT_EQ(::mkfifo((data / "k" / "mesure.json").c_str(), 0600), 0);
  EXPECT_FALSE(load(data / "k"));
  EXPECT_EQ(accepted(data / "k"), std::nullopt);
  ASSERT_EQ(::mkfifo((data / "k" / "eq-acceptee.txt").c_str(), 0600), 0);
  EXPECT_EQ(accepted(data / "k"), std::nullopt);
}

// A refused folder answers none and the thread goes on with the next job: a record with a zero
// input rate once ended it, and every later save and load of the run was silently dropped.
TEST(KeptStore, ARefusedFolderLeavesTheThreadWorking) {
  const TempFolder data;
  const std::string bad = "systeme-00000000000b", good = "systeme-00000000000a";
  ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 1), data / "mesures" / bad / "brute"));
  const auto record = data / "mesures" / bad / "brute" / "mesure.json";
  auto text = test_support::read_file(record);
  const auto at = text.find("\"in_rate\":");
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find(',', at) - at, "\"in_rate\":0");
  write_file(record, text);
  const auto refused = load(data / "mesures" / bad / "brute");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().en.find("integer `0`, expected a sample rate"), std::string::npos) << refused.error().en;

  Store store(data.path());
  store.save_in_background(results_of({{Side::Left, "A"}}, 1), good, true);
  EXPECT_FALSE(take(store.load_in_background(bad)).raw);
  EXPECT_EQ(count_of(take(store.load_in_background(good)).final), 1u);
}

// A close waits for what is being written, never for a load, which only this run would use; at
// the exit the loads not begun are given up, and the writes asked are still done.
TEST(KeptStore, OnlyWritesHoldAClose) {
  const TempFolder data;
  const std::string key = "systeme-00000000000a";
  std::promise<void> go;
  Store store(data.path());
  StoreRig{store}.hold(go.get_future().share());
  auto loaded = store.load_in_background(key);
  EXPECT_FALSE(store.writing());
  store.save_in_background(results_of({{Side::Left, "A"}}, 1), key, false);
  EXPECT_TRUE(store.writing());
  store.end_by(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  go.set_value();
  store.wait();
  EXPECT_FALSE(store.writing());
  const auto answer = loaded.try_recv();
  ASSERT_TRUE(std::holds_alternative<base::RecvError>(answer));
  EXPECT_EQ(std::get<base::RecvError>(answer), base::RecvError::Closed);
  EXPECT_TRUE(load(data / "mesures" / key / "brute").value());
}

// Files no save of ours writes, made to overflow the stack of a walk of the tree or to stall the
// reader: each is refused with its reason, and the keeper's thread goes on.
TEST(KeptStore, HostileRecordsAreRefusedWithTheirReason) {
  const TempFolder data;
  const std::string good = "systeme-00000000000a";
  ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 1), data / "mesures" / good / "brute"));
  const auto text = test_support::read_file(data / "mesures" / good / "brute" / "mesure.json");
  std::string many;
  for (int i = 0; i < 1025; ++i) many += fmt::format("\"x{}\":0,", i);
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  struct Case {
    std::string key;
    std::string text;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"systeme-00000000000b", deep, "nested deeper than 128 levels"},
      {"systeme-00000000000c", "{\"plus\":" + deep + "," + text.substr(1), "nested deeper than 128 levels"},
      {"systeme-00000000000d", "{" + many + text.substr(1), "more than 1024 keys in one object"},
  };
  Store store(data.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto folder = data / "mesures" / c.key / "brute";
    fs::create_directories(folder);
    write_file(folder / "mesure.json", c.text);
    const auto refused = load(folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), i18n::Message::same(c.reason));
    EXPECT_FALSE(take(store.load_in_background(c.key)).raw);
  }
  EXPECT_EQ(count_of(take(store.load_in_background(good)).raw), 1u);
}

// A recording a save of ours cannot have written refuses the folder with its reason, and the
// keeper gives that reason with the step, so that the window can say it: samples that are not
// numbers (which the analysis would drop without a word), another rate than the record's, bytes
// that are no recording, and a file larger than any take (refused before it is read).
TEST(KeptStore, ARecordingThisProgramCannotHaveWrittenIsRefusedAndSaid) {
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> with_nan{0.1f, nan, 0.2f};
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"not a number",
       [&](const fs::path& f) { ASSERT_TRUE(measure::exports::write_wav(f, with_nan, kept_test::RATE)); },
       "enregistrement-0.wav: sample 1 is not a number"},
      {"another rate",
       [](const fs::path& f) { ASSERT_TRUE(measure::exports::write_wav(f, std::vector<float>(64, 0.0f), 1234)); },
       fmt::format("enregistrement-0.wav: recorded at 1234 Hz, expected {} Hz", kept_test::RATE)},
      {"random bytes", [](const fs::path& f) { write_file(f, std::string(5000, '\x5a')); }, "enregistrement-0.wav"},
      {"larger than its program can have made",
       [](const fs::path& f) { fs::resize_file(f, 100'000'000); },
       "enregistrement-0.wav: 100000000 bytes, more than "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const std::string key = "systeme-00000000000a";
    const auto folder = data / "mesures" / key / "brute";
    ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 1), folder));
    ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 1), data / "mesures" / key / "finale"));
    c.spoil(folder / "enregistrement-0.wav");
    const auto refused = load(folder);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().en.find(c.reason), std::string::npos) << refused.error().en;
    Store store(data.path());
    const auto loaded = take(store.load_in_background(key));
    EXPECT_FALSE(loaded.raw);
    ASSERT_TRUE(loaded.not_read[0]);
    EXPECT_NE(loaded.not_read[0]->en.find(c.reason), std::string::npos) << loaded.not_read[0]->en;
    EXPECT_EQ(count_of(loaded.final), 1u);
    EXPECT_FALSE(loaded.not_read[1]);
  }
}

// A kill at each rename of a save, then a start: the complete new contents or else the old take
// the kept folder's place, and nothing is left beside it.
TEST(Kept, AStartSettlesEverySaveAKillCutShort) {
  const auto at_time = [](std::int64_t s) {
    auto r = results_of({{Side::Left, "A"}}, 1);
    r.when = TimePoint(std::chrono::seconds(s));
    return r;
  };
  enum class Old { Kept, Aside, None };
  struct Case {
    const char* what;
    Old old;
    bool work;           // a work folder beside it
    bool work_complete;  // holding its record
    std::optional<std::int64_t> loads;
  };
  const std::vector<Case> cases = {
      {"killed while writing the new contents", Old::Kept, true, false, 100},
      {"killed before setting the old aside", Old::Kept, true, true, 100},
      {"killed before moving the new in", Old::Aside, true, true, 200},
      {"killed before removing the old", Old::Aside, false, false, 200},
      {"killed in a first save before moving it in", Old::None, true, true, 200},
      {"killed in a first save while writing", Old::None, true, false, std::nullopt},
      {"killed with the old aside and the new incomplete", Old::Aside, true, false, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const auto key = data / "mesures" / "systeme-00000000000a";
    const auto folder = key / "brute";
    const TempFolder scratch;
    if (c.old != Old::None) {
      ASSERT_TRUE(save(at_time(100), scratch / "old" / "brute"));
      fs::create_directories(key);
      fs::rename(scratch / "old" / "brute", c.old == Old::Kept ? folder : key / "brute.ancienne");
    }
    if (c.work) {
      ASSERT_TRUE(save(at_time(200), scratch / "new" / "brute"));
      if (!c.work_complete) fs::remove(scratch / "new" / "brute" / "mesure.json");
      fs::create_directories(key);
      fs::rename(scratch / "new" / "brute", key / "brute.nouvelle");
    }
    // "Killed before removing the old": the new one is in and the old one still aside.
    if (c.old == Old::Aside && !c.work) {
      ASSERT_TRUE(save(at_time(200), scratch / "in" / "brute"));
      fs::rename(scratch / "in" / "brute", folder);
    }

    settle_all(data.path());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(key)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, c.loads ? std::vector<std::string>{"brute"} : std::vector<std::string>{});
    const auto loaded = load(folder);
    ASSERT_TRUE(loaded) << loaded.error().en;
    ASSERT_EQ(loaded->has_value(), c.loads.has_value());
    if (c.loads) {
      EXPECT_EQ((*loaded)->when, TimePoint(std::chrono::seconds(*c.loads)));
    }
  }
}

// The bytes of a recording file as a save of ours writes them.
std::string wav_bytes(const std::vector<float>& samples, std::uint32_t rate) {
  const TempFolder scratch;
  EXPECT_TRUE(measure::exports::write_wav(scratch / "x.wav", samples, rate));
  return test_support::read_file(scratch / "x.wav");
}

// What another program may do to a kept recording's file once a start has read it, in place (the
// same file, as `cat other > file` does) or around it.
struct Spoiling {
  const char* what;
  std::function<void(const fs::path& folder, const fs::path& file)> spoil;
  // The reason a save refuses with; none when the samples read are still the file's and the save
  // writes them.
  std::optional<std::string> refused;
};

std::vector<Spoiling> spoilings() {
  return {
      {"rewritten in place with other valid samples",
       [](const fs::path&, const fs::path& file) {
         auto wav = measure::exports::read_wav(file);
         ASSERT_TRUE(wav);
         for (auto& v : wav->samples) v *= 0.5f;
         write_file(file, wav_bytes(wav->samples, wav->rate));
       },
       "enregistrement-1.wav: changed on disk since it was read"},
      {"a sample made not a number in place",
       [](const fs::path&, const fs::path& file) {
         auto bytes = test_support::read_file(file);
         const float nan = std::numeric_limits<float>::quiet_NaN();
         std::memcpy(bytes.data() + 68 + 4 * 100, &nan, 4);
         write_file(file, bytes);
       },
       "enregistrement-1.wav: changed on disk since it was read"},
      {"truncated in place",
       [](const fs::path&, const fs::path& file) { fs::resize_file(file, fs::file_size(file) / 2); },
       "enregistrement-1.wav: changed on disk since it was read"},
      {"cut before its data in place",
       [](const fs::path&, const fs::path& file) { fs::resize_file(file, 12); },
       "enregistrement-1.wav: changed on disk since it was read"},
      {"grown in place past its data",
       [](const fs::path&, const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << "tail"; },
       std::nullopt},
      {"its folder replaced by another",
       [](const fs::path& folder, const fs::path&) {
         fs::rename(folder, folder.parent_path() / "ailleurs");
         ASSERT_TRUE(save(kept_test::results_of({{Side::Left, "Z"}}, 1), folder));
       },
       std::nullopt},
  };
}

// A recording read back is written again only from what was read: a file changed since refuses the
// save with its reason, in each language, and leaves the kept folder as it was; a file whose samples
// are still those read (or whose name now holds another) gives the samples read. Never the changed
// bytes in silence.
TEST(Kept, ASaveWritesARecordingReadBackOnlyAsItWasRead) {
  for (const auto& c : spoilings()) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const auto folder = data / "brute";
    const auto saved = results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 2);
    ASSERT_TRUE(save(saved, folder));
    auto back = std::move(**load(folder));
    c.spoil(folder, folder / "enregistrement-1.wav");
    const auto kept_before = test_support::read_file(folder / "mesure.json");

    // Deleting the first position saves the three others.
    back.recordings.erase(back.recordings.begin());
    const auto again = save(back, folder);
    if (c.refused) {
      ASSERT_FALSE(again);
      EXPECT_NE(again.error().en.find(*c.refused), std::string::npos) << again.error().en;
      EXPECT_TRUE(again.error().fr.starts_with("Enregistrement non écrit\u00a0: ")) << again.error().fr;
      for (const auto* text : {&again.error().fr, &again.error().de, &again.error().nb}) {
        EXPECT_EQ(text->find(*c.refused), std::string::npos) << *text;  // said in that language
      }
      EXPECT_EQ(test_support::read_file(folder / "mesure.json"), kept_before);
      EXPECT_FALSE(fs::exists(data / "brute.nouvelle"));
      continue;
    }
    ASSERT_TRUE(again) << again.error().en;
    const auto read = load(folder);
    ASSERT_TRUE(read && *read) << (read ? "" : read.error().en);
    ASSERT_EQ((*read)->recordings.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(samples_of(*(*read)->recordings[i]), saved.recordings[i + 1]->take);
  }
}

// A save hands the recordings it wrote their new files, so that the old ones, which the save
// replaced, are let go of (their room is freed) and the recordings still read the same samples.
TEST(Kept, ASavedRecordingLetsGoOfTheFileItWasReadFrom) {
  const TempFolder data;
  const auto folder = data / "brute";
  ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 3), folder));
  auto back = std::move(**load(folder));
  const auto first = samples_of(*back.recordings[1]);
  back.recordings.erase(back.recordings.begin());
  ASSERT_TRUE(save(back, folder));
  hold_saved(back, folder);
  for (std::size_t n = 0; n < back.recordings.size(); ++n) {
    EXPECT_EQ(back.recordings[n]->sample_files->mic.path(), folder / fmt::format("enregistrement-{}.wav", n));
  }
  EXPECT_EQ(samples_of(*back.recordings[0]), first);
  // No file of this process is one that was removed.
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const auto target = fs::read_symlink(fd.path(), ec).string();
    EXPECT_FALSE(target.starts_with(data.path().string()) && target.ends_with(" (deleted)")) << target;
  }
}

// A recording longer than its program can have made is refused before it is analysed, and
// refuses its step with the reason, as a damaged one does.
TEST(KeptStore, ARecordingThatOutlastsItsProgramRefusesTheStep) {
  const std::string key = "systeme-00000000000a";
  struct Case {
    const char* what;
    std::function<std::string(const KeptRecord&)> bytes;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"one sample longer than its program",
       [](const KeptRecord& r) { return wav_bytes(std::vector<float>(take_samples(r) + 1, 0.0f), kept_test::RATE); },
       "samples, expected at most "},
      {"a file larger than its program", [](const KeptRecord& r) { return std::string(recording_limit(r) + 1, '\0'); },
       "bytes, more than "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const auto folder = data / "mesures" / key / "brute";
    ASSERT_TRUE(save(results_of({{Side::Left, "A"}}, 2), folder));
    const auto kept = kept_from_text(test_support::read_file(folder / "mesure.json"));
    ASSERT_TRUE(kept);
    write_file(folder / "enregistrement-0.wav", c.bytes(kept->measured[0]));
    Store store(data.path());
    const auto loaded = take(store.load_in_background(key));
    EXPECT_FALSE(loaded.raw);
    ASSERT_TRUE(loaded.not_read[0]);
    EXPECT_NE(loaded.not_read[0]->en.find(c.reason), std::string::npos) << loaded.not_read[0]->en;
    EXPECT_EQ(loaded.not_read[0]->fr.find(c.reason), std::string::npos) << loaded.not_read[0]->fr;
  }
}

// A recording that decodes but no longer analyses is left out of its step and said by its
// position, the step keeping its other positions: refusing the whole step would have the next
// run save over them all. With none left, the step has nothing, and still says why.
TEST(KeptStore, ARecordingThatNoLongerAnalysesIsLeftOutAndSaidTheOthersKept) {
  const std::string key = "systeme-00000000000a";
  struct Case {
    const char* what;
    std::vector<std::size_t> spoilt;  // recordings made too short to analyse
    std::size_t left;
    std::vector<std::string> said;
  };
  // Recordings in order: left 1, right 1, left 2, right 2.
  const std::vector<Case> cases = {
      {"the second left position", {2}, 3, {"Left speaker, position 2 (enregistrement-2.wav: "}},
      {"both right positions",
       {1, 3},
       2,
       {"Right speaker, position 1 (enregistrement-1.wav: ", "Right speaker, position 2 (enregistrement-3.wav: "}},
      {"all of them", {0, 1, 2, 3}, 0, {"Left speaker, position 1 (", "Right speaker, position 1 (",
                                        "Left speaker, position 2 (", "Right speaker, position 2 ("}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const auto folder = data / "mesures" / key / "brute";
    const auto saved = results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 2);
    ASSERT_TRUE(save(saved, folder));
    for (const auto n : c.spoilt) {
      write_file(folder / fmt::format("enregistrement-{}.wav", n), wav_bytes(std::vector<float>(16, 0.0f), kept_test::RATE));
      fs::remove(folder / fmt::format("boucle-{}.wav", n));
    }
    Store store(data.path());
    const auto loaded = take(store.load_in_background(key));
    EXPECT_FALSE(loaded.not_read[0]);
    ASSERT_EQ(loaded.left_out[0].size(), c.said.size());
    for (std::size_t i = 0; i < c.said.size(); ++i) {
      EXPECT_TRUE(loaded.left_out[0][i].en.starts_with(c.said[i])) << loaded.left_out[0][i].en;
    }
    EXPECT_TRUE(loaded.left_out[0][0].fr.starts_with("Enceinte ")) << loaded.left_out[0][0].fr;
    EXPECT_TRUE(loaded.left_out[1].empty());
    if (c.left == 0) {
      EXPECT_FALSE(loaded.raw);
      continue;
    }
    ASSERT_TRUE(loaded.raw);
    ASSERT_EQ(loaded.raw->recordings.size(), c.left);
    // The others are those saved, with their targets.
    std::size_t k = 0;
    for (std::size_t n = 0; n < saved.recordings.size(); ++n) {
      if (std::ranges::find(c.spoilt, n) != c.spoilt.end()) continue;
      EXPECT_EQ(loaded.raw->recordings[k]->target, saved.recordings[n]->target);
      EXPECT_EQ(samples_of(*loaded.raw->recordings[k]), saved.recordings[n]->take);
      ++k;
    }
  }
}

// Equalisers the units held that no amplifier takes, written into "mesure.json" by hand, are
// ignored as a system's record ignores its own (unknown from then on, so that nothing is computed
// from them), and said in the log and on the step's card; the rest of the step is kept.
TEST(KeptStore, HeldEqualisersBeyondAnyAmplifiersRangeAreIgnoredAndSaid) {
  const std::string key = "systeme-00000000000b";
  const auto eq = [](double gain_db, double q) {
    auto model = eqmodel::EqModel::hfd_default();
    model.bands[3].gain_db = gain_db;
    model.bands[3].q = q;
    return model;
  };
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> edits;
    std::string said;  // empty: nothing
  };
  const std::vector<Case> cases = {
      {"as saved", {}, ""},
      {"by hand",
       {{"12.125", "1.8e308"}, {"0.4375", "-9.2e18"}},
       "Kept measurements of this step: values out of range ignored (held equaliser 1 of the left speaker `A`: EQ "
       "gain (dB) out of range: 1.79769e+308; held equaliser of the right speaker `B`: EQ Q out of range: "
       "-9.2e+18)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder data;
    const auto folder = data / "mesures" / key / "brute";
    auto saved = results_of({{Side::Left, "A"}, {Side::Right, "B"}}, 1);
    saved.targets[0].held_eqs = {eq(12.125, 0.7), eq(-3.0, 0.7)};
    saved.targets[1].held_eq = eq(2.0, 0.4375);
    saved.targets[1].held_eqs = {eq(1.0, 0.7)};
    ASSERT_TRUE(save(saved, folder));
    auto text = test_support::read_file(folder / "mesure.json");
    for (const auto& [from, to] : c.edits) {
      const auto at = text.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from;
      text.replace(at, from.size(), to);
    }
    write_file(folder / "mesure.json", text);

    const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    const auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("kept", sink);
    logger->set_pattern("%l %v");
    spdlog::set_default_logger(std::move(logger));
    Loaded loaded;
    {
      Store store(data.path());
      loaded = take(store.load_in_background(key));
    }
    spdlog::set_default_logger(previous);
    const auto lines = sink->last_formatted();
    const auto said = std::ranges::find_if(lines, [](const std::string& l) {
      return l.find("values out of range ignored") != std::string::npos;
    });

    EXPECT_FALSE(loaded.not_read[0]) << (loaded.not_read[0] ? loaded.not_read[0]->en : "");
    ASSERT_TRUE(loaded.raw);
    ASSERT_EQ(loaded.raw->recordings.size(), 2u) << "every position stays";
    const auto& targets = loaded.raw->targets;
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].held_eqs[1], eq(-3.0, 0.7));
    EXPECT_EQ(targets[1].held_eqs[0], eq(1.0, 0.7));
    EXPECT_FALSE(loaded.ignored[1]);
    if (c.said.empty()) {
      EXPECT_FALSE(loaded.ignored[0]);
      EXPECT_EQ(said, lines.end());
      EXPECT_EQ(targets[0].held_eqs[0], eq(12.125, 0.7));
      EXPECT_EQ(targets[1].held_eq, eq(2.0, 0.4375));
      continue;
    }
    ASSERT_TRUE(loaded.ignored[0]);
    EXPECT_EQ(loaded.ignored[0]->en, c.said);
    EXPECT_TRUE(loaded.ignored[0]->fr.starts_with("Mesures gardées de cette étape\u00a0: valeurs hors limites "
                                                  "ignorées (held equaliser 1"))
        << loaded.ignored[0]->fr;
    ASSERT_NE(said, lines.end()) << testing::PrintToString(lines);
    EXPECT_TRUE(said->starts_with("warning kept measurements ")) << *said;
    EXPECT_NE(said->find(": values out of range ignored: held equaliser 1 of the left speaker `A`: EQ gain (dB) out "
                         "of range: 1.79769e+308; held equaliser of the right speaker `B`"),
              std::string::npos)
        << *said;
    EXPECT_FALSE(targets[0].held_eqs[0]) << "unknown, not believed";
    EXPECT_FALSE(targets[1].held_eq);

    // Saved again, the step holds none of them, and the next load has nothing to say.
    ASSERT_TRUE(save(*loaded.raw, folder));
    Store store(data.path());
    const auto again = take(store.load_in_background(key));
    ASSERT_TRUE(again.raw);
    EXPECT_FALSE(again.ignored[0]);
    EXPECT_FALSE(again.raw->targets[0].held_eqs[0]);
  }
}

// Outside text reaches the log escaped: a kept record holding a line feed and an escape sequence,
// which the reader's refusal quotes, forges no line and drives no terminal.
TEST(KeptStore, AKeptRecordHoldingALineFeedOrAnEscapeStaysOneLineInTheLog) {
  const std::string key = "systeme-00000000000a";
  const std::string forged = "[2026-01-01 00:00:00.000] [velamo] [info] forged";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"a key given twice, escaped in the JSON",
       R"({"x\n)" + forged + R"(\u001b[2J": 1, "x\n)" + forged + R"(\u001b[2J": 2})"},
      {"bare in a string", "{\"targets\": [], \"when_unix_s\": \"x\n" + forged + "\x1b[2J\"}"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    const TempFolder data;
    write_file(data / "mesures" / key / "brute" / "mesure.json", text);
    const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    const auto previous = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("kept", sink);
    logger->set_pattern("%l %v");
    spdlog::set_default_logger(std::move(logger));
    {
      Store store(data.path());
      const auto loaded = take(store.load_in_background(key));
      EXPECT_TRUE(loaded.not_read[0]);
    }
    spdlog::set_default_logger(previous);
    const auto lines = sink->last_formatted();
    const auto refusal =
        std::ranges::find_if(lines, [](const std::string& l) { return l.starts_with("warning kept measurements"); });
    ASSERT_NE(refusal, lines.end()) << testing::PrintToString(lines);
    const std::string_view line = *refusal;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;  // its own end alone
    EXPECT_EQ(line.find('\x1b'), std::string_view::npos) << line;
  }
}

// A take is bounded by what its program plays, as the take's own account places it, with the tail
// and a small margin: not by the longest take of all.
TEST(Kept, ARecordingIsBoundedByItsProgram) {
  KeptRecord r;
  r.program.rate = 48000;
  r.program.segments = {{{}, 0, 48000}, {{}, 0, 96000}};  // 1 s, then 2 s
  r.take.out_rate = 48000;
  r.take.in_rate = 44100;
  EXPECT_DOUBLE_EQ(take_seconds(r), 3.0 + TAKE_TAIL_S + TAKE_MARGIN_S);
  EXPECT_EQ(take_samples(r), static_cast<std::uint64_t>(std::ceil((3.0 + TAKE_TAIL_S + TAKE_MARGIN_S) * 44100)));
  // A switch waited half a second before the second segment.
  r.take.starts = {0, 72000};
  EXPECT_DOUBLE_EQ(take_seconds(r), 3.5 + TAKE_TAIL_S + TAKE_MARGIN_S);
  EXPECT_EQ(recording_limit(r), take_samples(r) * 4 + (64 << 10));
  // The takes this program makes fit their bound.
  const auto saved = results_of({{Side::Left, "A"}}, 2);
  for (const auto& rec : saved.recordings) {
    KeptRecord own{0, {}, rec->program, rec->take.without_samples(), std::nullopt};
    EXPECT_LE(rec->take.mic.size(), take_samples(own));
    EXPECT_LT(take_seconds(own), 60.0);
  }
}

}  // namespace
