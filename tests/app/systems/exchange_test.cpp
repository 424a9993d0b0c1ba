// Export and import of systems as ".quellor" archives between two private data folders, and the
// archives an import must refuse without touching the store.
#include <sys/stat.h>
#include <zip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <stop_token>
#include <thread>
#include <tuple>

#include <nlohmann/json.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "app/kept/kept.hpp"
#include "app/kept/recordings.hpp"
#include "app/kept/small_disk.hpp"
#include "app/kept/store_rig.hpp"
#include "app/systems/systems.hpp"
#include "measure/export.hpp"
#include "test_support/files.hpp"
#include "test_support/language.hpp"
#include "text/text.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

namespace fs = std::filesystem;
using app::systems::ImportLimits;
using app::systems::Record;
using app::systems::Systems;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

Record salon() {
  Record r;
  r.id = "0123456789ab";
  r.name = "Salon";
  r.created_unix = 1'700'000'000;
  r.units = {{"A1", "tolve", speaker_system::Side::Left},
             {"A2", "tolve", speaker_system::Side::Right}};
  r.cal = std::pair{std::string("calibration.txt"), fs::path("/home/u/mic.txt")};
  return r;
}

struct Entry {
  std::string name;
  std::string content;
  bool link = false;
};

// An archive as another tool could write it.
void make_zip(const fs::path& file, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    zip_source_t* s = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
    const auto i = zip_file_add(z, e.name.c_str(), s, ZIP_FL_ENC_RAW);
    ASSERT_GE(i, 0) << e.name;
    if (e.link) {
      zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
  }
  ASSERT_EQ(zip_close(z), 0);
}

std::string json(const Record& r) { return *app::systems::to_json_text(r); }

// A kept-measurement record as a save writes it, of measurements taken at `when`.
std::string kept_record(std::uint64_t when) {
  app::kept::Kept kept;
  kept.when_unix_s = when;
  return *app::kept::to_text(kept);
}

// Every file under a folder with its content.
std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    out[fs::relative(e.path(), root).string()] =
        e.is_regular_file() ? read_file(e.path()) : "<dir>";
  }
  return out;
}

// A data folder holding the Salon system with its calibration and kept measurements.
struct Home {
  TempFolder data;
  Systems store = Systems::open(data.path());
  Home() {
    store.add(salon());
    store.save("0123456789ab");
    write_file(data / "systemes" / "0123456789ab" / "calibration.txt", "20 0.5\n");
    // Raw measurements as a run keeps them, so that an import reads them back as a start would.
    EXPECT_TRUE(app::kept::save(kept_test::results_of({{app::measurement::Side::Left, "A1"}}, 1),
                                data / "mesures" / "systeme-0123456789ab" / "brute"));
    write_file(data / "mesures" / "systeme-0123456789ab" / "finale" / "mesure.json", kept_record(2));
    write_file(data / "systemes" / "0123456789ab" / "historique" / "2024-01-01_00-00-00" / "x",
          "set aside");
  }
};

// The system in use cannot be deleted: a refusal that names it says how it stops being in use.
TEST(SystemsImport, ARefusalOverTheSystemInUseSaysToDisconnectItFirst) {
  Home home;
  app::systems::SystemsRig{home.store}.current() = "0123456789ab";
  auto owned = salon();
  owned.id = "aaaaaaaaaaaa";
  auto other_units = salon();
  other_units.units = {{"Q7", "tolve", std::nullopt}};
  const std::pair<Record, std::string> cases[] = {
      {owned, "These amplifiers are already those of \"Salon\", the system in use: disconnect its amplifiers, "
              "delete it, then import this one."},
      {other_units, "\"Salon\", the system in use, already has this identity with other amplifiers: disconnect "
                    "its amplifiers, delete it, then import this one."},
  };
  const auto file = home.data.path().parent_path() / fmt::format("{}.quellor", home.data.path().filename().string());
  for (const auto& [record, message] : cases) {
    make_zip(file, {{"systeme.json", json(record)}});
    const auto refused = home.store.import_system(file, {});
    fs::remove(file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().en, message);
  }
}

TEST(SystemsExport, AnArchiveCarriesTheRecordCalibrationAndMeasurementsInOrder) {
  Home home;
  const auto file = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  EXPECT_FALSE(fs::exists(home.data / "salon.quellor.nouveau"));

  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
  ASSERT_NE(z, nullptr);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    names.emplace_back(st.name);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
  }
  zip_close(z);
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "systeme.json");
  EXPECT_EQ(names[1], "calibration.txt");
  EXPECT_TRUE(names[2].starts_with("mesures/brute/") && names[3].starts_with("mesures/brute/"));
  EXPECT_EQ(names[4], "mesures/finale/mesure.json");

  EXPECT_EQ(home.store.export_system("ffffffffffff", file).error().en, "Unknown system.");
}

TEST(SystemsExport, AFailedExportLeavesAnEarlierArchiveWhole) {
  Home home;
  const auto file = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  const auto before = read_file(file);
  // The next archive cannot be written beside it.
  fs::create_directories(home.data / "salon.quellor.nouveau" / "in the way");
  fs::remove(home.data / "mesures" / "systeme-0123456789ab" / "brute" / "enregistrement-0.wav");
  const auto failed = home.store.export_system("0123456789ab", file);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().en.starts_with("Could not export: ")) << failed.error().en;
  EXPECT_EQ(read_file(file), before);
}

TEST(SystemsImport, ARoundTripOnAFreshDataFolderGivesBackTheSameSystem) {
  Home home;
  const auto file = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));

  TempFolder other;
  auto store = Systems::open(other.path());
  const auto imported = store.import_system(file, {});
  ASSERT_TRUE(imported) << imported.error().en;
  EXPECT_EQ(imported->id, "0123456789ab");
  EXPECT_FALSE(imported->note);
  ASSERT_EQ(store.records().size(), 1u);
  EXPECT_EQ(store.records()[0], salon());
  EXPECT_EQ(tree(other / "mesures"), tree(home.data / "mesures"));
  EXPECT_EQ(read_file(other / "systemes" / "0123456789ab" / "calibration.txt"), "20 0.5\n");
  EXPECT_FALSE(fs::exists(other / "systemes" / "0123456789ab" / "historique"));
  EXPECT_EQ(Systems::open(other.path()).records().at(0), salon());
  for (const auto& e : fs::directory_iterator(other / "systemes"))
    EXPECT_EQ(e.path().filename(), "0123456789ab");

  // Again, over the copy: its record and measurements are replaced; other units give a note.
  write_file(other / "mesures" / "systeme-0123456789ab" / "brute" / "stale.wav", "old");
  app::systems::SystemsRig{store}.records()[0].name = "Renamed here";
  const std::vector<std::string> connected{"Z9"};
  const auto again = store.import_system(file, connected);
  ASSERT_TRUE(again) << again.error().en;
  EXPECT_EQ(again->note->en, "The amplifiers connected are not this system's.");
  EXPECT_EQ(store.records().at(0).name, "Salon");
  EXPECT_FALSE(fs::exists(other / "mesures" / "systeme-0123456789ab" / "brute" / "stale.wav"));
  const std::vector<std::string> ours{"A2", "Z9"};
  EXPECT_FALSE(store.import_system(file, ours)->note);
}

TEST(SystemsImport, BackslashNamesInstallLikeSlashNamesAndFoldersArePassedOver) {
  TempFolder data;
  auto store = Systems::open(data.path());
  auto r = salon();
  r.cal.reset();
  const auto file = data / "other.quellor";
  make_zip(file,
           {{"systeme.json", json(r)}, {"mesures\\brute\\mesure.json", kept_record(1)}, {"mesures/", ""}});
  ASSERT_TRUE(store.import_system(file, {}));
  EXPECT_EQ(read_file(data / "mesures" / "systeme-0123456789ab" / "brute" / "mesure.json"), kept_record(1));
}

TEST(SystemsImport, HostileAndForeignArchivesAreRefusedAndChangeNothing) {
  auto with_id = [](std::string id) {
    auto r = salon();
    r.id = std::move(id);
    return r;
  };
  auto other_units = salon();
  other_units.units[1].serial = "Q7";
  auto bad_cal = salon();
  bad_cal.cal->first = "..";
  auto owned = with_id("aaaaaaaaaaaa");
  owned.units = {{"A1", "tolve", std::nullopt}};
  auto named_model = with_id("bbbbbbbbbbbb");
  named_model.units = {{"C1", "tolve", std::nullopt}};
  named_model.model = "Aurel 2";
  auto odd_product = with_id("bbbbbbbbbbbb");
  odd_product.units = {{"C1", "gramophone", std::nullopt}};
  auto in_use = with_id("cccccccccccc");
  in_use.units = {{"D1", "tolve", std::nullopt}};

  auto fresh = with_id("bbbbbbbbbbbb");
  fresh.units = {{"V1", "tolve", std::nullopt}};
  const std::string valid = json(fresh);
  const std::string not_ours = "This file is not a system exported by the app";
  // Files a load refuses, made to crash or stall the next start.
  const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
  std::string many;
  for (int i = 0; i < 1025; ++i) many += fmt::format("\"x{}\":0,", i);
  const auto wide_record = "{" + many + valid.substr(1);
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"zip bomb",
       {{"systeme.json", valid}, {"mesures/brute/x.wav", std::string(600'000, '\0')}},
       "too large"},
      {"climbing out", {{"systeme.json", valid}, {"../x", "evil"}}, not_ours},
      {"climbing out with backslashes",
       {{"systeme.json", valid}, {"mesures\\..\\..\\x", "evil"}},
       not_ours},
      {"absolute path", {{"systeme.json", valid}, {"/tmp/x", "evil"}}, not_ours},
      {"absolute once the prefix is gone",
       {{"systeme.json", valid}, {"mesures//tmp/x", "evil"}},
       not_ours},
      {"symbolic link",
       {{"systeme.json", valid}, {"calibration.txt", "/etc/passwd", true}},
       not_ours + ": its entry \"calibration.txt\" is a link, which a system never holds."},
      {"foreign id over an existing record",
       {{"systeme.json", json(other_units)}},
       "already has this identity"},
      {"measurement export",
       {{"gauche/mesure.json", "{}"}, {"gauche/a.frd", "1 2"}},
       "measurement exported for REW"},
      {"no record", {{"readme.txt", "hello"}}, not_ours},
      {"id with a dot",
       {{"systeme.json", json(with_id("0123456789.b"))}},
       "Could not import: not a system file"},
      {"id with a space",
       {{"systeme.json", json(with_id("0123 56789ab"))}},
       "Could not import: not a system file"},
      {"calibration name",
       {{"systeme.json", json(bad_cal)}},
       "Could not import: not a system file"},
      {"serial of another record",
       {{"systeme.json", json(owned)}},
       "These amplifiers are already those of \"Salon\""},
      {"speaker model",
       {{"systeme.json", json(named_model)}},
       "a speaker the app does not know (Aurel 2)"},
      {"unknown product",
       {{"systeme.json", json(odd_product)}},
       "a product the app does not know (gramophone)"},
      {"system in use",
       {{"systeme.json", json(in_use)}},
       "This system is in use: disconnect its amplifiers"},
      {"unparsable record", {{"systeme.json", "{\"id\":"}}, "Could not import: "},
      {"deep record", {{"systeme.json", "{\"id\":" + deep + "}"}}, "Could not import: nested deeper than 128 levels"},
      {"wide record", {{"systeme.json", wide_record}}, "Could not import: more than 1024 keys in one object"},
      {"deep kept measurement",
       {{"systeme.json", valid}, {"mesures/brute/mesure.json", deep}},
       "Could not import: mesures/brute/mesure.json: nested deeper than 128 levels"},
      {"deep kept measurement inside",
       {{"systeme.json", valid}, {"mesures/finale/mesure.json", "{\"plus\":" + deep + "," + kept_record(1).substr(1)}},
       "Could not import: mesures/finale/mesure.json: nested deeper than 128 levels"},
      {"measurement of a save cut short",
       {{"systeme.json", valid}, {"mesures/brute.nouvelle/mesure.json", deep}},
       "its entry \"mesures/brute.nouvelle/mesure.json\" is not part of a system"},
      {"wide kept measurement",
       {{"systeme.json", valid}, {"mesures/brute/mesure.json", "{" + many + kept_record(1).substr(1)}},
       "Could not import: mesures/brute/mesure.json: more than 1024 keys in one object"},
      {"damaged kept measurement",
       {{"systeme.json", valid}, {"mesures/brute/mesure.json", "{}"}},
       "Could not import: mesures/brute/mesure.json: missing field `targets`"},
      {"a file over a folder",
       {{"systeme.json", valid}, {"systeme.json/x", "y"}},
       "its entry \"systeme.json/x\" is not part of a system"},
  };
  Home home;
  app::systems::SystemsRig{home.store}.current() = "cccccccccccc";
  const auto before = tree(home.data.path());
  const auto records = home.store.records();
  ImportLimits limits;
  limits.bytes = 512 * 1024;
  for (const auto& c : cases) {
    const auto file = home.data.path().parent_path() /
                      fmt::format("{}.quellor", home.data.path().filename().string());
    make_zip(file, c.entries);
    const auto refused = home.store.import_system(file, {}, limits);
    fs::remove(file);
    ASSERT_FALSE(refused) << c.what;
    EXPECT_NE(refused.error().en.find(c.message), std::string::npos)
        << c.what << ": " << refused.error().en;
    EXPECT_EQ(tree(home.data.path()), before) << c.what;
    EXPECT_EQ(home.store.records(), records) << c.what;
  }

  // Too many entries, a truncated archive and a file that is no archive at all.
  const auto file = home.data.path().parent_path() /
                    fmt::format("{}.quellor", home.data.path().filename().string());
  limits = ImportLimits{};
  limits.entries = 3;
  make_zip(file, {{"systeme.json", valid}, {"a", ""}, {"b", ""}, {"c", ""}});
  // The size named as it is held, in bytes, grouped as every long number of the window.
  const auto refused_many = home.store.import_system(file, {}, limits);
  ASSERT_FALSE(refused_many);
  EXPECT_EQ(refused_many.error().en, "This file is too large for a system: more than 3 files or 1,073,741,824 bytes once unpacked.");
  EXPECT_NE(refused_many.error().fr.find("plus de 3 fichiers ou de 1\u00a0073\u00a0741\u00a0824\u00a0octets une fois"),
            std::string::npos)
      << refused_many.error().fr;
  EXPECT_NE(refused_many.error().de.find("mehr als 3 Dateien oder 1.073.741.824 Byte entpackt"), std::string::npos)
      << refused_many.error().de;
  limits.bytes = 1000;
  EXPECT_NE(home.store.import_system(file, {}, limits).error().nb.find("mer enn 3 filer eller 1000\u00a0byte utpakket"),
            std::string::npos);
  make_zip(file, {{"systeme.json", valid}, {"mesures/brute/x.wav", std::string(20'000, 'x')}});
  auto whole = read_file(file);
  write_file(file, whole.substr(0, whole.size() / 2));
  EXPECT_FALSE(home.store.import_system(file, {}));
  write_file(file, "not a zip at all");
  EXPECT_NE(home.store.import_system(file, {}).error().en.find(not_ours), std::string::npos);
  EXPECT_TRUE(home.store.import_system(home.data / "missing.quellor", {})
                  .error()
                  .en.starts_with("Could not import: "));
  // An archive over the size limit, and a pipe that no one writes to, named like an archive.
  make_zip(file, {{"systeme.json", valid}, {"mesures/brute/x.wav", std::string(20'000, 'x')}});
  limits = ImportLimits{};
  limits.bytes = fs::file_size(file) - 1;
  EXPECT_NE(home.store.import_system(file, {}, limits).error().en.find("too large"),
            std::string::npos);
  fs::remove(file);
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(home.store.import_system(file, {}).error().en,
            fmt::format("Could not import: {}: not a regular file", file.filename().string()));
  fs::remove(file);
  EXPECT_EQ(tree(home.data.path()), before);
  EXPECT_EQ(home.store.records(), records);
}

// An entry is bounded as a start bounds the file it becomes, not by the archive's own bound.
TEST(SystemsImport, TheRecordIsBoundedAsALoadBoundsIt) {
  TempFolder data;
  auto store = Systems::open(data.path());
  const auto file = data.path().parent_path() / fmt::format("{}.quellor", data.path().filename().string());
  const auto padded = [](std::uint64_t size) {
    auto text = json(salon());
    return text + std::string(size - text.size(), ' ');
  };
  make_zip(file, {{"systeme.json", padded(app::systems::RECORD_LIMIT + 1)}});
  EXPECT_EQ(store.import_system(file, {}).error().en,
            fmt::format("This file is not a system exported by the app: its entry \"systeme.json\" is larger than "
                        "the {} bytes it can have.",
                        app::text::whole_each(app::systems::RECORD_LIMIT)[1]));
  EXPECT_FALSE(fs::exists(data / "systemes"));
  make_zip(file, {{"systeme.json", padded(app::systems::RECORD_LIMIT)}});
  const auto imported = store.import_system(file, {});
  fs::remove(file);
  ASSERT_TRUE(imported) << imported.error().en;
  EXPECT_EQ(Systems::open(data.path()).records(), std::vector<Record>{salon()});
}

TEST(SystemsImport, AnImportCutShortIsPutRightByTheNext) {
  Home home;
  const auto file = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  // As a crash between the two renames leaves it: the old record aside, its place empty, and a
  // stale staging folder.
  const auto systems = home.data / "systemes";
  fs::rename(systems / "0123456789ab", systems / "0123456789ab.ancien");
  write_file(systems / "0123456789ab.import" / "junk", "x");
  // The start puts the record back: its swap had not begun.
  auto store = Systems::open(home.data.path());
  EXPECT_EQ(store.records().size(), 1u);
  EXPECT_FALSE(fs::exists(systems / "0123456789ab.import"));
  ASSERT_TRUE(store.import_system(file, {}));
  EXPECT_FALSE(fs::exists(systems / "0123456789ab.ancien"));
  EXPECT_FALSE(fs::exists(systems / "0123456789ab.import"));
  EXPECT_TRUE(fs::exists(systems / "0123456789ab" / "calibration.txt"));
  EXPECT_EQ(Systems::open(home.data.path()).records().size(), 1u);
}

// The entries of an archive as they are, to build spoiled copies of a real export.
std::vector<Entry> entries_of(const fs::path& file) {
  int error = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_RDONLY, &error);
  std::vector<Entry> out;
  if (!z) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
    std::string content(static_cast<std::size_t>(st.size), '\0');
    zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, content.data(), content.size());
    zip_fclose(f);
    out.push_back({st.name, std::move(content)});
  }
  zip_discard(z);
  return out;
}

std::string wav_of(const std::vector<float>& samples, std::uint32_t rate) {
  TempFolder scratch;
  EXPECT_TRUE(measure::exports::write_wav(scratch / "x.wav", samples, rate));
  return read_file(scratch / "x.wav");
}

// An import takes only what an export writes, each entry within what a real one can be, and
// reads the recordings back as a start would, before anything is installed: every refusal names
// the entry and leaves the data folder and the store as they were.
TEST(SystemsImport, OnlyWhatASystemIsMadeOfIsTakenAndCheckedBeforeItIsInstalled) {
  Home home;
  const auto exported = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", exported));
  const auto real = entries_of(exported);
  fs::remove(exported);
  const std::string recording = "mesures/brute/enregistrement-0.wav";
  const auto with = [&](std::vector<Entry> more) {
    auto entries = real;
    for (auto& e : more) {
      std::erase_if(entries, [&](const Entry& r) { return r.name == e.name; });
      entries.push_back(std::move(e));
    }
    return entries;
  };
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  const auto kept_entry = std::ranges::find(real, std::string("mesures/brute/mesure.json"), &Entry::name);
  ASSERT_NE(kept_entry, real.end());
  const auto most = app::kept::recording_limit(app::kept::kept_from_text(kept_entry->content)->measured.at(0));
  const std::string long_name(6000, 'n');
  const std::string not_ours = "This file is not a system exported by the app: its entry ";
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a file of no system", with({{"junk.bin", "x"}}), not_ours + "\"junk.bin\" is not part of a system."},
      {"a recording no record names", with({{"mesures/brute/enregistrement-1.wav", wav_of({0.0f}, kept_test::RATE)}}),
       not_ours + "\"mesures/brute/enregistrement-1.wav\" is not part of a system."},
      {"a recording longer than its program can have made", with({{recording, std::string(most + 1, '\0')}}),
       fmt::format("{}\"{}\" is larger than the {} bytes a recording of ", not_ours, recording,
                   app::text::whole_each(most)[1])},
      {"a recording that does not decode", with({{recording, std::string(5000, '\x5a')}}),
       "mesures/brute/enregistrement-0.wav: "},
      {"a recording of what is not a number", with({{recording, wav_of({0.5f, nan}, kept_test::RATE)}}),
       "Could not import: mesures/brute/enregistrement-0.wav: sample 1 is not a number"},
      {"a recording at another rate", with({{recording, wav_of({0.5f}, 1234)}}),
       fmt::format("Could not import: mesures/brute/enregistrement-0.wav: recorded at 1234 Hz, expected {} Hz",
                   kept_test::RATE)},
      {"a name of thousands of characters", with({{long_name, "x"}}),
       fmt::format("{}\"{}…{}\" is not part of a system.", not_ours, std::string(39, 'n'), std::string(39, 'n'))},
  };
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto before = tree(other.path());
  const auto file = other.path().parent_path() / fmt::format("{}.quellor", other.path().filename().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_zip(file, c.entries);
    const auto refused = store.import_system(file, {});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().en.find(c.message), std::string::npos) << refused.error().en;
    EXPECT_EQ(tree(other.path()), before);
    EXPECT_TRUE(store.records().empty());
  }
  make_zip(file, real);
  EXPECT_TRUE(store.import_system(file, {}));
  // A recording that decodes but no longer analyses is taken as a start takes it: left out when
  // the folder is read, its other positions kept.
  make_zip(file, with({{recording, wav_of(std::vector<float>(16, 0.0f), kept_test::RATE)}}));
  EXPECT_TRUE(store.import_system(file, {}));
  fs::remove(file);
}

// A recording's refusal is read in whichever language the window shows later: each language's
// message carries that language's reason, whatever the language was while the import ran.
TEST(SystemsImport, ARecordingsRefusalIsSaidWholeInEachLanguage) {
  Home home;
  const auto exported = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", exported));
  auto entries = entries_of(exported);
  fs::remove(exported);
  const std::string recording = "mesures/brute/enregistrement-0.wav";
  const auto spoiled = std::ranges::find(entries, recording, &Entry::name);
  ASSERT_NE(spoiled, entries.end());
  struct Case {
    const char* what;
    std::string content;
    std::array<std::string, 4> says;
  };
  const std::vector<Case> cases = {
      {"does not decode",
       std::string(5000, '\x5a'),
       {"Import impossible\u00a0: Enregistrement illisible\u00a0: " + recording + "\u00a0: pas d'en-tête RIFF WAVE",
        "Could not import: Recording cannot be read: " + recording + ": no RIFF WAVE header",
        "Import nicht möglich: Aufnahme nicht lesbar: " + recording + ": kein RIFF-WAVE-Kopf",
        "Kunne ikke importere: Opptaket kan ikke leses: " + recording + ": ingen RIFF WAVE-hode"}},
      {"not a number",
       wav_of({0.5f, std::numeric_limits<float>::quiet_NaN()}, kept_test::RATE),
       {"Import impossible\u00a0: " + recording + "\u00a0: l'échantillon 1 n'est pas un nombre",
        "Could not import: " + recording + ": sample 1 is not a number",
        "Import nicht möglich: " + recording + ": Sample 1 ist keine Zahl",
        "Kunne ikke importere: " + recording + ": sample 1 er ikke et tall"}},
  };
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto file = other.path().parent_path() / fmt::format("{}.quellor", other.path().filename().string());
  for (const auto lang : {i18n::Lang::Fr, i18n::Lang::De}) {
    const test_support::Language running(lang);
    for (const auto& c : cases) {
      SCOPED_TRACE(fmt::format("{}, imported in {}", c.what, i18n::name(lang)));
      spoiled->content = c.content;
      make_zip(file, entries);
      const auto refused = store.import_system(file, {});
      ASSERT_FALSE(refused);
      const auto& m = refused.error();
      const std::array<const std::string*, 4> got{&m.fr, &m.en, &m.de, &m.nb};
      for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(got[i]->starts_with(c.says[i])) << *got[i];
    }
  }
  fs::remove(file);
}

// A kill at each step of an import, then a start: an import whose swaps had begun is finished,
// one that had not is undone, and nothing staged or set aside is left for the store to read.
TEST(SystemsImport, AStartSettlesAnImportAKillCutShort) {
  using Step = std::function<void(const fs::path&, const fs::path&)>;
  const auto move = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
  // The time the measurements replaced go into the history under, as the staging chose it.
  std::uint64_t when = 0;
  const auto into_history = [&](const fs::path& r, const fs::path& k) {
    fs::create_directories(fs::path(r.string() + ".ancien") / "historique");
    move(fs::path(k.string() + ".ancien"), fs::path(r.string() + ".ancien") / "historique" / app::systems::stamp(when));
  };
  const auto staged = [](const fs::path& f) { return fs::path(f.string() + ".import"); };
  const auto aside = [](const fs::path& f) { return fs::path(f.string() + ".ancien"); };
  struct Case {
    const char* what;
    Step kill;  // brings the staged state to where the kill left it (record folder, measurements)
    bool finished;
  };
  const std::vector<Case> cases = {
      {"killed while staging the measurements",
       [&](const fs::path&, const fs::path& k) { fs::remove(staged(k) / "brute" / "mesure.json"); }, false},
      {"killed before the first swap", [](const fs::path&, const fs::path&) {}, false},
      {"killed between setting the record aside and moving the new one in",
       [&](const fs::path& r, const fs::path&) { move(r, aside(r)); }, true},
      {"killed after the record's swap",
       [&](const fs::path& r, const fs::path&) { move(r, aside(r)); move(staged(r), r); }, true},
      {"killed between setting the measurements aside and moving the new ones in",
       [&](const fs::path& r, const fs::path& k) { move(r, aside(r)); move(staged(r), r); move(k, aside(k)); }, true},
      {"killed before removing what was set aside",
       [&](const fs::path& r, const fs::path& k) {
         move(r, aside(r));
         move(staged(r), r);
         move(k, aside(k));
         move(staged(k), k);
       },
       true},
      {"killed after the measurements replaced went into the history",
       [&](const fs::path& r, const fs::path& k) {
         move(r, aside(r));
         move(staged(r), r);
         move(k, aside(k));
         move(staged(k), k);
         into_history(r, k);
       },
       true},
      {"killed after the history moved into the new record's folder",
       [&](const fs::path& r, const fs::path& k) {
         move(r, aside(r));
         move(staged(r), r);
         move(k, aside(k));
         move(staged(k), k);
         into_history(r, k);
         move(aside(r) / "historique", r / "historique");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    const auto file = home.data.path().parent_path() / fmt::format("{}.quellor", home.data.path().filename().string());
    ASSERT_TRUE(home.store.export_system("0123456789ab", file));
    // What is here differs from the archive: another name, other final measurements, and a new
    // calibration started here, whose measurements the history holds.
    home.store.rename("0123456789ab", "Salon ici");
    write_file(home.data / "mesures" / "systeme-0123456789ab" / "finale" / "mesure.json", kept_record(5));
    app::systems::SystemsRig{home.store}.record("0123456789ab")->history = {1'704'067'200};
    home.store.save("0123456789ab");
    const auto history = tree(home.data / "systemes" / "0123456789ab" / "historique");
    ASSERT_EQ(history.size(), 2u);
    const auto staged_import = app::systems::stage_import(file, home.data.path(), home.store.records(), std::nullopt);
    fs::remove(file);
    ASSERT_TRUE(staged_import) << staged_import.error().en;
    ASSERT_TRUE(staged_import->set_aside);
    when = *staged_import->set_aside;
    const auto record = home.data / "systemes" / "0123456789ab";
    const auto kept = home.data / "mesures" / "systeme-0123456789ab";
    // Finished, the history holds the measurements the import replaced, under their own time.
    auto history_after = history;
    const auto replaced = app::systems::stamp(when);
    history_after[replaced] = "<dir>";
    for (const auto& [name, content] : tree(kept)) history_after[replaced + "/" + name] = content;
    c.kill(record, kept);

    const auto store = Systems::open(home.data.path());
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_EQ(store.records()[0].name, c.finished ? "Salon" : "Salon ici");
    const auto times = c.finished ? std::vector<std::uint64_t>{1'704'067'200, when} : std::vector<std::uint64_t>{1'704'067'200};
    EXPECT_EQ(store.records()[0].history, times);
    EXPECT_EQ(tree(record / "historique"), c.finished ? history_after : history);
    const auto final = app::kept::kept_from_text(read_file(kept / "finale" / "mesure.json"));
    ASSERT_TRUE(final);
    EXPECT_EQ(final->when_unix_s, c.finished ? 2u : 5u);
    EXPECT_TRUE(fs::exists(kept / "brute" / "enregistrement-0.wav"));
    for (const auto& folder : {home.data / "systemes", home.data / "mesures"}) {
      for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_FALSE(e.path().has_extension()) << e.path();
      }
    }
  }
}

// No archive carries the measurements a new calibration set aside here: an import over the system
// installs the archive's record and measurements, and keeps the history's folder and its times
// beside the archive's (sorted, each once), in the store and for the next start. The measurements
// made here since, which the archive's replace, join that history under a time of their own, after
// every other.
TEST(SystemsImport, AnImportOverAKnownSystemKeepsTheHistorySetAsideHere) {
  const std::string id = "0123456789ab";
  using Times = std::vector<std::uint64_t>;
  struct Case {
    const char* what;
    // The archive's times and those the record keeps, from the time of the new calibration here.
    std::function<Times(std::uint64_t)> archive;
    std::function<Times(std::uint64_t)> kept;
    // A final measurement made here since the new calibration, which the import replaces.
    bool measured_here = true;
  };
  const std::vector<Case> cases = {
      {"the export made before the new calibration", [](auto) { return Times{}; }, [](auto t) { return Times{t}; }},
      {"an archive with calibrations of its own, before and after",
       [](auto t) {
         return Times{1'700'000'100, t + 50};
       },
       [](auto t) {
         return Times{1'700'000'100, t, t + 50};
       }},
      {"an archive that already holds the calibration made here",
       [](auto t) {
         return Times{1'700'000'100, t};
       },
       [](auto t) {
         return Times{1'700'000'100, t};
       }},
      {"nothing measured here since the new calibration", [](auto) { return Times{}; },
       [](auto t) { return Times{t}; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    const auto file = home.data.path().parent_path() / fmt::format("{}.quellor", home.data.path().filename().string());
    ASSERT_TRUE(home.store.export_system(id, file));
    const auto exported = tree(home.data / "mesures");
    // "New calibration…" → "Start again", then a run and a rename here.
    ASSERT_TRUE(home.store.new_calibration(id));
    const auto here = home.store.record(id)->history.at(0);
    if (c.measured_here) {
      write_file(home.data / "mesures" / "systeme-0123456789ab" / "finale" / "mesure.json", kept_record(7));
    }
    home.store.rename(id, "Salon ici");
    const auto folder = home.data / "systemes" / id;
    auto history = tree(folder / "historique");
    ASSERT_TRUE(history.contains(app::systems::stamp(here) + "/brute/mesure.json"));
    ASSERT_TRUE(history.contains("2024-01-01_00-00-00/x"));

    auto record = salon();
    record.history = c.archive(here);
    auto entries = entries_of(file);
    std::ranges::find(entries, std::string("systeme.json"), &Entry::name)->content = json(record);
    make_zip(file, entries);
    const auto imported = home.store.import_system(file, {});
    fs::remove(file);
    ASSERT_TRUE(imported) << imported.error().en;

    record.history = c.kept(here);
    ASSERT_EQ(imported->set_aside.has_value(), c.measured_here);
    if (imported->set_aside) {
      const auto when = *imported->set_aside;
      EXPECT_GT(when, record.history.back());
      record.history.push_back(when);
      const auto replaced = app::systems::stamp(when);
      history[replaced] = "<dir>";
      history[replaced + "/finale"] = "<dir>";
      history[replaced + "/finale/mesure.json"] = kept_record(7);
    }
    const auto reopened = Systems::open(home.data.path());
    const Systems* stores[] = {&home.store, &reopened};
    for (const auto* store : stores) {
      ASSERT_EQ(store->records().size(), 1u);
      EXPECT_EQ(store->records()[0], record);
    }
    EXPECT_EQ(tree(folder / "historique"), history);
    EXPECT_EQ(read_file(folder / "calibration.txt"), "20 0.5\n");
    EXPECT_EQ(tree(home.data / "mesures"), exported);
    for (const auto& parent : {home.data / "systemes", home.data / "mesures"}) {
      for (const auto& e : fs::directory_iterator(parent)) EXPECT_FALSE(e.path().has_extension()) << e.path();
    }
  }
}

// An import refused once the archive is unpacked, by a recording that does not read back or by a
// rename refused at any of its swaps, leaves the record, its measurements and the history set
// aside here as they were, in the store and for the next start: the measurements it would have
// replaced are still the system's own, not set aside.
TEST(SystemsImport, AnImportRefusedAfterItsUnpackingKeepsTheHistory) {
  const std::string id = "0123456789ab";
  using Spoil = std::function<void(const fs::path& record, const fs::path& kept)>;
  const auto nothing = [](const fs::path&, const fs::path&) {};
  struct Case {
    const char* what;
    bool damaged;      // the archive's recording does not read back: refused while staging
    Spoil in_the_way;  // after staging, what makes one of the renames fail
    Spoil before = nullptr;  // what the data folder holds otherwise before the import
  };
  const std::vector<Case> cases = {
      {"a recording that does not read back", true, nothing},
      {"the record's folder cannot be set aside", false,
       [](const fs::path& r, const fs::path&) { write_file(fs::path(r.string() + ".ancien") / "x", "x"); }},
      {"the measurements' folder cannot be set aside", false,
       [](const fs::path&, const fs::path& k) { write_file(fs::path(k.string() + ".ancien") / "x", "x"); }},
      {"the history cannot go into the new record's folder", false,
       [](const fs::path& r, const fs::path&) { write_file(fs::path(r.string() + ".import") / "historique", "x"); }},
      {"the measurements replaced cannot go into the history", false, nothing,
       [](const fs::path& r, const fs::path&) {
         fs::remove_all(r / "historique");
         write_file(r / "historique", "not a folder");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    const auto file = home.data.path().parent_path() / fmt::format("{}.quellor", home.data.path().filename().string());
    ASSERT_TRUE(home.store.export_system(id, file));
    if (c.damaged) {
      auto entries = entries_of(file);
      std::ranges::find(entries, std::string("mesures/brute/enregistrement-0.wav"), &Entry::name)->content =
          std::string(5000, '\x5a');
      make_zip(file, entries);
    }
    ASSERT_TRUE(home.store.new_calibration(id));
    write_file(home.data / "mesures" / "systeme-0123456789ab" / "finale" / "mesure.json", kept_record(7));
    home.store.rename(id, "Salon ici");
    const auto record = home.data / "systemes" / id;
    const auto kept = home.data / "mesures" / "systeme-0123456789ab";
    if (c.before) c.before(record, kept);
    const auto record_before = tree(record);
    const auto kept_before = tree(kept);
    const Record held = *home.store.record(id);
    ASSERT_TRUE(kept_before.contains("finale/mesure.json"));
    if (!c.before) {
      ASSERT_TRUE(record_before.contains(
          fmt::format("historique/{}/brute/mesure.json", app::systems::stamp(held.history.at(0)))));
    }

    auto staged = app::systems::stage_import(file, home.data.path(), home.store.records(), std::nullopt);
    fs::remove(file);
    std::optional<i18n::Message> refused;
    if (c.damaged) {
      ASSERT_FALSE(staged);
      refused = staged.error();
    } else {
      ASSERT_TRUE(staged) << staged.error().en;
      c.in_the_way(record, kept);
      const auto taken = home.store.take_import(std::move(*staged), {});
      ASSERT_FALSE(taken);
      refused = taken.error();
    }
    EXPECT_TRUE(refused->en.starts_with("Could not import: ")) << refused->en;
    EXPECT_FALSE(fs::exists(record.string() + ".import"));
    EXPECT_FALSE(fs::exists(kept.string() + ".import"));
    EXPECT_EQ(*home.store.record(id), held);
    EXPECT_EQ(tree(record), record_before);
    EXPECT_EQ(tree(kept), kept_before);

    const auto reopened = Systems::open(home.data.path());
    ASSERT_EQ(reopened.records().size(), 1u);
    EXPECT_EQ(reopened.records()[0], held);
    EXPECT_EQ(tree(record), record_before);
    EXPECT_EQ(tree(kept), kept_before);
  }
}

// The import runs on its own thread; the store takes its outcome in when the window asks.
TEST(SystemsImport, AnImportOffTheWindowsThreadIsTakenInWhenDone) {
  Home home;
  const auto file = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  TempFolder other;
  auto store = Systems::open(other.path());
  app::systems::PendingImport pending(store, file, {"Z9"});
  std::optional<std::expected<app::systems::Imported, i18n::Message>> outcome;
  for (int i = 0; i < 3000 && !outcome; ++i) {
    outcome = pending.take(store);
    if (!outcome) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(*outcome) << (*outcome).error().en;
  EXPECT_EQ((*outcome)->note->en, "The amplifiers connected are not this system's.");
  ASSERT_EQ(store.records().size(), 1u);
  EXPECT_EQ(store.records()[0], salon());
  EXPECT_FALSE(pending.take(store));
}

}  // namespace

namespace {

std::size_t recordings_in(const fs::path& archive) {
  const auto entries = entries_of(archive);
  return static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), [](const Entry& e) {
    return e.name.starts_with("mesures/brute/enregistrement-");
  }));
}

}  // namespace

// A position deleted while the disk is full: the window shows the change, the disk still holds the
// measurements before it. Export refuses, saying why, until a later save of the system succeeds.
TEST(SystemsExport, RefusesWhileTheLastChangeToTheMeasurementsIsNotSaved) {
  const kept_test::SmallDisk disk(16 << 20);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  auto systems = Systems::open(disk.path());
  systems.add(salon());
  ASSERT_FALSE(systems.save("0123456789ab"));
  app::kept::Store kept(disk.path());
  app::systems::SystemsRig{systems}.kept_store() = &kept;
  const auto saved = [&](std::size_t recordings) {
    auto answer = kept.save_in_background(kept_test::results_of({{app::measurement::Side::Left, "A1"}}, recordings),
                                          "systeme-0123456789ab", false)
                      .recv_for(std::chrono::seconds(30));
    return std::get<app::measurement::Saved>(answer).has_value();
  };
  const TempFolder elsewhere;
  const auto file = elsewhere / "salon.quellor";
  ASSERT_TRUE(saved(4));
  ASSERT_TRUE(systems.export_system("0123456789ab", file));

  disk.fill_until(1000);
  ASSERT_FALSE(saved(3));
  const auto refused = systems.export_system("0123456789ab", file);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().en.starts_with("Could not export: the last change to this system's measurements could "
                                             "not be saved (")) << refused.error().en;
  EXPECT_TRUE(refused.error().fr.starts_with("Export impossible\u00a0: la dernière modification")) << refused.error().fr;
  for (const auto* text : {&refused.error().fr, &refused.error().en, &refused.error().de, &refused.error().nb}) {
    EXPECT_NE(text->find("No space left on device"), std::string::npos) << *text;
  }
  EXPECT_EQ(recordings_in(file), 4u);  // the earlier archive is left as it was

  fs::remove(disk / "filler");
  ASSERT_TRUE(saved(3));
  ASSERT_TRUE(systems.export_system("0123456789ab", file));
  EXPECT_EQ(recordings_in(file), 3u);

  // Deleting the last position removes the folder: nothing is then held back.
  disk.fill_until(1000);
  ASSERT_FALSE(saved(2));
  kept.forget_raw("systeme-0123456789ab");
  kept.wait();
  ASSERT_TRUE(systems.export_system("0123456789ab", file));
  EXPECT_EQ(recordings_in(file), 0u);
}

namespace {

std::vector<std::string> names_in(const fs::path& archive) {
  std::vector<std::string> names;
  for (const auto& e : entries_of(archive)) names.push_back(e.name);
  return names;
}

// The Salon's raw measurements as the keeper read them at the start.
app::measurement::Loaded read_at_start(app::kept::Store& kept) {
  auto answer = kept.load_in_background("systeme-0123456789ab").recv_for(std::chrono::seconds(60));
  auto* loaded = std::get_if<app::measurement::Loaded>(&answer);
  EXPECT_TRUE(loaded);
  return loaded ? std::move(*loaded) : app::measurement::Loaded{};
}

}  // namespace

// What another program does to a kept recording after the start read it: the archive would carry
// other bytes than the window shows, so the export refuses, naming the file; the archive already
// there stays. Untouched, the same export goes through.
TEST(SystemsExport, AKeptFileChangedSinceItWasReadIsNotExported) {
  const auto rewrite = [](const fs::path& file) {
    auto wav = measure::exports::read_wav(file);
    ASSERT_TRUE(wav);
    for (auto& v : wav->samples) v *= 0.5f;
    write_file(file, wav_of(wav->samples, wav->rate));
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path& folder, const fs::path& file)> spoil;
    std::string changed = "enregistrement-0.wav";
  };
  const std::vector<Case> cases = {
      {"rewritten in place with other valid samples", [&](const fs::path&, const fs::path& f) { rewrite(f); }},
      {"a sample made not a number in place",
       [](const fs::path&, const fs::path& f) {
         auto bytes = read_file(f);
         const float nan = std::numeric_limits<float>::quiet_NaN();
         std::memcpy(bytes.data() + 68 + 4 * 100, &nan, 4);
         write_file(f, bytes);
       }},
      {"truncated in place", [](const fs::path&, const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 2); }},
      {"grown in place", [](const fs::path&, const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << "x"; }},
      {"its folder replaced by other measurements of the same take",
       [](const fs::path& folder, const fs::path&) {
         fs::rename(folder, folder.parent_path() / "ailleurs");
         ASSERT_TRUE(app::kept::save(kept_test::results_of({{app::measurement::Side::Right, "A2"}}, 1), folder));
       },
       "mesure.json"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    app::kept::Store kept(home.data.path());
    app::systems::SystemsRig{home.store}.kept_store() = &kept;
    ASSERT_TRUE(read_at_start(kept).raw);
    const auto file = home.data / "salon.quellor";
    ASSERT_TRUE(home.store.export_system("0123456789ab", file));
    const auto before = read_file(file);
    const auto folder = home.data / "mesures" / "systeme-0123456789ab" / "brute";
    c.spoil(folder, folder / "enregistrement-0.wav");
    const auto refused = home.store.export_system("0123456789ab", file);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().en, fmt::format("Could not export: {} changed on disk since it was read, so the archive "
                                              "would not hold what the window shows.",
                                              (folder / c.changed).string()));
    EXPECT_TRUE(refused.error().de.starts_with("Export nicht möglich: ")) << refused.error().de;
    EXPECT_EQ(read_file(file), before);
  }
}

// Another program rewrites a recording the moment a save (a position deleted) has put it in
// place, before the keeper looks at what it wrote: the keeper holds what it wrote, so the export
// refuses the file as changed, naming it, instead of passing on samples the window never showed.
TEST(SystemsExport, ARecordingRewrittenRightAfterASaveIsNotExported) {
  Home home;
  const std::string key = "systeme-0123456789ab";
  const auto folder = home.data / "mesures" / key / "brute";
  ASSERT_TRUE(app::kept::save(kept_test::results_of({{app::measurement::Side::Left, "A1"}}, 3), folder));
  app::kept::Store kept(home.data.path());
  app::systems::SystemsRig{home.store}.kept_store() = &kept;
  auto raw = read_at_start(kept).raw;
  ASSERT_TRUE(raw && raw->recordings.size() == 3u);

  const auto recording = folder / "enregistrement-0.wav";
  std::string other;
  app::kept::StoreRig{kept}.probe_saves([&](app::kept::SaveStep step) -> std::expected<void, std::string> {
    if (step != app::kept::SaveStep::RemoveOld) return {};
    auto wav = measure::exports::read_wav(recording);
    if (!wav) return {};
    for (auto& v : wav->samples) v *= 0.5f;
    other = wav_of(wav->samples, wav->rate);
    write_file(recording, other);
    return {};
  });
  raw->recordings.erase(raw->recordings.begin());
  raw->average();
  auto answer = kept.save_in_background(raw->shared(), key, false).recv_for(std::chrono::seconds(30));
  ASSERT_TRUE(std::get<app::measurement::Saved>(answer).has_value());
  ASSERT_FALSE(other.empty());
  ASSERT_EQ(read_file(recording), other);

  const auto file = home.data / "salon.quellor";
  const auto refused = home.store.export_system("0123456789ab", file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().en, fmt::format("Could not export: {} changed on disk since it was read, so the archive "
                                            "would not hold what the window shows.",
                                            recording.string()));
  EXPECT_TRUE(refused.error().fr.starts_with("Export impossible\u00a0: ")) << refused.error().fr;
  EXPECT_FALSE(fs::exists(file));
}

// A step the start refused (here a recording that is not a number) is shown as refused: an export
// refuses it with the same reason rather than pass on an archive that no import takes, whether the
// keeper read it in this run or not.
TEST(SystemsExport, AStepTheStartRefusedIsNotExported) {
  for (const bool read_here : {true, false}) {
    SCOPED_TRACE(read_here ? "read by the keeper" : "never read in this run");
    Home home;
    const auto recording = home.data / "mesures" / "systeme-0123456789ab" / "brute" / "enregistrement-0.wav";
    write_file(recording, wav_of({0.5f, std::numeric_limits<float>::quiet_NaN()}, kept_test::RATE));
    app::kept::Store kept(home.data.path());
    if (read_here) {
      app::systems::SystemsRig{home.store}.kept_store() = &kept;
      const auto loaded = read_at_start(kept);
      ASSERT_TRUE(loaded.not_read[0]);
    }
    const auto file = home.data / "salon.quellor";
    const auto refused = home.store.export_system("0123456789ab", file);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().en.starts_with("Could not export: this system's kept measurements cannot be read back ("))
        << refused.error().en;
    EXPECT_NE(refused.error().en.find(recording.string() + ": sample 1 is not a number"), std::string::npos)
        << refused.error().en;
    EXPECT_NE(refused.error().fr.find("l'échantillon 1 n'est pas un nombre"), std::string::npos) << refused.error().fr;
    EXPECT_FALSE(fs::exists(file));
  }
}

// Export and import follow one rule: the archive holds exactly the files of each kept folder that its
// record names (and the acceptance), whatever else lies beside them, and an import takes it whole.
TEST(SystemsExport, WhatAnExportWritesAnImportTakes) {
  Home home;
  const auto raw = home.data / "mesures" / "systeme-0123456789ab" / "brute";
  ASSERT_TRUE(app::kept::write_accepted(raw, app::kept::TimePoint(std::chrono::seconds(1'781'000'000))));
  // Files a save of ours could have named, and others, that the record does not name.
  for (const auto* stray : {"boucle-7.wav", "enregistrement-3.wav", "sub-repris-0.wav", "notes.txt"}) {
    write_file(raw / stray, wav_of({0.5f}, kept_test::RATE));
  }
  const auto file = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  EXPECT_EQ(names_in(file), (std::vector<std::string>{"systeme.json", "calibration.txt",
                                                      "mesures/brute/enregistrement-0.wav", "mesures/brute/eq-acceptee.txt",
                                                      "mesures/brute/mesure.json", "mesures/finale/mesure.json"}));
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto imported = store.import_system(file, {});
  ASSERT_TRUE(imported) << imported.error().en;
  ASSERT_TRUE(store.export_system("0123456789ab", other / "again.quellor"));
  EXPECT_EQ(entries_of(other / "again.quellor").size(), entries_of(file).size());
  for (const auto& e : entries_of(file)) {
    if (!e.name.starts_with("mesures/")) continue;
    auto installed = e.name;
    installed.replace(0, 8, "mesures/systeme-0123456789ab/");
    EXPECT_EQ(read_file(other / installed), e.content) << e.name;
  }
}

// A close gives up an import under way: the thread ends at its next file, refused as stopped, and
// what it staged goes (a kill leaves that to the next start's settling).
TEST(SystemsImport, AStoppedImportEndsAtOnceAndLeavesNothingStaged) {
  Home home;
  const auto file = home.data.path().parent_path() / fmt::format("{}.quellor", home.data.path().filename().string());
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  TempFolder other;
  std::stop_source stop;
  stop.request_stop();
  const auto before = tree(other.path());
  const auto staged = app::systems::stage_import(file, other.path(), {}, std::nullopt, {}, stop.get_token());
  ASSERT_FALSE(staged);
  EXPECT_EQ(staged.error().en, "Could not import: the import stopped");
  EXPECT_EQ(staged.error().fr, "Import impossible\u00a0: l'import a été arrêté");
  EXPECT_EQ(tree(other.path()), before);

  // Through the window's thread: stopped whenever it is, never taken in; the start settles the rest.
  auto store = Systems::open(other.path());
  auto pending = std::make_unique<app::systems::PendingImport>(store, file, std::vector<std::string>{});
  pending->stop();
  pending.reset();  // joins the thread
  fs::remove(file);
  app::systems::settle_imports(other.path());
  EXPECT_TRUE(Systems::open(other.path()).records().empty());
  for (const auto& folder : {other / "systemes", other / "mesures"}) {
    if (!fs::exists(folder)) continue;
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_FALSE(e.path().has_extension()) << e.path();
  }
}

namespace {

// The lines logged while it lives, formatted without their time.
class LogCapture {
 public:
  LogCapture() : previous_(spdlog::default_logger()) {
    auto logger = std::make_shared<spdlog::logger>("exchange", sink_);
    logger->set_pattern("%l %v");
    spdlog::set_default_logger(std::move(logger));
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  ~LogCapture() { spdlog::set_default_logger(previous_); }
  std::vector<std::string> lines() const { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::logger> previous_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
};

bool logged(const std::vector<std::string>& lines, std::string_view level, std::string_view part) {
  return std::ranges::any_of(lines, [&](const std::string& l) {
    return l.starts_with(level) && l.find(part) != std::string::npos;
  });
}

}  // namespace

// The calibration copy is bounded alike on both sides: a copy at the bound goes through, and one
// past it, which the import would refuse, refuses the export rather than leave it out of an
// archive whose record names it.
TEST(SystemsExport, ACalibrationCopyTheImportWouldRefuseRefusesTheExport) {
  constexpr std::size_t BOUND = 4 << 20;
  Home home;
  const auto copy = home.data / "systemes" / "0123456789ab" / "calibration.txt";
  const auto file = home.data / "salon.quellor";
  write_file(copy, std::string(BOUND, '1'));
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto imported = store.import_system(file, {});
  ASSERT_TRUE(imported) << imported.error().en;
  EXPECT_EQ(read_file(other / "systemes" / "0123456789ab" / "calibration.txt").size(), BOUND);

  const auto earlier = read_file(file);
  write_file(copy, std::string(BOUND + 1, '1'));
  const auto refused = home.store.export_system("0123456789ab", file);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().en,
            "Could not export: the copy \"calibration.txt\" of the microphone calibration is larger than the 4 MiB "
            "a calibration file can have. Choose the calibration file again, then export.");
  EXPECT_EQ(refused.error().fr,
            "Export impossible\u00a0: la copie «\u00a0calibration.txt\u00a0» de la calibration du micro dépasse les "
            "4\u00a0Mio qu'un fichier de calibration peut avoir. Choisissez à nouveau le fichier de calibration, "
            "puis exportez.");
  EXPECT_EQ(read_file(file), earlier);
}

// The peak of the memory the sanitizer's allocator holds while `work` runs, above what it held before;
// none in a build without it.
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator statistics and hooks (its own header is not installed beside the compiler).
extern "C" {
std::size_t __sanitizer_get_current_allocated_bytes();
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                              void (*free_hook)(const volatile void*));
}
namespace {
std::atomic<bool> watching{false};
std::atomic<std::size_t> peak{0};
void on_malloc(const volatile void*, std::size_t) {
  if (!watching.load(std::memory_order_relaxed)) return;
  const auto now = __sanitizer_get_current_allocated_bytes();
  auto seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
void on_free(const volatile void*) {}

std::optional<std::size_t> peak_while(const std::function<void()>& work) {
  static const bool hooked = [] { return __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0; }();
  if (!hooked) return std::nullopt;
  const auto before = __sanitizer_get_current_allocated_bytes();
  peak = before;
  watching = true;
  work();
  watching = false;
  return peak.load() - before;
}
#else
namespace {
std::optional<std::size_t> peak_while(const std::function<void()>& work) {
  work();
  return std::nullopt;
}
#endif

// Seconds with one decimal, as the French texts write them.
std::string decimal_comma(double seconds) {
  auto text = fmt::format("{:.1f}", seconds);
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

// A kept record whose first take plays `sweeps` sweeps of `seconds` each at `rate`, recorded at that
// rate: the program's segments and the take's starts as a run lays them out.
std::string kept_with_take(const app::kept::Kept& real, std::size_t sweeps, double seconds, std::uint32_t rate) {
  auto kept = real;
  auto& r = kept.measured.front();
  r.program.rate = rate;
  r.take.in_rate = rate;
  r.take.out_rate = rate;
  r.program.segments.clear();
  const auto samples = [&](double s) { return static_cast<std::uint64_t>(s * rate); };
  r.program.segments.push_back({measure::program::Signal::silence(), 1, samples(0.5)});
  r.program.segments.push_back({measure::program::Signal::reference(), 1, samples(0.5)});
  for (std::size_t n = 0; n < sweeps; ++n) {
    r.program.segments.push_back(
        {measure::program::Signal::sweep({20.0, 20000.0, seconds}), 1, samples(seconds)});
    r.program.segments.push_back({measure::program::Signal::silence(), 1, samples(1.5)});
  }
  r.take.starts.clear();
  std::uint64_t at = 0;
  for (const auto& segment : r.program.segments) {
    r.take.starts.push_back(at);
    at += segment.len;
  }
  return *app::kept::to_text(kept);
}

}  // namespace

// An import unpacks no more than this edition's measurements can hold, and refuses from the kept
// record alone what is over, before unpacking or decoding any recording (here not even audio): a
// take longer than a measurement here lasts, a recording larger than its take at its rate can be,
// a kept record larger than one a run writes. The rate decides nothing by itself: a take at
// 768 kHz goes on to be decoded.
TEST(SystemsImport, WhatAnImportUnpacksIsBoundedByWhatAMeasurementHereHolds) {
  Home home;
  const auto exported = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", exported));
  const auto real = entries_of(exported);
  const auto kept_at = std::ranges::find(real, std::string("mesures/brute/mesure.json"), &Entry::name);
  ASSERT_NE(kept_at, real.end());
  const auto kept = app::kept::kept_from_text(kept_at->content);
  ASSERT_TRUE(kept && kept->measured.size() == 1);
  const auto with = [&](std::string record, std::string recording) {
    auto entries = real;
    for (auto& e : entries) {
      if (e.name == "mesures/brute/mesure.json") e.content = record;
      if (e.name == "mesures/brute/enregistrement-0.wav") e.content = recording;
    }
    return entries;
  };
  const std::string no_wav(4096, '\0');
  const std::string not_ours = "This file is not a system exported by the app: its entry ";

  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::string en;
    std::string fr;
  };
  const std::vector<Case> cases = {
      {"nine sweeps of a minute", with(kept_with_take(*kept, 9, 60.0, 192'000), no_wav),
       not_ours + fmt::format("\"mesures/brute/mesure.json\" declares a measurement of 555 s, longer than the {} s that a "
                              "measurement lasts here.",
                              std::ceil(app::kept::EDITION_TAKE_S)),
       fmt::format("une mesure de 555\u00a0s, plus longue que les {}\u00a0s", std::ceil(app::kept::EDITION_TAKE_S))},
      // Just over the limit, whole seconds would read the same for both: a tenth tells them apart.
      {"a take a tenth of a second too long",
       with(kept_with_take(*kept, 2, (app::kept::EDITION_TAKE_S + 0.1 - 4.0) / 2, 48'000), no_wav),
       not_ours + fmt::format("\"mesures/brute/mesure.json\" declares a measurement of {:.1f} s, longer than the "
                              "{:.1f} s that a measurement lasts here.",
                              app::kept::EDITION_TAKE_S + 0.1, app::kept::EDITION_TAKE_S),
       fmt::format("une mesure de {}\u00a0s, plus longue que les {}\u00a0s",
                   decimal_comma(app::kept::EDITION_TAKE_S + 0.1), decimal_comma(app::kept::EDITION_TAKE_S))},
      {"a recording larger than its take at its rate",
       with(kept_with_take(*kept, 3, 5.0, 384'000), std::string(app::kept::recording_limit(
                                                                    *app::kept::kept_from_text(kept_with_take(*kept, 3, 5.0, 384'000))
                                                                         ->measured.begin()) +
                                                                    1,
                                                                '\0')),
       not_ours + "\"mesures/brute/enregistrement-0.wav\" is larger than the ",
       "\u00a0s à 384\u00a0000\u00a0Hz peut avoir."},
      {"a kept record larger than a run writes",
       with(kept_at->content + std::string(app::kept::EDITION_RECORD_LIMIT - kept_at->content.size() + 1, ' '), no_wav),
       not_ours + "\"mesures/brute/mesure.json\" is larger than the " +
           app::text::whole_each(app::kept::EDITION_RECORD_LIMIT)[1] + " bytes it can have.",
       "son élément «\u00a0mesures/brute/mesure.json\u00a0» dépasse les " +
           app::text::whole_each(app::kept::EDITION_RECORD_LIMIT)[0] + "\u00a0octets"},
      {"the highest rate a record may say, decoded", with(kept_with_take(*kept, 3, 5.0, 768'000), no_wav),
       "mesures/brute/enregistrement-0.wav: ", "mesures/brute/enregistrement-0.wav"},
  };
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto before = tree(other.path());
  const auto file = other.path().parent_path() / fmt::format("{}.quellor", other.path().filename().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    make_zip(file, c.entries);
    const auto imported = store.import_system(file, {});
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().en.find(c.en), std::string::npos) << imported.error().en;
    EXPECT_NE(imported.error().fr.find(c.fr), std::string::npos) << imported.error().fr;
    EXPECT_EQ(tree(other.path()), before);
  }
  fs::remove(file);
}

// A small archive that declares far more than a measurement here can hold costs the import no more
// memory than its own bytes and its records: the recordings it declares, zeros that would unpack
// to tens of MB each, are never unpacked.
TEST(SystemsImport, AnArchiveDeclaringMoreThanAMeasurementHoldsIsRefusedInLittleMemory) {
  Home home;
  const auto exported = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", exported));
  auto entries = entries_of(exported);
  const auto kept_at = std::ranges::find(entries, std::string("mesures/brute/mesure.json"), &Entry::name);
  const auto recording = std::ranges::find(entries, std::string("mesures/brute/enregistrement-0.wav"), &Entry::name);
  ASSERT_NE(kept_at, entries.end());
  ASSERT_NE(recording, entries.end());
  const auto kept = app::kept::kept_from_text(kept_at->content);
  ASSERT_TRUE(kept);
  constexpr std::size_t DECLARED = 48 << 20;
  constexpr std::size_t SMALL = 8 << 20;
  recording->content = std::string(DECLARED, '\0');
  entries.push_back({"mesures/brute/boucle-0.wav", recording->content});

  TempFolder other;
  auto store = Systems::open(other.path());
  const auto file = other.path().parent_path() / fmt::format("{}.quellor", other.path().filename().string());
  // A take as long as a start still reads (which would let each recording be 460 MB), and one of
  // this edition whose recordings are declared far larger than it can make.
  for (const auto& [record, refusal] :
       {std::pair{kept_with_take(*kept, 9, 60.0, 192'000), std::string("declares a measurement of 555 s")},
        std::pair{kept_with_take(*kept, 3, 5.0, 48'000), std::string("bytes a recording of 23 s at 48,000 Hz can have.")}}) {
    kept_at->content = record;
    make_zip(file, entries);
    ASSERT_LT(fs::file_size(file), std::uintmax_t{1} << 20);
    std::expected<app::systems::Imported, i18n::Message> imported;
    const auto used = peak_while([&] { imported = store.import_system(file, {}); });
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().en.find(refusal), std::string::npos) << imported.error().en;
    if (used) {
      EXPECT_LT(*used, SMALL);
    }
  }
  fs::remove(file);
}

// An export and an import each leave a line in the log, done or refused.
TEST(SystemsExchange, ExportAndImportEachLogTheirOutcome) {
  Home home;
  const auto file = home.data / "salon.quellor";
  TempFolder other;
  auto store = Systems::open(other.path());
  LogCapture log;
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  ASSERT_FALSE(home.store.export_system("ffffffffffff", file));
  ASSERT_TRUE(store.import_system(file, {}));
  ASSERT_FALSE(store.import_system(other / "missing.quellor", {}));
  // Through the window's thread as well.
  {
    app::systems::PendingImport pending(store, file, {});
    std::optional<std::expected<app::systems::Imported, i18n::Message>> done;
    for (int i = 0; i < 3000 && !done; ++i) {
      done = pending.take(store);
      if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(done && *done);
  }
  const auto lines = log.lines();
  EXPECT_TRUE(logged(lines, "info", "system 0123456789ab: exported to " + file.string())) << testing::PrintToString(lines);
  EXPECT_TRUE(logged(lines, "warning", "system ffffffffffff: not exported to " + file.string() + ": Unknown system."))
      << testing::PrintToString(lines);
  const auto imported = "info system 0123456789ab: imported from " + file.string();
  EXPECT_EQ(std::ranges::count(lines, imported + "\n"), 1) << testing::PrintToString(lines);
  // The second replaces the measurements the first installed, and says where they went.
  const auto replaced = std::ranges::find_if(lines, [&](const std::string& l) {
    return l.starts_with(imported + ", the measurements it replaced set aside in historique/");
  });
  ASSERT_NE(replaced, lines.end()) << testing::PrintToString(lines);
  EXPECT_EQ(*replaced, fmt::format("{}, the measurements it replaced set aside in historique/{}\n", imported,
                                   app::systems::stamp(store.records()[0].history.back())));
  EXPECT_TRUE(logged(lines, "warning", "import of " + (other / "missing.quellor").string() + " refused: Could not import: "))
      << testing::PrintToString(lines);
}

namespace {

// A record with `entries` calibration dates: a few bytes each compact, some more once indented.
std::string with_history(std::size_t entries) {
  auto text = json(salon());
  text.erase(text.find_last_of('}'));
  text.erase(text.find("  \"history\""));
  text += "  \"history\": [";
  for (std::size_t i = 0; i < entries; ++i) text += i == 0 ? "1" : ",1";
  return text + "]\n}";
}

// The record's text without its blanks (it has none in its strings): as another tool could write it.
std::string compact(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

// One rule for what a record may hold at the import and at the start: what an import takes is read
// at the next start, and what the start would refuse the import refuses, in the same words.
TEST(SystemsImport, ARecordTheImportTakesIsReadAtTheNextStart) {
  std::string long_name;
  for (int i = 0; i < 1'500'000; ++i) long_name += "é";
  auto named = salon();
  named.name = long_name;
  named.cal.reset();
  auto crowded = salon();
  crowded.cal.reset();
  for (int i = 0; i < 70'174; ++i) crowded.units.push_back({fmt::format("S{}", i), "7qx", std::nullopt});
  // Compact within the bound, past it once indented as a save writes it.
  const auto grown = with_history(1'000'000);
  ASSERT_LT(grown.size(), app::systems::RECORD_LIMIT);

  struct Case {
    const char* what;
    std::string record;
    std::optional<std::string> refusal;  // none: taken
  };
  const std::vector<Case> cases = {
      {"a name of 3 000 000 bytes", *app::systems::to_json_text(named), std::nullopt},
      {"70 176 units", compact(json(crowded)),
       "Could not import: the system counts 70,176 amplifiers, while a system has at most 4"},
      {"a history that grows past the bound once saved", grown, "Could not import: the system would take "},
      {"a record cut short", json(salon()).substr(0, 200), "Could not import: the file systeme.json is damaged or cut short at line "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder data;
    auto store = Systems::open(data.path());
    const auto file = data.path().parent_path() / fmt::format("{}.quellor", data.path().filename().string());
    make_zip(file, {{"systeme.json", c.record}});
    const auto imported = store.import_system(file, {});
    fs::remove(file);
    if (c.refusal) {
      ASSERT_FALSE(imported);
      EXPECT_TRUE(imported.error().en.starts_with(*c.refusal)) << imported.error().en;
      EXPECT_FALSE(fs::exists(data / "systemes" / "0123456789ab"));
      continue;
    }
    ASSERT_TRUE(imported) << imported.error().en;
    const auto again = Systems::open(data.path());
    EXPECT_TRUE(again.read_failures().empty());
    EXPECT_EQ(again.records(), store.records());
    ASSERT_EQ(again.records().size(), 1u);
    EXPECT_EQ(again.records()[0].name, long_name.substr(0, app::systems::NAME_LIMIT - 1));
  }
}

// Names from the archive reach the log escaped: an entry named with a line feed and a terminal
// escape cannot forge an "imported" line, nor drive the terminal the log is read in.
TEST(SystemsExchange, AnEntryNameWithANewlineIsEscapedInTheLog) {
  TempFolder data;
  auto store = Systems::open(data.path());
  const auto file = data.path().parent_path() / fmt::format("{}.quellor", data.path().filename().string());
  const std::string forged = "x\ninfo system ffffffffffff: imported from \x1b[8mevil";
  make_zip(file, {{"systeme.json", json(salon())}, {"mesures/" + forged, "0"}});
  LogCapture log;
  ASSERT_FALSE(store.import_system(file, {}));
  fs::remove(file);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  for (const auto& line : lines) {
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
  EXPECT_TRUE(logged(lines, "warning", "x\\ninfo system ffffffffffff: imported from \\x1b[8mevil"))
      << testing::PrintToString(lines);
}

// An import the program's close cut short, before or after its thread was done, leaves a line in
// the log, and nothing of it staged.
TEST(SystemsImport, AnImportCutShortByACloseIsLogged) {
  Home home;
  const auto file = home.data.path().parent_path() / fmt::format("{}.quellor", home.data.path().filename().string());
  ASSERT_TRUE(home.store.export_system("0123456789ab", file));
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped under way" : "done, never taken in");
    TempFolder other;
    auto store = Systems::open(other.path());
    LogCapture log;
    auto pending = std::make_unique<app::systems::PendingImport>(store, file, std::vector<std::string>{});
    if (stopped) {
      pending->stop();
    } else {
      // Its stages written: the thread is done, or about to be.
      for (int i = 0; i < 3000 && !fs::exists(other / "mesures" / "systeme-0123456789ab.import"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    pending.reset();
    EXPECT_TRUE(logged(log.lines(), "warning", "import of " + file.string() + " cut short by the close"))
        << testing::PrintToString(log.lines());
    EXPECT_FALSE(fs::exists(other / "systemes" / "0123456789ab.import"));
    EXPECT_FALSE(fs::exists(other / "mesures" / "systeme-0123456789ab.import"));
    EXPECT_TRUE(Systems::open(other.path()).records().empty());
  }
  fs::remove(file);
}

// A calibration copy missing from the record's folder, or there but unreadable: the archive's
// record names none, so that the archive and its record agree, the system and its measurements
// still travel, and the export says what it left out and why.
TEST(SystemsExport, ACalibrationCopyThatIsMissingOrUnreadableIsLeftOutOfTheRecordToo) {
  struct Case {
    const char* what;
    bool folder_in_its_place;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"missing", false,
       "The file holds no microphone calibration: the system's copy \"calibration.txt\" is missing from this computer. "
       "Choose the calibration file again with the system connected for a later export to hold it."},
      {"a folder in its place", true,
       "The file holds no microphone calibration: the system's copy \"calibration.txt\" cannot be read ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Home home;
    const auto copy = home.data / "systemes" / "0123456789ab" / "calibration.txt";
    const auto file = home.data / "salon.quellor";
    fs::remove(copy);
    if (c.folder_in_its_place) fs::create_directories(copy);
    const auto exported = home.store.export_system("0123456789ab", file);
    ASSERT_TRUE(exported) << exported.error().en;
    ASSERT_TRUE(exported->note);
    EXPECT_TRUE(exported->note->en.starts_with(c.note)) << exported->note->en;
    EXPECT_TRUE(exported->note->fr.starts_with("Le fichier ne contient pas de calibration du micro")) << exported->note->fr;
    const auto entries = entries_of(file);
    EXPECT_EQ(std::ranges::count(entries, std::string("calibration.txt"), &Entry::name), 0);
    const auto record = app::systems::record_from_json_text(entries.at(0).content);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->cal);
    TempFolder other;
    auto store = Systems::open(other.path());
    ASSERT_TRUE(store.import_system(file, {}));
    EXPECT_FALSE(store.records().at(0).cal);
    // The store keeps its own record as it was.
    EXPECT_TRUE(home.store.record("0123456789ab")->cal);
  }
}

namespace {

// The entry's header fields, in its local header and in the central directory alike (so that the
// archive stays consistent): the CRC-32 and the size it declares once unpacked.
enum class Field { Crc, Size };

void patch_entry(std::string& bytes, std::string_view name, Field field, std::uint32_t value) {
  const auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  };
  int patched = 0;
  for (const auto& [signature, name_at, crc_at, size_at] :
       {std::tuple{std::string("PK\x03\x04", 4), 30, 14, 22}, std::tuple{std::string("PK\x01\x02", 4), 46, 16, 24}}) {
    for (auto at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
      if (bytes.compare(at + name_at, name.size(), name) != 0) continue;
      put(at + (field == Field::Crc ? crc_at : size_at));
      ++patched;
    }
  }
  ASSERT_EQ(patched, 2) << name;
}

}  // namespace

// A file that begins as an export but that is cut short or damaged is said to be so, not to be
// another kind of file; an entry that unpacks to more than it declares is refused with the bound
// it is held to, grouped as the window writes numbers, and one that unpacks to other than it
// declares within it, or whose check fails, as damaged.
TEST(SystemsImport, ADamagedOrCutShortArchiveIsSaidToBeSo) {
  Home home;
  const auto exported = home.data / "salon.quellor";
  ASSERT_TRUE(home.store.export_system("0123456789ab", exported));
  const auto real = read_file(exported);
  ASSERT_GT(real.size(), 1000u);
  TempFolder scratch;
  const auto zipped = [&](const std::vector<Entry>& entries) {
    make_zip(scratch / "x.zip", entries);
    return read_file(scratch / "x.zip");
  };
  const auto patched = [&](std::string bytes, std::string_view name, Field field, std::uint32_t value) {
    patch_entry(bytes, name, field, value);
    return bytes;
  };
  const std::string damaged = "This file is damaged or cut short: it begins as a system exported by the app, but the "
                              "rest cannot be read. Copy it again from where it came, or export the system again.";
  const std::string entry_damaged = "This file is damaged: its entry \"systeme.json\" does not unpack to what it "
                                    "declares. Copy it again from where it came, or export the system again.";
  const auto record = json(salon());
  const std::string huge = record + std::string(app::systems::RECORD_LIMIT, ' ');
  struct Case {
    const char* what;
    std::string bytes;
    std::string en;
    std::string fr;
  };
  const std::vector<Case> cases = {
      {"the first half of an export", real.substr(0, real.size() / 2), damaged,
       "Ce fichier est endommagé ou incomplet\u00a0: il commence comme un système exporté par l'app"},
      {"an export cut inside its record's header", real.substr(0, 44), damaged, "endommagé ou incomplet"},
      {"another archive cut short", zipped({{"notes.txt", std::string(4000, 'n')}}).substr(0, 2000),
       "This file is not a system exported by the app: that is the .quellor file written by \"Export…\" in this window.",
       "Ce fichier n'est pas un système exporté par l'app"},
      {"a record declaring a few bytes, holding more than a record can have",
       patched(zipped({{"systeme.json", huge}}), "systeme.json", Field::Size, 6963),
       "This file is not a system exported by the app: its entry \"systeme.json\" is larger than the 4,194,304 bytes "
       "it can have.",
       "dépasse les " + app::text::whole_each(app::systems::RECORD_LIMIT)[0] + "\u00a0octets qu'il peut avoir."},
      {"a record declaring fewer bytes than it holds",
       patched(zipped({{"systeme.json", record}}), "systeme.json", Field::Size, 100), entry_damaged,
       "Ce fichier est endommagé\u00a0: son élément «\u00a0systeme.json\u00a0» ne se décompresse pas"},
      {"a record whose check fails", patched(zipped({{"systeme.json", record}}), "systeme.json", Field::Crc, 12345),
       entry_damaged, "endommagé"},
  };
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto before = tree(other.path());
  const auto file = scratch / "chosen.quellor";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(file, c.bytes);
    const auto imported = store.import_system(file, {});
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().en, c.en);
    EXPECT_NE(imported.error().fr.find(c.fr), std::string::npos) << imported.error().fr;
    EXPECT_EQ(tree(other.path()), before);
  }
}

// A start and an import hold a record to one rule in one order: what no amplifier takes is left
// out first, then what is left is bounded. A record over the bound only through a name longer
// than a system's (as compact text, within what is read) is taken by both, its name cut alike.
TEST(SystemsImport, AStartAndAnImportTakeTheSameRecords) {
  auto named = salon();
  named.cal.reset();
  const auto compact = [](const Record& r) { return nlohmann::ordered_json::parse(json(r)).dump(); };
  named.name = std::string(app::systems::RECORD_LIMIT - compact(named).size() - 16, 'n');
  const auto text = compact(named);
  ASSERT_LE(text.size(), app::systems::RECORD_LIMIT);
  ASSERT_GT(json(named).size(), app::systems::RECORD_LIMIT);

  TempFolder started;
  write_file(started / "systemes" / "0123456789ab" / "systeme.json", text);
  const auto at_start = Systems::open(started.path()).records();

  TempFolder imported_into;
  auto store = Systems::open(imported_into.path());
  const auto file = imported_into.path().parent_path() / fmt::format("{}.quellor", imported_into.path().filename().string());
  make_zip(file, {{"systeme.json", text}});
  const auto imported = store.import_system(file, {});
  fs::remove(file);
  ASSERT_TRUE(imported) << imported.error().en;

  ASSERT_EQ(at_start.size(), 1u);
  EXPECT_EQ(at_start[0].name.size(), app::systems::NAME_LIMIT);
  EXPECT_EQ(store.records(), at_start);
  EXPECT_EQ(Systems::open(imported_into.path()).records(), at_start);
}

// The chosen file is read once: a large file that is no archive costs the import its own size in
// memory before it is refused, not twice that.
TEST(SystemsImport, TheChosenFileIsHeldOnceInMemory) {
  constexpr std::size_t SIZE = 32 << 20;
  TempFolder other;
  auto store = Systems::open(other.path());
  const auto file = other.path().parent_path() / fmt::format("{}.quellor", other.path().filename().string());
  write_file(file, std::string(SIZE, 'x'));
  std::expected<app::systems::Imported, i18n::Message> imported;
  const auto used = peak_while([&] { imported = store.import_system(file, {}); });
  fs::remove(file);
  ASSERT_FALSE(imported);
  EXPECT_TRUE(imported.error().en.starts_with("This file is not a system exported by the app")) << imported.error().en;
  if (used) {
    EXPECT_LT(*used, SIZE + SIZE / 4);
  }
}

// A close at any moment of a large import ends it promptly, its recordings being unpacked or read
// back: refused as stopped, nothing of it staged or installed.
TEST(SystemsImport, ACloseDuringALargeImportEndsItPromptly) {
  TempFolder data;
  {
    auto store = Systems::open(data.path());
    store.add(salon());
    store.save("0123456789ab");
    write_file(data / "systemes" / "0123456789ab" / "calibration.txt", "20 0.5\n");
    ASSERT_TRUE(app::kept::save(kept_test::results_of({{app::measurement::Side::Left, "A1"},
                                                       {app::measurement::Side::Right, "A2"}},
                                                      30),
                                data / "mesures" / "systeme-0123456789ab" / "brute"));
    ASSERT_TRUE(store.export_system("0123456789ab", data / "salon.quellor"));
  }
  const auto file = data / "salon.quellor";
  struct Moment {
    const char* what;
    std::string seen;  // below the data folder the import goes into
  };
  for (const auto& [what, seen] : {Moment{"unpacking the recordings", "mesures/systeme-0123456789ab.import/brute"},
                                   Moment{"reading them back", "mesures/systeme-0123456789ab.import/brute/mesure.json"}}) {
    SCOPED_TRACE(what);
    TempFolder other;
    std::stop_source stop;
    std::expected<app::systems::StagedImport, i18n::Message> staged;
    std::atomic<bool> done{false};
    std::jthread worker([&] {
      staged = app::systems::stage_import(file, other.path(), {}, std::nullopt, {}, stop.get_token());
      done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done && !fs::exists(other / seen) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    const auto asked = std::chrono::steady_clock::now();
    stop.request_stop();
    worker.join();
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_FALSE(staged) << "done before the close";
    EXPECT_EQ(staged.error().en, "Could not import: the import stopped");
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_FALSE(fs::exists(other / "systemes"));
    EXPECT_FALSE(fs::exists(other / "mesures"));
  }
}
