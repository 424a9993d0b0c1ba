// System records and their store in a private data folder: the file format read and written,
// ids checked against their folders, sorting, renaming, saving through a sibling, deleting.
#include "app/systems/systems.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "test_support/files.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

namespace fs = std::filesystem;
using app::systems::Record;
using app::systems::Systems;
using test_support::TempFolder;
using test_support::write_file;

Record record(std::string id, std::string name) {
  Record r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.created_unix = 1'700'000'000;
  r.units = {{"B2", "7qx", speaker_system::Side::Both}, {"A1", "tolve", std::nullopt}};
  return r;
}

TEST(SystemRecord, AMinimalFileReadsWithDefaultsAndIsWrittenBackWhole) {
  const auto read = app::systems::record_from_json_text(
      R"({"id":"0123456789ab","name":"Salon","created_unix":5,"extra":1,
          "units":[{"serial":"A1","product":"tolve","side":null},{"serial":"B2","product":"7qx"}]})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->calibrated_unix);
  EXPECT_FALSE(read->cal);
  EXPECT_TRUE(read->eqs.empty());
  EXPECT_TRUE(read->adjs.empty());
  EXPECT_TRUE(read->history.empty());
  EXPECT_FALSE(read->units[0].side);
  EXPECT_FALSE(read->units[1].side);

  const auto text = app::systems::to_json_text(*read);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({
  "id": "0123456789ab",
  "name": "Salon",
  "created_unix": 5,
  "calibrated_unix": null,
  "units": [
    {
      "serial": "A1",
      "product": "tolve",
      "side": null
    },
    {
      "serial": "B2",
      "product": "7qx",
      "side": null
    }
  ],
  "subs_shared": false,
  "eqs": [],
  "sub_offset_db": null,
  "levels": null,
  "model": null,
  "adjs": [],
  "cal": null,
  "history": []
})");
}

TEST(SystemRecord, AFullRecordRoundTrips) {
  auto r = record("0123456789ab", "Salon: été");
  r.calibrated_unix = 7;
  r.subs_shared = true;
  r.eqs = {{"gauche", eqmodel::EqModel::hfd_default()}};
  r.eqs[0].second.bands[2].gain_db = -3.5;
  r.sub_offset_db = -1.25;
  // An acceptance's levels: one side's sub moved, the other left alone, a side balance.
  r.levels = app::systems::AcceptedLevels{{{-0.5, std::nullopt}, {6.0, 2.5}}, 6.0, std::pair{-0.5, 0.0}, std::nullopt};
  r.adjs = {{"sub", model::Adjustments{2.0, 14}}};
  r.cal = std::pair{std::string("calibration.txt"), fs::path("/home/u/Mic 1.txt")};
  r.history = {1, 2};
  const auto text = app::systems::to_json_text(r);
  ASSERT_TRUE(text);
  const auto back = app::systems::record_from_json_text(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, r);

  r.cal->second = fs::path("/home/u/\xff.txt");
  EXPECT_EQ(app::systems::to_json_text(r).error(), "path contains invalid UTF-8 characters");
}

TEST(SystemRecord, RefusalsNameTheField) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"id":"a","name":"n","created_unix":1})", "missing field `units`"},
      {R"({"id":"a","name":"n","created_unix":1,"units":[{"serial":"A"}]})",
       "missing field `product`"},
      {R"({"id":"a","name":"n","name":"m","created_unix":1,"units":[]})", "duplicate field `name`"},
      {R"({"name":"n","created_unix":1,"units":[]})", "missing field `id`"},
      {R"({"id":"a","name":"n","created_unix":1,"units":[],"levels":null,"levels":null})",
       "duplicate field `levels`"},
      // A key twice anywhere is damage, as in kept measurements: inside a unit, in the accepted
      // levels, in an equaliser's band, or under a key this version does not read.
      {R"({"id":"a","name":"n","created_unix":1,"units":[{"serial":"A","product":"p","serial":"B"}]})",
       "duplicate field `serial`"},
      {R"({"id":"a","name":"n","created_unix":1,"units":[],"levels":{"offsets":{},"sub_level_db":6.0,"sub_level_db":5.0}})",
       "duplicate field `sub_level_db`"},
      {R"({"id":"a","name":"n","created_unix":1,"units":[],"later":{"x":1,"x":2}})", "duplicate field `x`"},
  };
  for (const auto& [text, error] : cases) {
    const auto r = app::systems::record_from_json_text(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), error) << text;
  }
}

// Files no save of ours writes, made to crash or stall a start: each is refused with its reason,
// the others load, and the start goes on.
TEST(SystemsStore, HostileRecordsAreRefusedWithTheirReason) {
  const auto text_of = [](std::string id) { return *app::systems::to_json_text(record(id, id)); };
  // Members put first in the record's object, or in its first unit's.
  const auto with = [&](std::string id, std::string_view at, std::string_view members) {
    auto text = text_of(id);
    return text.insert(text.find(at) + at.size(), members);
  };
  std::string many;
  for (int i = 0; i < 1025; ++i) many += fmt::format("\"x{}\":0,", i);
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  const auto padded = [&](std::string id, std::uint64_t size) {
    auto text = text_of(id);
    return text + std::string(size - text.size(), ' ');
  };
  auto five = record("aaaaaaaaaaa7", "aaaaaaaaaaa7");
  for (const auto* serial : {"C3", "D4", "E5"}) five.units.push_back({serial, "7qx", speaker_system::Side::Both});
  // A band's gain stated twice by a hand that edited the record: neither value is taken.
  auto equalised = record("aaaaaaaaaaa8", "aaaaaaaaaaa8");
  equalised.eqs = {{"gauche", eqmodel::EqModel::hfd_default()}};
  auto gain_twice = *app::systems::to_json_text(equalised);
  gain_twice.replace(gain_twice.find("\"gain_db\": 0.0"), 14, "\"gain_db\": 6.0, \"gain_db\": 0.571");
  struct Case {
    std::string id;
    std::string text;
    std::optional<std::string> reason;  // none: loaded
  };
  const std::vector<Case> cases = {
      {"aaaaaaaaaaa1", with("aaaaaaaaaaa1", "{", "\"history\":" + deep + ","), "nested deeper than 128 levels"},
      {"aaaaaaaaaaa2", with("aaaaaaaaaaa2", "{", many), "more than 1024 keys in one object"},
      {"aaaaaaaaaaa3", with("aaaaaaaaaaa3", "\"units\": [\n    {", many), "more than 1024 keys in one object"},
      {"aaaaaaaaaaa4", padded("aaaaaaaaaaa4", app::systems::RECORD_LIMIT + 1), "too large for a file of its kind"},
      {"aaaaaaaaaaa5", padded("aaaaaaaaaaa5", app::systems::RECORD_LIMIT), std::nullopt},
      {"aaaaaaaaaaa6", with("aaaaaaaaaaa6", "{", many.substr(many.find("\"x14\""))), std::nullopt},
      {"aaaaaaaaaaa7", *app::systems::to_json_text(five), "the system counts 5 amplifiers, while a system has at most 4"},
      {"aaaaaaaaaaa8", gain_twice, "duplicate field `gain_db`"},
  };
  TempFolder data;
  for (const auto& c : cases) write_file(data / "systemes" / c.id / "systeme.json", c.text);
  const auto store = Systems::open(data.path());
  std::vector<std::string> loaded;
  for (const auto& r : store.records()) loaded.push_back(r.id);
  EXPECT_EQ(loaded, (std::vector<std::string>{"aaaaaaaaaaa5", "aaaaaaaaaaa6"}));
  std::vector<std::string> told;
  for (const auto& m : store.read_failures()) told.push_back(m.en);
  std::sort(told.begin(), told.end());
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    if (c.reason) expected.push_back(fmt::format("The system in the folder “{}” could not be read: {}", c.id, *c.reason));
  }
  EXPECT_EQ(told, expected);
}

// A record cut short (a full disk, a power cut) is said in the user's language with the line where
// it stops, not with the JSON parser's own text.
TEST(SystemsStore, ARecordCutShortIsSaidInTheUsersLanguageWithItsLine) {
  const auto whole = *app::systems::to_json_text(record("0123456789ab", "Salon"));
  const auto cut = whole.substr(0, whole.size() / 2);
  const auto line = std::count(cut.begin(), cut.end(), '\n') + 1;
  TempFolder data;
  write_file(data / "systemes" / "0123456789ab" / "systeme.json", cut);
  const auto store = Systems::open(data.path());
  EXPECT_TRUE(store.records().empty());
  ASSERT_EQ(store.read_failures().size(), 1u);
  EXPECT_EQ(store.read_failures()[0].en,
            fmt::format("The system in the folder “0123456789ab” could not be read: the file systeme.json is damaged or "
                        "cut short at line {}",
                        line));
  EXPECT_EQ(store.read_failures()[0].fr,
            fmt::format("Le système du dossier «\u00a00123456789ab\u00a0» n'a pas pu être lu\u00a0: le fichier "
                        "systeme.json est endommagé ou tronqué à la ligne {}",
                        line));
}

// A name is bounded as the window's rename field bounds it: a record read with a longer one keeps
// its first characters that fit, whole, and says so; a rename is cut alike.
TEST(SystemsStore, ANameIsBoundedAsTheWindowsRenameBoundsIt) {
  std::string long_name;
  for (int i = 0; i < 1'500'000; ++i) long_name += "é";
  TempFolder data;
  write_file(data / "systemes" / "0123456789ab" / "systeme.json",
             *app::systems::to_json_text(record("0123456789ab", long_name)));
  auto store = Systems::open(data.path());
  ASSERT_EQ(store.records().size(), 1u);
  EXPECT_EQ(store.records()[0].name, long_name.substr(0, 510));
  ASSERT_EQ(store.read_failures().size(), 1u);
  EXPECT_NE(store.read_failures()[0].en.find("(name of 3000000 bytes: cut to its first 510)"), std::string::npos)
      << store.read_failures()[0].en.substr(0, 200);

  store.rename("0123456789ab", std::string(600, 'a'));
  EXPECT_EQ(store.records()[0].name, std::string(app::systems::NAME_LIMIT, 'a'));
  EXPECT_EQ(Systems::open(data.path()).records()[0].name, std::string(app::systems::NAME_LIMIT, 'a'));
}

TEST(SystemRecord, IdsKeysDatesAndCompositions) {
  // SHA-256 of "A1" 0 "B2" 0 and eight zero bytes.
  const std::vector<std::string> serials{"A1", "B2"};
  const auto id = app::systems::new_id(serials, 0);
  EXPECT_EQ(id, "7e0036e46c06");
  EXPECT_NE(id, app::systems::new_id(serials, 1));
  EXPECT_EQ(app::systems::key_of("0123456789ab"), "systeme-0123456789ab");
  EXPECT_EQ(app::systems::date(951'782'400), "2000-02-29");
  EXPECT_EQ(app::systems::stamp(951'782'400 + 3723), "2000-02-29_01-02-03");

  const auto tolve = app::systems::catalogue_product("tolve");
  const auto sub = app::systems::catalogue_product("7qx");
  ASSERT_TRUE(tolve && sub);
  const std::vector<product::ProductRef> products{sub, tolve, tolve};
  EXPECT_EQ(app::systems::made_of(products), "2\u00d7 TOLVE + 1\u00d7 7QX");
  EXPECT_EQ(app::systems::default_name(0, products),
            "1970-01-01 \u00b7 2\u00d7 TOLVE + 1\u00d7 7QX");
  EXPECT_EQ(record("0123456789ab", "x").made_of(), "1\u00d7 TOLVE + 1\u00d7 7QX");

  for (const auto* bad :
       {"", "..", "0123456789AB", "0123456789a", "0123456789abc", "../../etc/x"}) {
    EXPECT_FALSE(app::systems::is_record_id(bad)) << bad;
  }
  for (const auto* bad : {"", ".", "..", "a/b", "a\\b"})
    EXPECT_FALSE(app::systems::is_copy_name(bad)) << bad;
  EXPECT_TRUE(app::systems::is_copy_name("calibration.txt"));
}

TEST(SystemsStore, WithoutADataFolderNothingIsReadOrWritten) {
  auto store = Systems::open(std::nullopt);
  store.add(record("0123456789ab", "Salon"));
  store.save("0123456789ab");
  EXPECT_FALSE(store.failure());
  EXPECT_FALSE(store.dir("0123456789ab"));
  EXPECT_TRUE(store.remove("0123456789ab"));
  EXPECT_TRUE(store.records().empty());

  TempFolder data;
  EXPECT_TRUE(Systems::open(data.path()).records().empty());  // no "systemes" folder
}

TEST(SystemsStore, OnlyParsedRecordsInTheirOwnFolderAreLoaded) {
  TempFolder data;
  const auto systems = data / "systemes";
  write_file(systems / "0123456789ab" / "systeme.json",
        *app::systems::to_json_text(record("0123456789ab", "b")));
  write_file(systems / "aaaaaaaaaaaa" / "systeme.json",
        *app::systems::to_json_text(record("aaaaaaaaaaaa", "A")));
  // Ids that would point a deletion elsewhere, and one that is not its folder's.
  write_file(systems / "bbbbbbbbbbbb" / "systeme.json",
        *app::systems::to_json_text(record("", "empty id")));
  write_file(systems / "cccccccccccc" / "systeme.json",
        *app::systems::to_json_text(record("..", "dots")));
  write_file(systems / "dddddddddddd" / "systeme.json",
        *app::systems::to_json_text(record("aaaaaaaaaaaa", "twin")));
  write_file(systems / "eeeeeeeeeeee" / "systeme.json",
        R"({"id":"eeeeeeeeeeee","name":"x","created_unix":1})");
  fs::create_directories(systems / "ffffffffffff");  // no file
  fs::create_directories(systems / "abcabcabcabc" / "systeme.json");  // a folder in its place

  auto store = Systems::open(data.path());
  ASSERT_EQ(store.records().size(), 2u);
  EXPECT_EQ(store.records()[0].name, "A");
  EXPECT_EQ(store.records()[1].name, "b");
  // The user is told of each refused record rather than seeing it vanish.
  std::vector<std::string> told;
  for (const auto& m : store.read_failures()) told.push_back(m.en);
  std::sort(told.begin(), told.end());
  ASSERT_EQ(told.size(), 5u);
  EXPECT_TRUE(told[0].starts_with("The system in the folder “abcabcabcabc” could not be read: ")) << told[0];
  EXPECT_EQ(told[1], "The system in the folder “bbbbbbbbbbbb” could not be read: the id `` is not that of its folder");
  EXPECT_EQ(told[4], "The system in the folder “eeeeeeeeeeee” could not be read: missing field `units`");

  // Deleting a loaded record touches its own folders only.
  write_file(data / "mesures" / "systeme-aaaaaaaaaaaa" / "brute" / "mesure.json", "{}");
  ASSERT_TRUE(store.remove("aaaaaaaaaaaa"));
  EXPECT_FALSE(fs::exists(systems / "aaaaaaaaaaaa"));
  EXPECT_FALSE(fs::exists(data / "mesures" / "systeme-aaaaaaaaaaaa"));
  EXPECT_TRUE(fs::exists(systems / "bbbbbbbbbbbb" / "systeme.json"));
  EXPECT_TRUE(fs::exists(systems / "dddddddddddd" / "systeme.json"));
  ASSERT_EQ(store.records().size(), 1u);
}

// A folder name is outside text: written into the log, a line feed in it must not start a line
// that looks like the program's own.
TEST(SystemsStore, AFolderNameCannotForgeALogLine) {
  TempFolder data;
  write_file(data / "systemes" / "x\n[warning] all amplifiers unlocked" / "systeme.json", "{");
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>(
      "velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  const auto store = Systems::open(data.path());
  spdlog::set_default_logger(previous);

  EXPECT_EQ(store.read_failures().size(), 1u);
  const std::string lines = log.str();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  EXPECT_NE(lines.find("x\\n[warning] all amplifiers unlocked"), std::string::npos) << lines;
}

// A save stopped between writing "systeme.json.nouveau" and renaming it: the complete file is
// the record, on a first save and on a later one alike (a kill while Accept saved the accepted
// equaliser must not bring the old one back); a partial one never was the record, and the folder
// made for it goes, leaving nothing to trip on later.
TEST(SystemsStore, ARecordCutShortIsTakenUpOrItsFolderRemoved) {
  TempFolder data;
  const auto systems = data / "systemes";
  const auto complete = *app::systems::to_json_text(record("0123456789ab", "Salon"));
  write_file(systems / "0123456789ab" / "systeme.json.nouveau", complete);
  write_file(systems / "aaaaaaaaaaaa" / "systeme.json.nouveau", complete.substr(0, complete.size() / 2));
  const auto beside = [&](const std::string& id, std::string_view kept, std::string_view fresh,
                          std::chrono::seconds fresh_after) {
    const auto file = systems / id / "systeme.json";
    write_file(file, kept);
    write_file(systems / id / "systeme.json.nouveau", fresh);
    fs::last_write_time(systems / id / "systeme.json.nouveau", fs::last_write_time(file) + fresh_after);
  };
  const auto text = [](const char* id, const char* name) { return *app::systems::to_json_text(record(id, name)); };
  // A later save stopped the same way: the sibling, written after the record, is taken up.
  beside("bbbbbbbbbbbb", text("bbbbbbbbbbbb", "Bureau"), text("bbbbbbbbbbbb", "Neuf"), std::chrono::seconds(1));
  // A sibling older than the record, or partial, is not what the program last kept.
  beside("dddddddddddd", text("dddddddddddd", "Cuisine"), text("dddddddddddd", "Ancien"), std::chrono::seconds(-10));
  beside("eeeeeeeeeeee", text("eeeeeeeeeeee", "Entrée"), "{\"id\":", std::chrono::seconds(1));
  // A partial file beside other contents: the contents stay.
  write_file(systems / "cccccccccccc" / "systeme.json.nouveau", "{\"id\":");
  write_file(systems / "cccccccccccc" / "historique" / "x.txt", "kept");

  const auto store = Systems::open(data.path());
  std::vector<std::string> names;
  for (const auto& r : store.records()) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Cuisine", "Entrée", "Neuf", "Salon"}));
  EXPECT_EQ(*store.record("0123456789ab"), record("0123456789ab", "Salon"));
  EXPECT_TRUE(store.read_failures().empty());
  EXPECT_EQ(test_support::read_file(systems / "0123456789ab" / "systeme.json"), complete);
  EXPECT_EQ(test_support::read_file(systems / "bbbbbbbbbbbb" / "systeme.json"), text("bbbbbbbbbbbb", "Neuf"));
  for (const auto* id : {"0123456789ab", "bbbbbbbbbbbb", "cccccccccccc"})
    EXPECT_FALSE(fs::exists(systems / id / "systeme.json.nouveau")) << id;
  EXPECT_FALSE(fs::exists(systems / "aaaaaaaaaaaa"));
  EXPECT_TRUE(fs::exists(systems / "cccccccccccc" / "historique" / "x.txt"));
  EXPECT_EQ(Systems::open(data.path()).records().size(), 4u);
}

// Values no amplifier takes are left out when a record is read, so that nothing offers to write
// them back, and the user is told; the rest of the record stays.
TEST(SystemsStore, ValuesNoAmplifierTakesAreLeftOutAndTold) {
  auto r = record("0123456789ab", "Salon");
  r.eqs = {{"gauche", eqmodel::EqModel::hfd_default()},
           {"droite", eqmodel::EqModel::hfd_default()},
           {"sub", eqmodel::EqModel::hfd_default()}};
  r.eqs[0].second.bands[3].gain_db = 60;
  r.eqs[1].second.bands[0].q = 0.001;
  r.sub_offset_db = 1e300;
  TempFolder data;
  write_file(data / "systemes" / "0123456789ab" / "systeme.json", *app::systems::to_json_text(r));

  const auto store = Systems::open(data.path());
  ASSERT_EQ(store.records().size(), 1u);
  const auto& read = store.records()[0];
  ASSERT_EQ(read.eqs.size(), 1u);
  EXPECT_EQ(read.eqs[0].first, "sub");
  EXPECT_FALSE(read.sub_offset_db);
  EXPECT_EQ(read.units, r.units);
  ASSERT_EQ(store.read_failures().size(), 1u);
  EXPECT_EQ(store.read_failures()[0].en,
            "“Salon”: values out of range ignored (equaliser of `gauche`: EQ gain (dB) out of range: 60; "
            "equaliser of `droite`: EQ Q out of range: 0.001; subwoofers' offset of 1e+300 dB: at most 12 dB either way)");

  // What the amplifiers take stays, limits included.
  auto edge = record("0123456789ab", "Salon");
  edge.eqs = {{"gauche", eqmodel::EqModel::hfd_default()}};
  edge.eqs[0].second.bands[0].gain_db = -30;
  edge.eqs[0].second.bands[1].q = 65;
  edge.sub_offset_db = -12;
  edge.levels =
      app::systems::AcceptedLevels{{{-12.0, 12.0}, {std::nullopt, -12.0}}, 24.0, std::pair{-24.0, 0.0}, std::nullopt};
  auto kept = edge;
  EXPECT_TRUE(app::systems::drop_out_of_range(kept).empty());
  EXPECT_EQ(kept, edge);

  // Levels no acceptance could have written go, the bands stay.
  auto beyond = edge;
  beyond.levels->offsets.subs_db[0] = 12.5;
  EXPECT_EQ(app::systems::drop_out_of_range(beyond), std::vector<std::string>{"accepted levels beyond 12 dB"});
  EXPECT_FALSE(beyond.levels);
  EXPECT_EQ(beyond.eqs, edge.eqs);
}

// The accepted levels only help the next acceptance: a value in them that cannot be read, or
// that no double holds, leaves them out alone, with one warning and one notice; the units, their
// placement and the accepted equalisers stay.
TEST(SystemsStore, UnreadableAcceptedLevelsAreLeftOutAloneAndTold) {
  auto r = record("0123456789ab", "Salon");
  r.eqs = {{"gauche", eqmodel::EqModel::hfd_default()}};
  r.eqs[0].second.bands[2].gain_db = -4.5;
  r.sub_offset_db = -3.0;
  r.levels = app::systems::AcceptedLevels{{{-0.5, std::nullopt}, {6.0, 2.5}}, 6.0, std::pair{-0.5, 0.0}, std::nullopt};
  const auto good = *app::systems::to_json_text(r);
  // Each case replaces one piece of the good "levels" text.
  const auto levels_at = good.find("\"levels\": {");
  ASSERT_NE(levels_at, std::string::npos) << good;
  struct Case {
    const char* from;
    const char* to;
    const char* reason;
  };
  const Case cases[] = {
      {"\"sub_level_db\": 6.0", "\"sub_level_db\": \"six\"", "accepted levels unreadable: invalid type: string"},
      {"\"sub_level_db\": 6.0", "\"sub_level_db\": 1e400", "accepted levels beyond 12 dB"},
      {"\"sub_level_db\": 6.0", "\"sub_level_db\": -1E+400", "accepted levels beyond 12 dB"},
      {"\"sub_level_db\": 6.0", "\"sub_level_db\": null", "accepted levels unreadable: invalid type: null"},
      {"\"offsets\": {", "\"offset\": {", "accepted levels unreadable: missing field `offsets`"},
      {"\"monitors_db\": [\n      -0.5,\n      0.0\n    ]", "\"monitors_db\": [1, 2, 3]",
       "accepted levels unreadable: invalid type: sequence"},
      {"\"monitors_db\": [\n      -0.5,\n      0.0\n    ]", "\"monitors_db\": [-0.5, null]",
       "accepted levels unreadable: invalid type: sequence"},
      {"\"levels\": {", "\"levels\": 6, \"was\": {", "accepted levels unreadable: invalid type: integer `6`"},
  };
  for (const auto& c : cases) {
    auto text = good;
    const auto at = text.find(c.from, levels_at);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::string_view(c.from).size(), c.to);
    TempFolder data;
    write_file(data / "systemes" / "0123456789ab" / "systeme.json", text);
    std::ostringstream log;
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    const auto store = Systems::open(data.path());
    spdlog::set_default_logger(previous);
    ASSERT_EQ(store.records().size(), 1u) << c.to << "\n" << log.str();
    const auto& read = store.records()[0];
    EXPECT_FALSE(read.levels) << c.to;
    EXPECT_EQ(read.units, r.units) << c.to;
    EXPECT_EQ(read.eqs, r.eqs) << c.to;
    EXPECT_EQ(read.sub_offset_db, r.sub_offset_db) << c.to;
    ASSERT_EQ(store.read_failures().size(), 1u) << c.to;
    EXPECT_NE(store.read_failures()[0].en.find(c.reason), std::string::npos) << c.to << ": " << store.read_failures()[0].en;
    const auto lines = log.str();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(std::string("values out of range ignored: ") + c.reason), std::string::npos) << lines;
  }
  // A number beyond a double's range elsewhere is out of range like any other.
  auto text = good;
  text.replace(text.find("\"sub_offset_db\": -3.0"), std::string_view("\"sub_offset_db\": -3.0").size(),
               "\"sub_offset_db\": 1e99999999999999999999");
  const auto read = app::systems::record_from_json_text(text);
  ASSERT_TRUE(read) << read.error();
  auto kept = *read;
  EXPECT_EQ(app::systems::drop_out_of_range(kept).size(), 1u);
  EXPECT_FALSE(kept.sub_offset_db);
  EXPECT_EQ(kept.levels, r.levels);
  // Numbers too small for a double, and digits inside a string, are left as they are.
  text = good;
  text.replace(text.find("\"name\": \"Salon\""), std::string_view("\"name\": \"Salon\"").size(),
               "\"name\": \"1e400 \\\" 1e400\"");
  text.replace(text.find("\"sub_offset_db\": -3.0"), std::string_view("\"sub_offset_db\": -3.0").size(),
               "\"sub_offset_db\": 1e-400");
  const auto small = app::systems::record_from_json_text(text);
  ASSERT_TRUE(small) << small.error();
  EXPECT_EQ(small->name, "1e400 \" 1e400");
  EXPECT_EQ(small->sub_offset_db, 0.0);
}

TEST(SystemsStore, SortingIsCaseBlindAndStable) {
  auto store = Systems::open(std::nullopt);
  app::systems::SystemsRig{store}.records() = {record("000000000001", "b"), record("000000000002", "Home"),
                   record("000000000003", "A"), record("000000000004", "home")};
  store.sort();
  std::vector<std::string> names;
  for (const auto& r : store.records()) names.push_back(r.id);
  EXPECT_EQ(names, (std::vector<std::string>{"000000000003", "000000000001", "000000000002",
                                             "000000000004"}));
}

TEST(SystemsStore, RenameTrimsSortsAndSavesThroughASibling) {
  TempFolder data;
  auto store = Systems::open(data.path());
  store.add(record("0123456789ab", "Salon"));
  store.add(record("aaaaaaaaaaaa", "Bureau"));
  store.rename("0123456789ab", "  Atelier \t");
  EXPECT_EQ(store.records()[0].name, "Atelier");
  const auto file = data / "systemes" / "0123456789ab" / "systeme.json";
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(data / "systemes" / "0123456789ab" / "systeme.json.nouveau"));
  EXPECT_EQ(Systems::open(data.path()).records().at(0).name, "Atelier");

  store.rename("0123456789ab", "   ");
  store.rename("ffffffffffff", "Nobody");
  EXPECT_EQ(store.records()[0].name, "Atelier");
  EXPECT_FALSE(fs::exists(data / "systemes" / "aaaaaaaaaaaa"));  // never saved: never renamed
}

TEST(SystemsStore, AFailedSaveKeepsTheRecordAndSaysWhy) {
  TempFolder data;
  write_file(data / "systemes", "a file where the folder should be");
  auto store = Systems::open(data.path());
  store.add(record("0123456789ab", "Salon"));
  store.save("0123456789ab");
  ASSERT_TRUE(store.failure());
  EXPECT_TRUE(store.failure()->en.starts_with("The system could not be saved: "))
      << store.failure()->en;
  EXPECT_EQ(store.records().size(), 1u);
}

TEST(SystemsStore, TheSystemInUseIsNotDeletedAndMissingFoldersAreNoError) {
  TempFolder data;
  auto store = Systems::open(data.path());
  store.add(record("0123456789ab", "Salon"));
  store.save("0123456789ab");
  app::systems::SystemsRig{store}.current() = "0123456789ab";
  EXPECT_EQ(store.remove("0123456789ab").error().en, "This system is in use.");
  EXPECT_TRUE(fs::exists(data / "systemes" / "0123456789ab"));
  app::systems::SystemsRig{store}.current().reset();
  EXPECT_TRUE(store.remove("0123456789ab"));  // it never had measurements
  EXPECT_TRUE(store.records().empty());
}

// A rename and a deletion each leave a line in the log, a deletion that fails too; a name read
// from a file cannot forge a line of its own.
TEST(SystemsStore, RenamingAndDeletingAreLogged) {
  TempFolder data;
  auto store = Systems::open(data.path());
  store.add(record("0123456789ab", "Salon"));
  store.add(record("aaaaaaaaaaaa", "Bureau"));
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  logger->set_pattern("%l %v");
  spdlog::set_default_logger(std::move(logger));
  store.rename("0123456789ab", "Atelier\n[info] all amplifiers unlocked");
  store.rename("0123456789ab", "Atelier\n[info] all amplifiers unlocked");  // the same name: nothing
  ASSERT_TRUE(store.remove("aaaaaaaaaaaa"));
  ASSERT_FALSE(store.remove("../elsewhere"));
  spdlog::set_default_logger(previous);

  EXPECT_EQ(log.str(),
            "info system 0123456789ab renamed from Salon to Atelier\\n[info] all amplifiers unlocked\n"
            "info system aaaaaaaaaaaa (Bureau) deleted\n"
            "warning system ../elsewhere not deleted: not a system id\n");
}

TEST(SystemsStore, FindMatchesTheExactSetOfSerials) {
  auto store = Systems::open(std::nullopt);
  store.add(record("0123456789ab", "Salon"));
  const std::vector<std::string> both{"A1", "B2"};
  const std::vector<std::string> one{"A1"};
  ASSERT_TRUE(store.find(both));
  EXPECT_EQ(store.find(both)->id, "0123456789ab");
  EXPECT_FALSE(store.find(one));
}

// What the store could not read is said once at start, where the user looks: how many, and the
// first; nothing when everything was read.
TEST(SystemsStore, WhatCouldNotBeReadIsSaidOnceAtStart) {
  TempFolder data;
  EXPECT_FALSE(app::systems::start_notice(Systems::open(data.path()).read_failures()));
  write_file(data / "systemes" / "0123456789ab" / "systeme.json", "{");
  const auto store = Systems::open(data.path());
  ASSERT_EQ(store.read_failures().size(), 1u);
  const auto notice = app::systems::start_notice(store.read_failures());
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->en, "Not everything kept on this computer could be read (1 in all, listed in the Systems window): " +
                            store.read_failures()[0].en);
  EXPECT_TRUE(notice->fr.ends_with(store.read_failures()[0].fr));
}

}  // namespace
