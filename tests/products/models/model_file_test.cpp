/*
 * Checks the two stages that turn a model directory into a speaker model. model_file::read parses
 * the text of model.toml into plain records and refuses wrong types, unknown keys and missing
 * keys, with the place of the fault. model_file::load then takes the whole directory, checks the
 * values against each other and against the files present, and builds the system, stopping with
 * one refusal that starts with the directory's name. load_all runs load over tables of
 * directories, logs the refusals and keeps the rest. The load tests mostly start from the sound
 * directory and change one thing, so that a refusal can be put down to that change.
 */
#include "products/models/model_file.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include "products/models/directories.hpp"

namespace {

using model_file::Amp;
using speaker_system::DspModel;
using speaker_system::Side;
using speaker_system::Way;

// One key per line, because minimal() removes a key by cutting its whole line. The count of seven
// lines also matters: ARefusalCarriesItsPlace appends an eighth and expects the refusal there.
constexpr std::string_view kRequired = R"(name = "M"
variant = "2.1"
version = "1"
canonical_name = "M"
name_patterns = ["m"]
bases = {}
slots = []
)";

// Gives the bare message without its place. A text that is accepted fails the test here and yields
// an empty string, so the caller's comparison fails as well.
std::string error_of(std::string_view text) {
  auto read = model_file::read(text);
  EXPECT_FALSE(read.has_value()) << text;
  return read ? std::string() : read.error().message;
}

// Optional keys left out come back as false, as an empty optional or as an empty container. Empty
// bases and slots are accepted at this stage, since read checks the form of the file and not
// whether the model can be used.
TEST(ModelFileRecords, RequiredKeysAloneTakeTheDefaults) {
  auto read = model_file::read(kRequired);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(read->name, "M");
  EXPECT_EQ(read->variant, "2.1");
  EXPECT_FALSE(read->breaking);
  EXPECT_FALSE(read->logo);
  EXPECT_FALSE(read->no_boost_below_hz);
  EXPECT_TRUE(read->bases.empty());
  EXPECT_TRUE(read->slots.empty());
  EXPECT_TRUE(read->eq_groups.empty());
  EXPECT_FALSE(read->anechoic);
}

TEST(ModelFileRecords, ValuesAsWritten) {
  auto read = model_file::read(R"(name = "M"
variant = "2.1"
version = "1"
canonical_name = "M"
name_patterns = ["m"]
no_boost_below_hz = 35
[bases.b]
file = "b.xml"
presets = [3, 1]
[bases.B]
file = "B.xml"
presets = [2]
from = 0
[bases.a]
file = "a.xml"
presets = [1]
[eq_groups.z]
[eq_groups.y]
band_limit_db = -6
plateau_below_hz = 20
[[slots]]
id = "s"
amp = { FA501 = {} }
base = "b"
outputs = [{ side = "both", way = "mid", driver = "d" }]
)");
  ASSERT_TRUE(read.has_value()) << read.error().full("");
  // Written as the integer 35: a whole number is accepted where a float is wanted. The reverse
  // does not hold, as Refusals shows with presets = [1.0].
  EXPECT_EQ(read->no_boost_below_hz, 35.0);
  // Named tables come out in byte order of their names, whatever their order in the file.
  std::vector<std::string> names;
  for (const auto& [name, base] : read->bases) names.push_back(name);
  // Upper case sorts before lower case in bytes: "B" is 0x42, "a" 0x61 and "b" 0x62. "B" and "b"
  // are therefore two separate bases.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
  // A list keeps its written order: 3 stays before 1.
  EXPECT_EQ(read->bases.at("b").presets, (std::vector<std::uint8_t>{3, 1}));
  // read lets 0 through because it fits a u8; the range 1 to 3 is enforced by load, which refuses
  // "from = 0".
  EXPECT_EQ(read->bases.at("B").from, 0);
  EXPECT_EQ(read->eq_groups.at("z"), model_file::EqGroupFile{});
  // The empty table [eq_groups.z] still makes a group, with -10 dB as its default band limit.
  EXPECT_EQ(read->eq_groups.at("z").band_limit_db, -10.0);
  EXPECT_EQ(read->eq_groups.at("y").plateau_below_hz, 20.0);
  ASSERT_EQ(read->slots.size(), 1u);
  // Written as a table with a single key, { FA501 = {} }, which means the same as the plain string
  // "FA501".
  EXPECT_EQ(read->slots[0].amp, Amp::FA501);
  EXPECT_EQ(read->slots[0].outputs, (std::vector<model_file::OutputFile>{{Side::Both, Way::Mid, "d"}}));
}

// The minimal file without the line of key `drop`, and `add` at its end.
std::string minimal(std::string_view drop, std::string_view add) {
  // `drop` must be a key of kRequired, since the position found is used without a check. The
  // erased length runs up to and including the newline, so no blank line is left and the following
  // lines move up by one.
  std::string text(kRequired);
  if (!drop.empty()) {
    const auto at = text.find(std::string(drop) + " =");
    text.erase(at, text.find('\n', at) - at + 1);
  }
  return text + std::string(add);
}

TEST(ModelFileRecords, Refusals) {
  // Leaves out amp and outputs on purpose, so that each case can supply its own or omit them. The
  // cases using it drop "slots" first, because TOML does not allow [[slots]] after slots = [].
  const std::string slot = "[[slots]]\nid = \"s\"\nbase = \"b\"\n";
  const std::string output = "outputs = [{ side = \"left\", way = \"sub\", driver = \"d\" }]\n";
  struct Case {
    std::string_view drop;
    std::string add;
    std::string error;
  };
  // An integer outside 0 to 255 is an "invalid value" for a u8, as with 256 and -1, while 1.0 is
  // an "invalid type" although its value would fit. Names of amplifiers and sides are matched with
  // their case, so "fa253" and "Left" are unknown variants. An amp table must hold exactly one
  // key, and none and two give different texts. When several keys are missing, one is named: { id
  // = "s" } lacks amp, base and outputs, and the refusal speaks of amp.
  const Case cases[] = {
      {"variant", "variant = 2.1", "invalid type: floating point `2.1`, expected a string"},
      {"variant", "variant = 2", "invalid type: integer `2`, expected a string"},
      {"", "nickname = \"x\"",
       "unknown field `nickname`, expected one of `name`, `variant`, `version`, `canonical_name`, `name_patterns`, "
       "`breaking`, `logo`, `no_boost_below_hz`, `bases`, `slots`, `eq_groups`, `anechoic`"},
      {"name_patterns", "name_patterns = \"m\"", "invalid type: string \"m\", expected a sequence"},
      {"bases", "bases = 3", "invalid type: integer `3`, expected a map"},
      {"bases", "bases = { b = \"b.xml\" }", "invalid type: string \"b.xml\", expected struct BaseFile"},
      {"bases", "bases = { b = { file = \"b.xml\", presets = [256] } }", "invalid value: integer `256`, expected u8"},
      {"bases", "bases = { b = { file = \"b.xml\", presets = [-1] } }", "invalid value: integer `-1`, expected u8"},
      {"bases", "bases = { b = { file = \"b.xml\", presets = [1.0] } }", "invalid type: floating point `1.0`, expected u8"},
      {"bases", "bases = { b = { file = \"b.xml\", presets = [1], from = 300 } }",
       "invalid value: integer `300`, expected u8"},
      {"bases", "bases = { b = { presets = [1] } }", "missing field `file`"},
      {"slots", "slots = [{ id = \"s\" }]", "missing field `amp`"},
      {"slots", "slots = 1", "invalid type: integer `1`, expected a sequence"},
      {"slots", "slots = [1]", "invalid type: integer `1`, expected struct SlotFile"},
      {"slots", slot + "amp = \"fa253\"\n" + output,
       "unknown variant `fa253`, expected one of `FA253`, `FA501`, `FA502`, `FA503`"},
      {"slots", slot + "amp = \"FA123\"\n" + output,
       "unknown variant `FA123`, expected one of `FA253`, `FA501`, `FA502`, `FA503`"},
      {"slots", slot + "amp = 5\n" + output, "wanted string or table"},
      {"slots", slot + "amp = {}\n" + output, "wanted exactly 1 element, found 0 elements"},
      {"slots", slot + "amp = { FA253 = {}, FA501 = {} }\n" + output, "wanted exactly 1 element, more than 1 element"},
      {"slots", slot + "amp = \"FA253\"\n", "missing field `outputs`"},
      {"slots", slot + "amp = \"FA253\"\noutputs = [{ side = \"left\", way = \"sub\" }]\n", "missing field `driver`"},
      {"slots", slot + "amp = \"FA253\"\noutputs = [{ side = \"Left\", way = \"sub\", driver = \"d\" }]\n",
       "unknown variant `Left`, expected one of `left`, `right`, `both`"},
      {"slots", slot + "amp = \"FA253\"\nmaster = 1\n" + output, "invalid type: integer `1`, expected a boolean"},
      {"slots", slot + "amp = \"FA253\"\ncolour = 1\n" + output,
       "unknown field `colour`, expected one of `id`, `amp`, `base`, `preset`, `master`, `name`, `eq_group`, `outputs`"},
      {"", "[anechoic]\nsub = \"s.wav\"", "missing field `head`"},
      {"", "[eq_groups.g]\nband_limit_db = \"-3\"", "invalid type: string \"-3\", expected f64"},
      {"version", "", "missing field `version`"},
  };
  // The messages are compared whole, so a new key or variant in the records also changes the
  // "expected one of" lists above.
  for (const Case& c : cases) EXPECT_EQ(error_of(minimal(c.drop, c.add)), c.error) << minimal(c.drop, c.add);
  // A key given twice is the TOML reader's own refusal.
  EXPECT_FALSE(model_file::read(minimal("", "name = \"N\"")).has_value());
}

TEST(ModelFileRecords, ARefusalCarriesItsPlace) {
  const std::string text = std::string(kRequired) + "breaking = \"yes\"\n";
  auto read = model_file::read(text);
  ASSERT_FALSE(read.has_value());
  ASSERT_TRUE(read.error().at.has_value());
  EXPECT_EQ(read.error().at->line, 8u);
  EXPECT_EQ(read.error().at->column, 12u);
  EXPECT_EQ(read.error().message, "invalid type: string \"yes\", expected a boolean");
}

// ---- loading ---------------------------------------------------------------------------------

TEST(ModelFileLoad, ASoundDirectoryWrittenToAFolder) {
  // The trip through a real folder also changes the order of the files: read_folder sorts by name,
  // so head.wav comes first and model.toml is no longer at the front. load has to find the files
  // by name.
  test_support::TempFolder folder{"models"};
  models_test::write_folder(folder / "brevalorne", models_test::sound());
  const auto directory = models_test::read_folder(folder / "brevalorne");
  auto loaded = directory.load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const models::SpeakerModel& m = **loaded;
  // The label joins name, variant and version, putting a "v" before the version. The system's name
  // further down has no version.
  EXPECT_EQ(m.label(), "BrevalOrne 2.2 v1.0");
  EXPECT_EQ(m.canonical_name, "BrevalOrne_2.2_v1.0");
  EXPECT_EQ(m.name_patterns, std::vector<std::string>{"brevalorne"});
  EXPECT_FALSE(m.breaking);
  ASSERT_TRUE(m.logo.has_value());
  EXPECT_EQ(m.logo->file, "logo.bmp");
  EXPECT_EQ(m.logo->image.bytes().size(), ampwire::logo::LOGO_BYTES);

  const speaker_system::System& s = m.system;
  EXPECT_EQ(s.name, "BrevalOrne 2.2");
  EXPECT_EQ(s.no_boost_below_hz, 25.0);
  ASSERT_TRUE(s.anechoic.has_value());
  EXPECT_EQ(s.anechoic->sub.size(), models_test::wav().size());
  // The groups the slots name, in the order they are first named.
  ASSERT_EQ(s.eq_groups.size(), 2u);
  // The file lists subs before heads, but slot 0 is a head, so heads becomes group 0 and the
  // eq_group indices of the slots follow that order.
  EXPECT_EQ(s.eq_groups[0].key, "heads");
  EXPECT_EQ(s.eq_groups[0].band_limit_db, -10.0);
  EXPECT_FALSE(s.eq_groups[0].response);
  EXPECT_EQ(s.eq_groups[1].key, "subs");
  EXPECT_EQ(s.eq_groups[1].band_limit_db, -12.0);
  EXPECT_TRUE(s.eq_groups[1].response);

  ASSERT_EQ(s.slots.size(), 4u);
  const speaker_system::Slot& head = s.slots[0];
  const speaker_system::Slot& sub = s.slots[1];
  EXPECT_EQ(head.id, "head-left");
  EXPECT_EQ(head.model, DspModel::Fa253);
  EXPECT_EQ(head.presets, std::vector<std::uint8_t>{1});
  // source carries the base's "from". The head base has none, so it stays empty; the sub base says
  // from = 1 and gives 1 below.
  EXPECT_EQ(head.source, std::nullopt);
  EXPECT_EQ(head.eq_group, 0u);
  EXPECT_EQ(head.name, "BrevalOrne_HeadL");
  EXPECT_FALSE(head.product);
  EXPECT_EQ(sub.model, DspModel::Fa50x);
  // The slot names no preset in model.toml; the expected 1 is the first that its base offers.
  EXPECT_EQ(sub.preset, 1);
  EXPECT_EQ(sub.presets, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(sub.source, 1);
  EXPECT_TRUE(sub.master);
  EXPECT_EQ(sub.eq_group, 1u);
  EXPECT_EQ(sub.outputs[1], (speaker_system::Output{Side::Left, Way::Sub, "sub left b"}));
  // The slot carries the project file's bytes unchanged, which is what lets a base be parsed from
  // the slot later.
  EXPECT_EQ(std::string(sub.base.begin(), sub.base.end()), models_test::sub_project());
}

using models_test::edited_toml;

TEST(ModelFileLoad, RefusalsNameTheDirectoryFirst) {
  using models_test::Directory;
  // An empty refusal means that the directory must load; the loop below tells the three forms
  // apart.
  struct Case {
    const char* what;
    Directory directory;
    std::string refusal;  // the whole text, or its start when it ends with "…"
  };
  auto without = [](std::string_view name) {
    Directory d = models_test::sound();
    std::erase_if(d.files, [&](const auto& f) { return f.first == name; });
    return d;
  };
  auto with_toml = [](std::string text) { return models_test::sound(std::move(text)); };
  // `name` must be one of the sound directory's files, since the pointer from find is used
  // directly.
  auto replacing = [](std::string_view name, std::string content) {
    Directory d = models_test::sound();
    *d.find(name) = std::move(content);
    return d;
  };
  Directory renamed = models_test::sound();
  // files[0] is model.toml, because sound() puts it first. File names are matched with their case,
  // so this directory counts as having no model.toml.
  renamed.files[0].first = "Model.toml";
  // Both added bases break the preset rule, [4] by its value and [] by being empty, but only aaa
  // is reported: loading stops at the first refusal.
  const std::string extra_base = "[bases.aaa]\nfile = \"sub.xml\"\npresets = [4]\n[bases.aab]\nfile = \"x\"\npresets = []\n";

  // Some expected texts come from counting. In name = "Br\xE9val" the bad byte follows ten valid
  // ones, hence index 10; in "version = 1" the value stands at column 11; 31 characters are one
  // more than a canonical name may have. A band limit must be below zero, which -0.0 is not, as it
  // equals 0, and neither is NaN, as comparisons with it fail. A no-boost frequency must be
  // positive and finite, so even 1e-300 passes. Anechoic files are parsed, while a group's
  // response only has to be present.
  const std::vector<Case> cases = {
      {"no model.toml", without("model.toml"), "brevalorne: no file model.toml"},
      {"only a name differing in case", renamed, "brevalorne: no file model.toml"},
      {"not UTF-8", replacing("model.toml", "name = \"Br\xE9val\"\n"),
       "brevalorne/model.toml: not UTF-8 (invalid utf-8 sequence of 1 bytes from index 10)"},
      {"a reader's refusal, placed", with_toml(edited_toml("version = \"1.0\"", "version = 1")),
       "brevalorne/model.toml: TOML parse error at line 3, column 11\n  |\n3 | version = 1\n  |           ^\n"
       "invalid type: integer `1`, expected a string"},
      {"a canonical name of 31 characters",
       with_toml(edited_toml("canonical_name = \"BrevalOrne_2.2_v1.0\"", "canonical_name = \"" + std::string(31, 'c') + "\"")),
       "brevalorne: canonical name \"" + std::string(31, 'c') +
           "\" is not a project name (at most 30 characters, ASCII 0x21..0x7E)"},
      {"a canonical name with a space", with_toml(edited_toml("canonical_name = \"BrevalOrne_2.2_v1.0\"", "canonical_name = \"a b\"")),
       "brevalorne: canonical name \"a b\" is not a project name…"},
      {"a canonical name beyond ASCII", with_toml(edited_toml("canonical_name = \"BrevalOrne_2.2_v1.0\"", "canonical_name = \"Bréval\"")),
       "brevalorne: canonical name \"Bréval\" is not a project name…"},
      {"no pattern", with_toml(edited_toml("name_patterns = [\"brevalorne\"]", "name_patterns = []")), "brevalorne: no name pattern"},
      {"only blank patterns", with_toml(edited_toml("name_patterns = [\"brevalorne\"]", "name_patterns = [\"\", \"  \"]")),
       "brevalorne: no name pattern"},
      {"a base preset outside 1 to 3, in name order first", with_toml(edited_toml("[bases.sub]", extra_base + "[bases.sub]")),
       "brevalorne: base aaa: presets must be among 1, 2, 3"},
      {"an empty preset list", with_toml(edited_toml("presets = [1, 2]", "presets = []")),
       "brevalorne: base sub: presets must be among 1, 2, 3"},
      {"presets 1 and 4", with_toml(edited_toml("presets = [1, 2]", "presets = [1, 4]")),
       "brevalorne: base sub: presets must be among 1, 2, 3"},
      {"presets 0", with_toml(edited_toml("presets = [1, 2]", "presets = [0]")),
       "brevalorne: base sub: presets must be among 1, 2, 3"},
      {"from 0", with_toml(edited_toml("from = 1", "from = 0")), "brevalorne: base sub: from must be 1, 2 or 3"},
      {"a missing base file", without("sub.xml"), "brevalorne: no file sub.xml"},
      {"a band limit of 0", with_toml(edited_toml("band_limit_db = -12", "band_limit_db = 0")),
       "brevalorne: eq group subs: band_limit_db must be negative"},
      {"a band limit of -0.0", with_toml(edited_toml("band_limit_db = -12", "band_limit_db = -0.0")),
       "brevalorne: eq group subs: band_limit_db must be negative"},
      {"a band limit that is not a number", with_toml(edited_toml("band_limit_db = -12", "band_limit_db = nan")),
       "brevalorne: eq group subs: band_limit_db must be negative"},
      {"a missing group response", without("subs.wav"), "brevalorne: no file subs.wav"},
      {"a slot without its base", with_toml(edited_toml("base = \"head\"", "base = \"main\"")),
       "brevalorne: slot head-left: no base main"},
      {"a slot preset the base does not offer", with_toml(edited_toml("base = \"head\"", "base = \"head\"\npreset = 2")),
       "brevalorne: slot head-left: preset 2 is not among the presets of base head"},
      {"a slot naming an unknown group", with_toml(edited_toml("eq_group = \"heads\"", "eq_group = \"tops\"")),
       "brevalorne: slot head-left: no eq group tops"},
      {"a slot without group", with_toml(edited_toml("eq_group = \"heads\"\n", "")),
       "brevalorne: eq groups, but a slot without one"},
      {"a missing anechoic file", without("head.wav"), "brevalorne: no file head.wav"},
      {"an unreadable anechoic file", replacing("sub.wav", "RIFF"), "brevalorne: anechoic sub.wav: Unreadable impulse response (…"},
      {"a group response that is no WAV only has to be there", replacing("subs.wav", "RIFF"), ""},
      {"the system check", with_toml(edited_toml("amp = \"FA502\"", "amp = \"FA253\"")),
       "brevalorne: BrevalOrne 2.2: 2 outputs on the FA253 sub-left"},
      {"the system check before the no-boost frequency",
       with_toml(edited_toml("no_boost_below_hz = 25", "no_boost_below_hz = 0", edited_toml("amp = \"FA502\"", "amp = \"FA253\""))),
       "brevalorne: BrevalOrne 2.2: 2 outputs on the FA253 sub-left"},
      {"a no-boost frequency of 0", with_toml(edited_toml("no_boost_below_hz = 25", "no_boost_below_hz = 0")),
       "brevalorne: no_boost_below_hz 0: a frequency, Hz"},
      {"a negative no-boost frequency", with_toml(edited_toml("no_boost_below_hz = 25", "no_boost_below_hz = -20")),
       "brevalorne: no_boost_below_hz -20: a frequency, Hz"},
      {"an infinite no-boost frequency", with_toml(edited_toml("no_boost_below_hz = 25", "no_boost_below_hz = inf")),
       "brevalorne: no_boost_below_hz inf: a frequency, Hz"},
      {"a no-boost frequency that is not a number", with_toml(edited_toml("no_boost_below_hz = 25", "no_boost_below_hz = nan")),
       "brevalorne: no_boost_below_hz NaN: a frequency, Hz"},
      {"a tiny no-boost frequency", with_toml(edited_toml("no_boost_below_hz = 25", "no_boost_below_hz = 1e-300")), ""},
      {"a missing logo", without("logo.bmp"), "brevalorne: no file logo.bmp"},
      {"a logo that is no picture", replacing("logo.bmp", "GIF89a"),
       "brevalorne: logo logo.bmp: invalid argument: logo: unrecognised image file (expected a PNG, or a 96x64 24-bit BMP)"},
      {"an empty canonical name", with_toml(edited_toml("canonical_name = \"BrevalOrne_2.2_v1.0\"", "canonical_name = \"\"")), ""},
      {"a pattern kept with its spaces", with_toml(edited_toml("[\"brevalorne\"]", "[\" brevalorne \"]")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto loaded = c.directory.load();
    // These cases mark the permissive side of the rules, so a check made stricter shows up here as
    // a failure.
    if (c.refusal.empty()) {
      EXPECT_TRUE(loaded.has_value()) << loaded.error();
      continue;
    }
    ASSERT_FALSE(loaded.has_value());
    // The ellipsis takes several bytes in UTF-8, so its length is measured and not assumed to be 1
    // when it is cut off. What follows the prefix is left open, such as the reader's own reason
    // for a bad WAV.
    if (c.refusal.ends_with("…"))
      EXPECT_TRUE(loaded.error().starts_with(c.refusal.substr(0, c.refusal.size() - std::string_view("…").size())))
          << loaded.error();
    else
      EXPECT_EQ(loaded.error(), c.refusal);
  }
}

TEST(ModelFileLoad, APatternThatWouldMatchEveryNameIsRefused) {
  for (const char* patterns : {R"(["brevalorne", " "])", R"(["-"])", R"(["brevalorne", "_."])", R"([" , \u00a0"])",
                               R"(["brevalorne", ""])"}) {
    SCOPED_TRACE(patterns);
    auto loaded = models_test::sound(edited_toml("[\"brevalorne\"]", patterns)).load();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().starts_with("brevalorne: name pattern \"")) << loaded.error();
    EXPECT_TRUE(loaded.error().ends_with("\" would match every name: it holds only blanks and separators"))
        << loaded.error();
  }
  // Separators between letters are fine: the parser skips them there.
  EXPECT_TRUE(models_test::sound(edited_toml("[\"brevalorne\"]", R"(["breval orne", "b-o"])")).load().has_value());
}

TEST(ModelFileLoad, EqGroupOrderAndSlotsWithoutGroups) {
  // Groups a, b and c, named by slots c, a and c (the sub slots both name c).
  std::string text = edited_toml("[eq_groups.heads]", "[eq_groups.a]\n[eq_groups.b]\n[eq_groups.c]");
  // Removes the subs group, so that a, b and c are the only groups left in the text.
  text = edited_toml("[eq_groups.subs]\nresponse = \"subs.wav\"\nband_limit_db = -12\n", "", text);
  // Each edit changes the first match that remains, so every name needs two passes, one per side.
  // Afterwards both heads name c and both subs name a.
  text = edited_toml("eq_group = \"heads\"", "eq_group = \"c\"", text);
  text = edited_toml("eq_group = \"subs\"", "eq_group = \"a\"", text);
  text = edited_toml("eq_group = \"heads\"", "eq_group = \"c\"", text);
  text = edited_toml("eq_group = \"subs\"", "eq_group = \"a\"", text);
  auto loaded = models_test::sound(text).load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const auto& s = (*loaded)->system;
  std::vector<std::string> keys;
  for (const auto& g : s.eq_groups) keys.push_back(g.key);
  // Slot 0 names c and slot 1 names a, which sets the first two places. No slot names b; it is
  // still kept and comes last.
  EXPECT_EQ(keys, (std::vector<std::string>{"c", "a", "b"}));
  // The indices point into the reordered list, so c is 0 and a is 1, whatever their order in the
  // file.
  EXPECT_EQ(s.slots[0].eq_group, 0u);
  EXPECT_EQ(s.slots[1].eq_group, 1u);
  EXPECT_EQ(s.slots[2].eq_group, 0u);

  // Without groups no slot needs one, and one that names a group is refused.
  std::string none = models_test::model_toml();
  // Takes out both group tables at once. The text must match model_toml() exactly, including the
  // blank line between the tables.
  none = edited_toml("[eq_groups.subs]\nresponse = \"subs.wav\"\nband_limit_db = -12\n\n[eq_groups.heads]\n", "", none);
  for (int i = 0; i < 2; ++i) none = edited_toml("eq_group = \"heads\"\n", "", none);
  none = edited_toml("eq_group = \"subs\"\n", "", none);
  // Three of the four eq_group lines are gone by now: both heads' and the left sub's. The right
  // sub still names a group, so the refusal is about that slot.
  EXPECT_EQ(models_test::sound(none).load().error(), "brevalorne: slot sub-right: no eq group subs");
  none = edited_toml("eq_group = \"subs\"\n", "", none);
  EXPECT_TRUE(models_test::sound(none).load().has_value());
}

TEST(ModelFileLoad, AnFa501PlaceIsATwoOutputModule) {
  // The filter-design tool builds an FA501 as a two-output module: a model's FA501 place takes
  // the two-output family and its two outputs.
  auto loaded = models_test::sound(edited_toml("amp = \"FA502\"", "amp = \"FA501\"")).load();
  // Only the first FA502, the left sub, becomes an FA501. The load succeeds because its two
  // outputs suit the two-output family, whereas naming an FA253 there is refused by the system
  // check.
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ((*loaded)->system.slots[1].model, DspModel::Fa50x);
  EXPECT_EQ(model_file::dsp_model(Amp::FA503), DspModel::Fa50x);
  EXPECT_EQ(model_file::dsp_model(Amp::FA253), DspModel::Fa253);
}

TEST(ModelFileCatalogue, RefusedDirectoriesAreLoggedAndLeftOut) {
  const models_test::Directory good = models_test::sound();
  models_test::Directory bad = models_test::sound();
  // The first file is model.toml, so this directory is refused before anything else in it is
  // looked at.
  bad.files.erase(bad.files.begin());
  // The views only point at the file contents, so `good` and `bad` must stay alive and unchanged
  // until load_all has run.
  const auto good_files = good.view();
  const auto bad_files = bad.view();
  // The faulty directory comes first, to show that a refusal does not stop the ones after it, in
  // its own table or in the next.
  const model_file::Directory first[] = {{"faulty", bad_files}, {"brevalorne", good_files}};
  const model_file::Directory second[] = {{"again", good_files}};
  const std::span<const model_file::Directory> tables[] = {first, second};

  std::ostringstream log;
  // load_all logs through spdlog's default logger, which is shared by the whole process. It is
  // swapped for one writing to `log` and put back before the first ASSERT, since a failing ASSERT
  // leaves the test at once and would leave the logger pointing at a destroyed stream.
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  const auto loaded = model_file::load_all(tables);
  const auto none = model_file::load_all({});
  spdlog::set_default_logger(previous);

  ASSERT_EQ(loaded.size(), 2u);
  // The same directory appears in both tables and gives two separate models: equal content is not
  // merged.
  EXPECT_NE(loaded[0], loaded[1]);
  EXPECT_TRUE(none.empty());
  const std::string lines = log.str();
  EXPECT_NE(lines.find("[error] speaker model left out: faulty: no file model.toml"), std::string::npos) << lines;
  // One newline means one log line: the two good directories and the call without tables add
  // nothing.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
  // This edition compiles no model in.
  EXPECT_TRUE(models::MODELS.empty());
}

}  // namespace
