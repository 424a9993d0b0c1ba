// The session journal file: its name, its exact text, the refusals of a bad file, and the
// durable save, removal and archive, including two serials that share a plain file name.
#include "app/device/journal.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// Fills the whole image with a repeating pattern from `seed`: seed 1 gives 1, 8, 15 and so on,
// wrapping at 256. Two seeds below 256 differ in every byte, so swapped images show up in a
// comparison. The result of `make` is dereferenced unchecked, which holds only while the buffer is
// exactly `IMAGE_LEN` long.
journal::Image image(std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(journal::IMAGE_LEN);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return *journal::Image::make(std::move(bytes));
}

// Goes through the byte form of the default equaliser and parses it back, so the journal holds a
// block the real parser accepts.
ampwire::eq::EqBlock block() {
  const auto bytes = *ampwire::eq::InputEq::hfd_default().to_block();
  return *ampwire::eq::EqBlock::parse(bytes);
}

// The baseline the other tests change one thing at a time. What is not set here (`temporary`,
// `global_mute`, `fir_flags`) keeps its default, and the exact-text test relies on those defaults.
// The original image must be present, because a temporary one without it is refused on parsing.
journal::Journal sample(std::string serial = "FA253-0042") {
  journal::Journal j;
  j.serial = std::move(serial);
  j.preset = 2;
  j.created_unix_s = 1700000000;
  j.volume_db = -20.0;
  j.input = ampwire::status::Source::AnalogXlr;
  j.eq_active = true;
  j.channel_mutes = {false, true, false};
  j.original = image(1);
  j.input_eq = block();
  return j;
}

// Dereferences without a check, so it is only for journals that can be written; one with an
// infinite volume goes to `save` directly instead.
std::string text_of(const journal::Journal& j) { return *journal::to_text(j); }

// A view, not a copy: the string must outlive it. Passing a temporary string is fine as long as
// the span is used up within the same full expression, as in the `parse` calls below.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A valid journal text with one key's value replaced (or the key dropped when `value` is empty).
// `n` members no journal has, each after a comma.
std::string unknown_keys(std::size_t n) {
  std::string text;
  // Each name is different, so a long run meets the limit on the number of keys and not the
  // refusal of duplicates.
  for (std::size_t i = 0; i < n; ++i) text += fmt::format(",\"x{}\":0", i);
  return text;
}

// `value` is JSON text, so a string needs its own quotes, as in `"\"00ff\""`. The ordered type
// keeps the keys in the order they were written, so a replaced value stays in its place.
std::string with(std::string_view key, std::string_view value) {
  auto j = nlohmann::ordered_json::parse(text_of(sample()));
  if (value.empty()) {
    j.erase(std::string(key));
  } else {
    j[std::string(key)] = nlohmann::ordered_json::parse(value);
  }
  return j.dump(2);
}

TEST(JournalName, ReplacesEachForeignCharacterAndKeepsCollidingSerialsApart) {
  EXPECT_EQ(journal::name("FA253-0042_b"), "FA253-0042_b");
  // The slash, the space and the accented letter give one underscore each. The letter takes two
  // bytes in UTF-8 yet yields a single underscore, so the replacement goes by character and not by
  // byte.
  EXPECT_EQ(journal::plain_name("FA/12 é"), "FA_12__");
  EXPECT_EQ(journal::name(""), "unknown");
  EXPECT_EQ(journal::path("/j", "X1").string(), "/j/X1.json");
  // A replaced character adds a hash of the raw serial.
  EXPECT_TRUE(journal::name("FA/12 é").starts_with("FA_12__~"));
  // Eight characters of hash follow the tilde.
  EXPECT_EQ(journal::name("FA/12 é").size(), std::string("FA_12__~").size() + 8);
  // Both have the plain name `A_B`. The serial that needed no replacement keeps it bare, and the
  // other gets the hash; in the next pair both are replaced, and only the hash of the raw serial
  // tells them apart.
  EXPECT_NE(journal::name("A.B"), journal::name("A_B"));
  EXPECT_NE(journal::name("A.B"), journal::name("A B"));
}

TEST(JournalText, IsExactPrettyJsonAndRoundTripsByteForByte) {
  auto j = sample();
  j.fir_flags = 0x11;
  const auto text = text_of(j);
  // Pins the key order, the two-space indent, one array element per line and the decimal point of
  // `-20.0`. A change in any of these changes the file's text even when the values are the same.
  EXPECT_TRUE(text.starts_with("{\n  \"format\": 1,\n  \"serial\": \"FA253-0042\",\n  \"preset\": 2,\n"
                               "  \"created_unix_s\": 1700000000,\n  \"volume_db\": -20.0,\n"
                               "  \"input\": \"AnalogXlr\",\n  \"eq_active\": true,\n"
                               "  \"channel_mutes\": [\n    false,\n    true,\n    false\n  ],\n"
                               "  \"global_mute\": false,\n  \"original\": \""))
      << text;
  // A missing temporary image is written as `null`, whereas a missing `fir_flags` leaves out its
  // key, as checked further down.
  EXPECT_NE(text.find("\"temporary\": null,\n  \"input_eq\": \""), std::string::npos);
  // 0x11 is written in decimal, as 17.
  EXPECT_TRUE(text.ends_with(",\n  \"fir_flags\": 17\n}"));

  const auto back = journal::parse("x.json", bytes_of(text));
  ASSERT_TRUE(back) << back.error().en;
  // Comparing the texts covers every written field at once, without naming them one by one.
  EXPECT_EQ(text_of(*back), text);
  EXPECT_EQ(back->original, j.original);

  // No fir_flags key at all when absent, and an unknown source keeps its number.
  j.fir_flags.reset();
  j.input = ampwire::status::Source::unknown(11);
  const auto plain = text_of(j);
  EXPECT_EQ(plain.find("fir_flags"), std::string::npos);
  // A known source is a plain string; an unknown one becomes an object holding its number, so that
  // reading it back loses nothing.
  EXPECT_NE(plain.find("\"input\": {\n    \"Unknown\": 11\n  }"), std::string::npos);
  EXPECT_EQ(text_of(*journal::parse("x.json", bytes_of(plain))), plain);
}

TEST(JournalParse, RefusesBadFilesWithTheirTexts) {
  // An image of 1536 bytes takes 3072 digits, two per byte. 3070 digits make 1535 whole bytes and
  // get the length message; 3071 leave half a byte and count as not hexadecimal; the third string
  // has the right length but one wrong digit.
  const std::string hex3070(3070, 'a');
  const std::string hex3071(3071, 'a');
  std::string with_g(3072, 'a');
  with_g[100] = 'g';
  const std::string damaged = "The session journal \"x.json\" is damaged: ";
  struct Case {
    std::string text;
    std::string english;
  };
  // Each row breaks one thing, so the message shows which check answered. In the last row the 1025
  // unknown keys and `format` make 1026, over the limit of 1024.
  const Case cases[] = {
      {with("format", "0"), damaged + "unknown format 0"},
      {with("format", "-1"), damaged + "invalid value: integer `-1`, expected u32"},
      {with("format", ""), damaged + "missing field `format`"},
      {with("input_eq", ""), damaged + "missing field `input_eq`"},
      {with("original", fmt::format("\"{}\"", hex3070)), damaged + "sector image of 1535 bytes instead of 1536"},
      {with("original", fmt::format("\"{}\"", hex3071)), damaged + "sector image not in hexadecimal"},
      {with("original", fmt::format("\"{}\"", with_g)), damaged + "sector image not in hexadecimal"},
      {with("input_eq", "\"00ff\""), damaged + "input EQ block of 2 bytes instead of 256"},
      {with("preset", "4"), damaged + "preset 4 outside 1..=3"},
      {with("original", "null"), ""},  // checked below with a temporary
      {"{\"format\": 1, \"format\": 1}", damaged + "duplicate field `format`"},
      {"[1]", damaged + "invalid type: sequence, expected struct Head"},
      // Nested or wide beyond any journal: refused before anything reads them.
      {"{\"format\": 1, \"input\": " + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "}",
       damaged + "nested deeper than 128 levels"},
      {"{\"format\": 1" + unknown_keys(1025) + "}", damaged + "more than 1024 keys in one object"},
  };
  for (const auto& c : cases) {
    // An empty expected text marks a row this loop passes over.
    if (c.english.empty()) continue;
    const auto r = journal::parse("x.json", bytes_of(c.text));
    ASSERT_FALSE(r) << c.english;
    EXPECT_EQ(r.error().en, c.english);
  }
  // A key given twice inside the journal.
  auto dup = text_of(sample());
  // The text ends with a newline and a closing brace, so two characters from the end is just after
  // the last member. The second `serial` lands there as one more member, and the text stays
  // well-formed JSON.
  dup.insert(dup.size() - 2, ",\n  \"serial\": \"B\"");
  EXPECT_EQ(journal::parse("x.json", bytes_of(dup)).error().en, damaged + "duplicate field `serial`");

  // Writing this combination succeeds; it is the parser that refuses it.
  auto temp_only = sample();
  temp_only.temporary = image(3);
  temp_only.original.reset();
  const auto t = text_of(temp_only);
  EXPECT_EQ(journal::parse("x.json", bytes_of(t)).error().en, damaged + "a temporary program without the original one");

  // A newer format is named as such, whatever else the file holds.
  const auto newer = journal::parse("x.json", bytes_of(std::string("{\"format\": 2, \"other\": [1]}")));
  ASSERT_FALSE(newer);
  EXPECT_EQ(newer.error().en,
            "The session journal \"x.json\" comes from a newer version of Quellor System Setup (format 2): "
            "update the application to restore this amplifier.");
  // The French text puts no-break spaces inside its quotation marks, so an ordinary space there
  // fails the check.
  EXPECT_EQ(newer.error().fr.find("«\u00a0x.json\u00a0»") != std::string::npos, true);
}

TEST(JournalParse, AcceptsOptionalKeysUnknownKeysAndUpperCaseDigits) {
  auto upper = nlohmann::ordered_json::parse(text_of(sample()));
  auto original = upper["original"].get<std::string>();
  // The cast to unsigned char is needed because `toupper` is undefined for negative values other
  // than EOF, which a plain char can hold.
  for (auto& c : original) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  upper["original"] = original;
  // The `temporary` key may be missing altogether. `input_eq` may be null but not missing, as the
  // refusals above show.
  upper.erase("temporary");
  upper["input_eq"] = nullptr;
  upper["later"] = {1, 2};
  const auto r = journal::parse("x.json", bytes_of(upper.dump()));
  ASSERT_TRUE(r) << r.error().en;
  EXPECT_EQ(r->original, sample().original);
  EXPECT_FALSE(r->temporary);
  EXPECT_FALSE(r->input_eq);
  // Anything but whitespace after the closing brace makes the whole text invalid.
  EXPECT_FALSE(journal::parse("x.json", bytes_of(upper.dump() + " x")));
}

TEST(JournalImage, RefusesAnyOtherLength) {
  const auto r = journal::Image::make(std::vector<std::uint8_t>(1535));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().en, "Sector image of 1535 bytes instead of 1536.");
}

TEST(JournalFiles, SaveLoadRemoveDurablyAndNeverTouchAnotherSerial) {
  TempFolder tmp;
  const auto folder = tmp / "journal";
  // Nothing has been saved yet and the folder has not been made: that is a successful load of no
  // journal, not an error.
  EXPECT_EQ(*journal::load(folder, "A.B"), std::nullopt);

  ASSERT_TRUE(journal::save(folder, sample("A.B")));
  ASSERT_TRUE(journal::save(folder, sample("A_B")));
  // The text is first written beside the journal under a `.tmp` name and then renamed over it, so
  // nothing may remain under that name after a success.
  EXPECT_FALSE(fs::exists(folder / (journal::name("A.B") + ".json.tmp")));
  EXPECT_EQ(journal::load(folder, "A.B")->value().serial, "A.B");
  EXPECT_EQ(journal::load(folder, "A_B")->value().serial, "A_B");
  EXPECT_EQ(read_file(journal::path(folder, "A.B")), text_of(sample("A.B")));

  // Both serials share a plain name, so a removal that went by it would take the file of A.B too;
  // the next two lines check that it does not.
  ASSERT_TRUE(journal::remove(folder, "A_B"));
  EXPECT_FALSE(*journal::load(folder, "A_B"));
  EXPECT_TRUE(*journal::load(folder, "A.B"));
  EXPECT_TRUE(journal::remove(folder, "A_B"));  // nothing left: still success

  // A journal saved under the plain name before names were unique is still A.B's …
  ASSERT_TRUE(journal::remove(folder, "A.B"));
  // Stands in for an older file: the plain name on disk, the serial A.B inside. Loading A.B has to
  // find it there, although its own name now carries a hash.
  write_file(folder / "A_B.json", text_of(sample("A.B")));
  EXPECT_EQ(journal::load(folder, "A.B")->value().serial, "A.B");
  // … refused as another amplifier's for A_B, which can neither replace nor delete it.
  const auto foreign = journal::load(folder, "A_B");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().en, fmt::format("The session journal \"{}\" belongs to another amplifier (A.B).",
                                            (folder / "A_B.json").string()));
  // The save is refused because the file at that path holds another serial. The removal reports
  // success, since A_B has nothing to remove, yet leaves the file where it is.
  EXPECT_FALSE(journal::save(folder, sample("A_B")));
  EXPECT_TRUE(journal::remove(folder, "A_B"));
  EXPECT_TRUE(journal::load(folder, "A.B")->has_value());
  // The owner's removal also reaches the file under the plain name.
  ASSERT_TRUE(journal::remove(folder, "A.B"));
  EXPECT_FALSE(fs::exists(folder / "A_B.json"));
}

TEST(JournalFiles, AFailedSaveKeepsTheOldFile) {
  TempFolder tmp;
  const auto folder = tmp / "journal";
  ASSERT_TRUE(journal::save(folder, sample()));
  const auto before = read_file(journal::path(folder, sample().serial));

  auto worse = sample();
  // JSON has no way to write infinity, so the save must fail with a reason that names the value.
  worse.volume_db = std::numeric_limits<double>::infinity();
  const auto refused = journal::save(folder, worse);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().en.find("could not be saved: volume of inf dB"), std::string::npos);

  // The temporary file's place is taken: the write fails before any rename.
  fs::create_directories(folder / (sample().serial + ".json.tmp") / "x");
  auto changed = sample();
  changed.volume_db = -10;
  EXPECT_FALSE(journal::save(folder, changed));
  // Still the bytes read before both failed saves.
  EXPECT_EQ(read_file(journal::path(folder, sample().serial)), before);
}

// A folder standing where a journal should be is an error to report, never an exception out of
// the session that saves or reads it.
TEST(JournalFiles, AFolderInTheJournalsPlaceIsRefusedWithItsReason) {
  TempFolder tmp;
  const auto folder = tmp / "journal";
  // A folder with something in it cannot be replaced by renaming a file over it, so here the save
  // fails at the journal's own path and not at the temporary one.
  fs::create_directories(journal::path(folder, sample().serial) / "x");
  const auto saved = journal::save(folder, sample());
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().en.find("could not be saved"), std::string::npos) << saved.error().en;
  const auto loaded = journal::load(folder, sample().serial);
  ASSERT_FALSE(loaded);
  // The system's own reason must reach the message.
  EXPECT_NE(loaded.error().en.find("Is a directory"), std::string::npos) << loaded.error().en;
}

TEST(JournalFiles, ArchivesUnderUniqueNames) {
  TempFolder tmp;
  const auto folder = tmp / "journal";
  const auto file = journal::path(folder, "X1");
  ASSERT_TRUE(journal::save(folder, sample("X1")));
  const auto first = journal::archive_file(file, folder, "X1", 1700000000);
  ASSERT_TRUE(first) << first.error().en;
  EXPECT_EQ(*first, folder / "archive" / "X1-1700000000.json");
  ASSERT_TRUE(journal::save(folder, sample("X1")));
  // The same serial and the same second would give the same name, so a counter is added: `-1` for
  // the second file. The first archive is not overwritten.
  EXPECT_EQ(*journal::archive_file(file, folder, "X1", 1700000000), folder / "archive" / "X1-1700000000-1.json");
  // Archiving moves the file; no copy stays behind in the journal folder.
  EXPECT_FALSE(fs::exists(file));
  // Unlike a removal, archiving a journal that is not there is a failure.
  const auto missing = journal::archive(folder, "X1");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().en.find("could not be archived"), std::string::npos);
}

}  // namespace
