/*
 * Drives the settings record through its text form, in which it is stored under one key. The lower
 * path goes through to_text and from_text: it fixes the exact default line, which texts are
 * accepted or refused and with what reason, and that values survive a round trip. The upper path
 * puts a text in an in-memory storage and calls load, which adds a range check and logs what it
 * resets or refuses. The two kinds of failure differ: a value that cannot be read refuses the
 * whole record, while one that reads but is out of range loses just its own field. Tests of the
 * log swap the process-wide default logger for the length of one load, and the fixture pins the
 * locale because the default language depends on it.
 */
#include "app/settings.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/storage.hpp"
#include "text/notation.hpp"

namespace {

// Compared byte for byte, so the order of the fields, the absence of spaces and the float forms
// (3.0, not 3) are all part of what is fixed. A field added to the record, or a default changed,
// has to be changed here too. The En holds just under the fixture's locale.
constexpr const char* DEFAULT_LINE =
    "(lang:En,theme:System,base_file:None,eq_mode:Curve,links:(Same,Same,Same),per_preset:false,"
    "measure:(output:None,input:None,channels:(0,1),sync:Acoustic,reference:Left,loopback:(2,1),"
    "cal:None,cal_name:None,cal_from:None,export_dir:None,eq_target:House(bass_db:3.0,knee_hz:150.0,"
    "treble_db_per_octave:-0.5),target_bass_db:None,subs_shared:false,dry:false,rate:None),"
    "expert:false,last_version:\"\",update_notes:None,update_later:None)";

// A default-built record takes its language from the environment, so without this fixture every
// comparison with defaults would depend on the machine the tests run on.
class SettingsTest : public ::testing::Test {
 protected:
  // In the POSIX order LC_ALL and LC_MESSAGES come before LANG. Left set, either could decide the
  // language in place of the value given here.
  void SetUp() override {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "en_US.UTF-8", 1);
  }
  // LANG is removed, not put back to what it was before the test: tests that run later in the same
  // process find none of the three variables set.
  void TearDown() override { ::unsetenv("LANG"); }
};

TEST_F(SettingsTest, TheDefaultRecordIsTheExactDefaultLineAndReadsBack) {
  // Built inside the test body, after SetUp has set the locale; a static record could take its
  // language before that.
  const app::Settings defaults;
  EXPECT_EQ(defaults.to_text(), DEFAULT_LINE);
  // An expected compares equal to a plain value when it holds one, so this line also fails if the
  // default line is refused.
  EXPECT_EQ(app::Settings::from_text(DEFAULT_LINE), defaults);
}

TEST_F(SettingsTest, TheLanguageOfAMissingFieldComesFromTheLocale) {
  ::setenv("LANG", "nb_NO.UTF-8", 1);
  // The locale is changed before the read because the language is worked out while reading: the
  // text has no lang field, and nb_NO gives Nb where the fixture's en_US would give En.
  auto s = app::Settings::from_text("(theme:Dark)");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->lang, i18n::Lang::Nb);
  EXPECT_EQ(s->theme, app::Theme::Dark);
}

TEST_F(SettingsTest, AcceptedTextsGiveTheirFieldsAndDefaultsForTheRest) {
  struct Case {
    const char* text;
    // Applies to a default record just the changes the text should make. A plain function pointer
    // is enough, as the lambdas capture nothing.
    void (*expect)(app::Settings&);
  };
  // Together these fix how lenient the reader is: fields in any order, the struct name present or
  // left out, both comment styles, free spacing, a trailing comma and an empty record. An unknown
  // field may come twice, but a known one may not, as the next test shows.
  const Case cases[] = {
      {"(theme:Dark)", [](app::Settings& s) { s.theme = app::Theme::Dark; }},
      {"(theme:Dark,zoom:1.5)", [](app::Settings& s) { s.theme = app::Theme::Dark; }},
      // An unknown field is skipped whatever its value, even when given twice.
      {"(zoom:Some((a:[1,2],b:Blue)),zoom:1,expert:true)", [](app::Settings& s) { s.expert = true; }},
      {"()", [](app::Settings&) {}},
      {"// kept by hand\nSettings ( /* scheme */ theme : Light ,\n lang:De, )  // end\n",
       [](app::Settings& s) {
         s.theme = app::Theme::Light;
         s.lang = i18n::Lang::De;
       }},
      {"(update_later:Some(\"0.9.1\"),per_preset:true,links:(PerUnit,Same,PerUnit))",
       [](app::Settings& s) {
         s.update_later = "0.9.1";
         s.per_preset = true;
         s.links = {app::device::Link::PerUnit, app::device::Link::Same, app::device::Link::PerUnit};
       }},
      // The measurement record keeps its own defaults for the fields it lacks.
      {"(measure:(dry:true,rate:Some(96000),eq_target:Flat))",
       [](app::Settings& s) {
         s.measure.dry = true;
         s.measure.rate = 96000;
         s.measure.eq_target = autoeq::Flat{};
       }},
      {"(update_notes:Some((text:Message(nb:\"n\",de:\"d\",en:\"e\",fr:\"f\",x:1),version:\"0.9.0\")))",
       [](app::Settings& s) { s.update_notes = app::self_update::Notes{"0.9.0", {"f", "e", "d", "n"}}; }},
      // A missing Norwegian text of the notes is empty.
      {"(update_notes:Some(Notes(version:\"1\",text:(fr:\"f\",en:\"e\",de:\"d\"))))",
       [](app::Settings& s) { s.update_notes = app::self_update::Notes{"1", {"f", "e", "d", ""}}; }},
  };
  for (const auto& c : cases) {
    // Starts from the defaults, so the comparison below also catches a field that the text does
    // not name but the reader changed.
    app::Settings want;
    c.expect(want);
    auto got = app::Settings::from_text(c.text);
    // Must stop the test on a refusal: the line after it dereferences the result, which holds no
    // record then.
    ASSERT_TRUE(got) << c.text << ": " << got.error();
    EXPECT_EQ(*got, want) << c.text;
  }
}

TEST_F(SettingsTest, ARecordWithOneBadFieldIsRefusedWhole) {
  struct Case {
    const char* text;
    const char* reason;  // a part of the refusal's text
  };
  // Names are matched with their case (nb is not Nb), and a refusal inside the measurement record
  // carries the path to its field, as in "measure: rate: ". 4294967296 is 2^32, one more than the
  // rate that the round trip below stores and reads back.
  const Case cases[] = {
      {"(theme:Blue)", "theme: unknown variant `Blue`, expected one of `System`, `Light`, `Dark`"},
      {"(theme:Dark,theme:Light)", "duplicate field `theme`"},
      {"(theme:Dark) x", "trailing characters"},
      {"(theme:Dark)(lang:Fr)", "trailing characters"},
      {"(theme:Dark", "syntax error"},
      {"(theme:\"Dark\")", "theme: expected enum Theme, found a string"},
      {"(lang:nb)", "lang: unknown variant `nb`, expected one of `Fr`, `En`, `De`, `Nb`"},
      {"(eq_mode:Table)", "eq_mode: unknown variant `Table`, expected one of `Curve`, `Fields`"},
      {"(eq_mode:1)", "eq_mode: "},
      {"(per_preset:1)", "per_preset: expected a boolean"},
      {"(links:(Same,Same))", "links: expected a tuple of size 3"},
      {"(links:(Same,Same,Both))", "unknown variant `Both`"},
      {"(base_file:\"/a.hfd\")", "base_file: expected an option"},
      {"(last_version:None)", "last_version: expected a string"},
      {"Prefs(theme:Dark)", "expected struct Settings"},
      {"[1]", "expected struct Settings"},
      {"(measure:(dry:true,dry:false))", "measure: duplicate field `dry`"},
      {"(measure:(rate:Some(-1)))", "measure: rate: integer -1 out of range"},
      {"(measure:(rate:Some(4294967296)))", "out of range"},
      {"(measure:(channels:(0,1,2)))", "expected a tuple of size 2"},
      {"(measure:(sync:Cable))", "unknown variant `Cable`"},
      {"(measure:(eq_target:Pink))",
       "unknown variant `Pink`, expected one of `Flat`, `House`, `Harman`, `Relief`"},
      {"(measure:(eq_target:House(bass_db:3.0)))", "missing field `knee_hz`"},
      {"(measure:(eq_target:House(bass_db:3.0,knee_hz:\"x\",treble_db_per_octave:0.0)))",
       "expected a number"},
      {"(update_notes:Some((version:\"1\",text:(fr:\"f\",en:\"e\",nb:\"n\"))))",
       "missing field `de`"},
      {"(update_notes:Some((version:\"1\")))", "missing field `text`"},
  };
  for (const auto& c : cases) {
    auto got = app::Settings::from_text(c.text);
    ASSERT_FALSE(got) << c.text;
    // A search, not an equality: some cases give the whole sentence, others just its telling part,
    // such as "eq_mode: ", so the wording around it may change without touching them.
    EXPECT_NE(got.error().find(c.reason), std::string::npos) << c.text << " gave " << got.error();
  }
}

// Gives the fields values that differ from the defaults where it can, since a field that was
// dropped on writing would come back as its default and go unnoticed if it had held that. A field
// added to the record needs a line here.
TEST_F(SettingsTest, EveryFieldRoundTrips) {
  app::Settings s;
  s.lang = i18n::Lang::Fr;
  s.theme = app::Theme::Dark;
  // Holds a non-ASCII letter, double quotes and a backslash, so that writing and reading must
  // agree on how each is escaped.
  s.base_file = "/home/é/\"x\"\\y.hfd";
  s.eq_mode = app::eq_editor::EqMode::Fields;
  s.links = {app::device::Link::Same, app::device::Link::PerUnit, app::device::Link::Same};
  s.per_preset = true;
  s.measure.output = "Built-in Output";
  s.measure.input = "UMIK-1\ttab";
  s.measure.channels = {3, 0};
  s.measure.sync = app::measurement::Sync::LoopbackOneSide;
  s.measure.reference = app::measurement::Side::Right;
  s.measure.loopback = {0, 7};
  s.measure.cal = "/cal/mic.txt";
  s.measure.cal_name = "mic";
  s.measure.cal_from = "/Downloads/mic.txt";
  s.measure.export_dir = "/exports";
  s.measure.eq_target = autoeq::Relief{2.5, 80.0, 2000.0, 4.0, 60.0, 200.0, {500.0, 1500.0}, 18000.0, -12.0};
  s.measure.target_bass_db = -1.25;
  s.measure.subs_shared = true;
  s.measure.dry = true;
  // The largest 32-bit value. from_text keeps it because it does no range check; the same rate
  // read through load is put back to its default, as a later test shows.
  s.measure.rate = 4294967295u;
  s.expert = true;
  s.last_version = "0.8.7";
  // The French text holds a no-break space, which must come back as it was, and the Norwegian one
  // is empty, which must be written and read as an empty text.
  s.update_notes = app::self_update::Notes{"0.9.0", {"Nouveautés :\u00a0x", "News", "Neu", ""}};
  s.update_later = "0.9.1";
  const auto text = s.to_text();
  EXPECT_EQ(text.find('\t'), std::string::npos) << "control characters are escaped: " << text;
  auto back = app::Settings::from_text(text);
  ASSERT_TRUE(back) << back.error() << "\n" << text;
  EXPECT_EQ(*back, s);
  // The forms of the target without parameters. With Relief above and House in the default line,
  // the four variants the reader names in its refusals are all written and read back.
  for (auto target : {autoeq::Target(autoeq::Harman{}), autoeq::Target(autoeq::Flat{})}) {
    s.measure.eq_target = target;
    EXPECT_EQ(app::Settings::from_text(s.to_text()), s);
  }
}

TEST_F(SettingsTest, FloatsKeepTheirShortestFormAndNaNItsSign) {
  app::Settings s;
  // NaN is unequal to itself, so a whole-record comparison would fail even after a perfect round
  // trip; the sign and the NaN are therefore checked apart. from_text keeps the NaN, while load
  // resets it.
  s.measure.target_bass_db = -std::nan("");
  const auto text = s.to_text();
  EXPECT_NE(text.find("target_bass_db:Some(-NaN)"), std::string::npos) << text;
  auto back = app::Settings::from_text(text);
  // Both levels are needed before the dereferences below: the record was read, and its optional
  // bass value is present.
  ASSERT_TRUE(back && back->measure.target_bass_db);
  EXPECT_TRUE(std::isnan(*back->measure.target_bass_db));
  EXPECT_TRUE(std::signbit(*back->measure.target_bass_db));
  s.measure.target_bass_db = 0.1;
  // 0.1 has no exact binary form; the text must be the shortest one that reads back to the same
  // double, not a long run of digits.
  EXPECT_NE(s.to_text().find("target_bass_db:Some(0.1)"), std::string::npos);
}

// Values no run could have stored fall back to their defaults, each field alone, with one
// warning for the record; the rest of the record is kept.
TEST_F(SettingsTest, StoredValuesOutOfRangeTakeTheirDefaultsWithOneWarning) {
  const app::measurement::MeasureSettings defaults;
  struct Case {
    // The inside of the measurement record, put between its parentheses by the loop.
    const char* measure;
    // The names the warning lists, joined with a comma and a space.
    const char* reset;
  };
  // Several cases lie just past a limit kept at the end of this test: channel 64 against 63, a
  // bass of 13.0 against 12.0. A pair is reset as a whole: (0,64) loses its good 0 too. The last
  // case has two bad fields and must still give a single warning that names both.
  const Case cases[] = {
      {"channels:(4294967295,99999)", "channels"},
      {"channels:(0,64)", "channels"},
      {"loopback:(65535,65535)", "loopback"},
      {"rate:Some(4294967295)", "rate"},
      {"rate:Some(0)", "rate"},
      {"target_bass_db:Some(NaN)", "target_bass_db"},
      {"target_bass_db:Some(13.0)", "target_bass_db"},
      {"eq_target:House(bass_db:1e308,knee_hz:-1e308,treble_db_per_octave:-0.5)", "eq_target"},
      {"eq_target:House(bass_db:3.0,knee_hz:150.0,treble_db_per_octave:-3.0)", "eq_target"},
      {"channels:(3,99),rate:Some(1)", "channels, rate"},
  };
  for (const auto& c : cases) {
    auto storage = app::Storage::in_memory();
    storage.set(app::Settings::STORAGE_KEY, std::string("(theme:Dark,measure:(") + c.measure + "))");
    std::ostringstream log;
    // The default logger is shared by the whole process, so the current one is held here to be put
    // back after the load.
    auto previous = spdlog::default_logger();
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
    const auto read = app::Settings::load(&storage);
    // Put back before any ASSERT, which returns from the test on failure: the global logger would
    // otherwise keep a sink that refers to the destroyed stream.
    spdlog::set_default_logger(previous);
    ASSERT_TRUE(read) << c.measure;
    EXPECT_EQ(read->theme, app::Theme::Dark) << c.measure;
    // The whole measurement record can be compared with the defaults because each case gives
    // nothing but bad fields; the theme shows that good fields outside it survive.
    EXPECT_EQ(read->measure, defaults) << c.measure;
    // Other threads of the test program may log meanwhile: only this warning is counted.
    const auto lines = log.str();
    std::size_t warnings = 0;
    // Counts by searching again from one character past each hit. For one warning, the second
    // search finds nothing and the count stays at 1.
    for (auto at = lines.find("stored settings"); at != std::string::npos; at = lines.find("stored settings", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, 1u) << lines;
    // The line end right after the names makes the list exact at its tail: a case expecting
    // "channels" fails if the warning says "channels, rate".
    EXPECT_NE(lines.find(std::string("out of range, their defaults apply: ") + c.reset + "\n"), std::string::npos)
        << lines;
  }
  // The highest values still in range are kept.
  auto storage = app::Storage::in_memory();
  storage.set(app::Settings::STORAGE_KEY,
              "(measure:(channels:(63,62),loopback:(0,63),rate:Some(192000),target_bass_db:Some(12.0),"
              "eq_target:House(bass_db:6.0,knee_hz:200.0,treble_db_per_octave:-2.0)))");
  auto kept = app::Settings::load(&storage);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->measure.channels, (std::array<std::uint64_t, 2>{63, 62}));
  EXPECT_EQ(kept->measure.rate, 192000u);
  // Once loaded, the record has nothing left for keep_in_range to report, which also covers the
  // loopback, the bass and the House target not compared above.
  EXPECT_TRUE(kept->keep_in_range().empty());
}

// The lines a load logs, whatever other threads of the test program log meanwhile.
std::string logged_by_load(app::Storage& storage, std::optional<app::Settings>& read) {
  // Declared before the logger that writes into it, and read after the old logger is back, so the
  // text returned covers the load and nothing later in this thread.
  std::ostringstream log;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(
      std::make_shared<spdlog::logger>("velamo", std::make_shared<spdlog::sinks::ostream_sink_mt>(log)));
  read = app::Settings::load(&storage);
  spdlog::set_default_logger(previous);
  return log.str();
}

// One stored field that cannot be read refuses the whole record, wherever it lies: the defaults
// apply, the language and the rest of what the user set included, with one warning naming the
// field. The storage's file is kept aside for the next save.
TEST_F(SettingsTest, OneUnreadableStoredFieldRefusesTheWholeRecord) {
  // The stored record, each field by name; a case puts its bad value in place of one.
  using Fields = std::vector<std::pair<std::string, std::string>>;
  // Each value is readable by itself, so when a case swaps one of them, the refusal can come from
  // that one alone.
  const Fields measure = {{"output", "Some(\"Carte\")"}, {"cal", "Some(\"/cal/mic.txt\")"}, {"rate", "Some(48000)"},
                          {"loopback", "(3,1)"}, {"sync", "Loopback"}, {"eq_target", "Flat"}};
  // Leaves a comma after the last field, as in "(rate:Some(48000),)", which the reader accepts.
  const auto text_of = [](const Fields& fields) {
    std::string text = "(";
    for (const auto& [name, value] : fields) text += name + ":" + value + ",";
    return text + ")";
  };
  // Takes the fields by value, so the shared list stays good for the next case. A name that is not
  // in the list changes nothing, and the record would then be read instead of refused.
  const auto with = [](Fields fields, const std::string& name, const std::string& value) {
    for (auto& field : fields)
      if (field.first == name) field.second = value;
    return fields;
  };
  struct Case {
    const char* field;  // "measure." and the field for one of the measurement record
    const char* bad;
    const char* reason;  // what the warning says
  };
  // These fail while reading, before ranges matter. A rate of 4294967296 does not fit its type and
  // refuses everything, whereas 4294967295 in the test above fits, is out of range, and resets
  // just the rate. Likewise 18446744073709551615 is 2^64-1, too large for a loopback channel to be
  // read at all.
  const Case cases[] = {
      {"measure.loopback", "(18446744073709551615,1)", "measure: loopback: "},
      {"measure.loopback", "(2,-1)", "measure: loopback: "},
      {"measure.rate", "Some(4294967296)", "measure: rate: integer 4294967296 out of range"},
      {"measure.eq_target", "Pink", "measure: eq_target: unknown variant `Pink`"},
      {"measure.eq_target", "House(bass_db:3.0)", "measure: eq_target: missing field `knee_hz`"},
      {"measure.sync", "Cable", "measure: sync: unknown variant `Cable`"},
      {"theme", "Blue", "theme: unknown variant `Blue`"},
      {"expert", "1", "expert: expected a boolean"},
      {"links", "(Same,Same)", "links: expected a tuple of size 3"},
      {"measure", "[1]", "measure: expected struct MeasureSettings"},
      {"update_later", "Some(3)", "update_later: expected a string"},
  };
  for (const auto& c : cases) {
    const std::string field = c.field;
    // The dot matters: the case named "measure" replaces the entire record and so takes the
    // top-level path.
    const bool in_measure = field.starts_with("measure.");
    // Drops the 8 characters of "measure.". For "measure.rate" the field rate gets the bad value
    // in the inner text, and the outer record then carries that text unchanged.
    const auto measure_text = in_measure ? text_of(with(measure, field.substr(8), c.bad)) : text_of(measure);
    const Fields record = {{"lang", "De"},
                           {"theme", "Dark"},
                           {"links", "(PerUnit,Same,Same)"},
                           {"measure", measure_text},
                           {"expert", "true"},
                           {"update_later", "Some(\"0.9.1\")"}};
    const auto text = text_of(in_measure ? record : with(record, field, c.bad));
    auto storage = app::Storage::in_memory();
    storage.set(app::Settings::STORAGE_KEY, text);
    std::optional<app::Settings> read;
    const auto lines = logged_by_load(storage, read);
    // The empty result is how load reports a refusal; no partly filled record reaches the caller,
    // though German, the dark theme and others were readable.
    EXPECT_FALSE(read) << text;
    std::size_t warnings = 0;
    for (auto at = lines.find("stored settings"); at != std::string::npos; at = lines.find("stored settings", at + 1))
      ++warnings;
    EXPECT_EQ(warnings, 1u) << lines;
    EXPECT_NE(lines.find(std::string("the stored settings are refused (") + c.reason), std::string::npos) << lines;
  }
  // No record at all: the defaults, said once.
  for (const char* text : {"(theme:Dark", "(theme:Dark) x", "[1]"}) {
    auto storage = app::Storage::in_memory();
    storage.set(app::Settings::STORAGE_KEY, text);
    std::optional<app::Settings> read;
    const auto lines = logged_by_load(storage, read);
    EXPECT_FALSE(read) << text;
    EXPECT_NE(lines.find("the stored settings are refused"), std::string::npos) << lines;
  }
}

// A stored relief curve keeps to what the program's editors and a product's checked rules can
// give it; beyond, the default target applies, and the rest of the settings stays.
TEST_F(SettingsTest, AStoredReliefTargetKeepsToTheEditorsRanges) {
  // The starting point of each case, itself within the rules, so that the one change a case makes
  // decides the outcome.
  const autoeq::Relief product{1.5, 100.0, 500.0, 8.0, 100.0, 200.0, {1000.0, 10000.0}, 80.0, 24.0};
  struct Case {
    const char* what;
    void (*change)(autoeq::Relief&);
    bool kept;
  };
  // The limits themselves are kept (12 dB, 48 dB per octave) and 12.5 dB is not. Bands must rise:
  // 600 Hz lies above the relief's upper end of 500, and 300 Hz above the shelf's 200. Zeros pass
  // for a shelf, anchor band and low-pass left out together, but a relief of 1.5 dB may not start
  // at 0 Hz.
  const Case cases[] = {
      {"a product's curve", [](autoeq::Relief&) {}, true},
      {"no relief, no shelf", [](autoeq::Relief& r) { r.relief_db = r.bass_db = 0; }, true},
      {"the most the bass row offers", [](autoeq::Relief& r) { r.relief_db = r.bass_db = 12; }, true},
      {"only the bump, as a reader defaults the rest",
       [](autoeq::Relief& r) { r = autoeq::Relief{1.5, 100.0, 500.0, 0, 0, 0, {0, 0}, 0, 0}; }, true},
      {"the steepest slope", [](autoeq::Relief& r) { r.lowpass_db_per_octave = 48; }, true},
      {"a huge relief", [](autoeq::Relief& r) { r.relief_db = 1e300; }, false},
      {"a relief above 12 dB", [](autoeq::Relief& r) { r.relief_db = 12.5; }, false},
      {"a dip", [](autoeq::Relief& r) { r.relief_db = -1; }, false},
      {"a bass above 12 dB", [](autoeq::Relief& r) { r.bass_db = 12.5; }, false},
      {"a bass cut", [](autoeq::Relief& r) { r.bass_db = -3; }, false},
      {"a relief from 0 Hz", [](autoeq::Relief& r) { r.lo_hz = 0; }, false},
      {"a relief upside down", [](autoeq::Relief& r) { r.lo_hz = 600; }, false},
      {"a relief up to infinity", [](autoeq::Relief& r) { r.hi_hz = std::numeric_limits<double>::infinity(); }, false},
      {"a shelf upside down", [](autoeq::Relief& r) { r.bass_hz = 300; }, false},
      {"an anchor band upside down", [](autoeq::Relief& r) { r.anchor_hz = {10000, 1000}; }, false},
      {"an anchor band below 0 Hz", [](autoeq::Relief& r) { r.anchor_hz = {-5, 100}; }, false},
      {"a low-pass below 0 Hz", [](autoeq::Relief& r) { r.lowpass_hz = -80; }, false},
      {"a slope no crossover has", [](autoeq::Relief& r) { r.lowpass_db_per_octave = 1e6; }, false},
      {"a rising slope", [](autoeq::Relief& r) { r.lowpass_db_per_octave = -24; }, false},
      {"a slope that is no number", [](autoeq::Relief& r) { r.lowpass_db_per_octave = std::nan(""); }, false},
  };
  for (const auto& c : cases) {
    auto relief = product;
    c.change(relief);
    auto storage = app::Storage::in_memory();
    // Goes through the written form, so infinity, NaN and 1e300 must be readable as numbers: they
    // are turned down by the range check, not by the reader, and the record stays.
    storage.set(app::Settings::STORAGE_KEY,
                "(theme:Dark,measure:(dry:true,eq_target:" + autoeq::to_notation(relief) + "))");
    std::optional<app::Settings> read;
    const auto lines = logged_by_load(storage, read);
    ASSERT_TRUE(read) << c.what << lines;
    EXPECT_EQ(read->theme, app::Theme::Dark) << c.what;
    // A neighbour in the same measurement record as the target, to show that resetting one field
    // leaves the others beside it.
    EXPECT_TRUE(read->measure.dry) << c.what;
    EXPECT_EQ(read->measure.eq_target,
              c.kept ? autoeq::Target(relief) : app::measurement::MeasureSettings{}.eq_target)
        << c.what;
    // One comparison for both directions: the warning must be there when the curve is turned down
    // and absent when it is kept.
    EXPECT_EQ(lines.find("out of range, their defaults apply: eq_target") != std::string::npos, !c.kept)
        << c.what << "\n" << lines;
  }
}

}  // namespace
