/*
 * Feeds project files, built in memory or taken from fixtures, to the reader and compares the
 * resulting project, its notes or its refusal text with exact expectations. Many cases start from
 * minimal(), one preset with one chain, and change a single thing, so that a failure points at
 * that thing. Reads that succeed are checked by field and through english(), which turns notes
 * into strings starting with W or I; refusals are checked by error().en, a few also in other
 * languages. The last two tests call the number, boolean and location helpers directly.
 */
#include "design/hfd/parse.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "design/notes.hpp"
#include "fixtures.hpp"
#include "test_support/files.hpp"

namespace {

using hfd::parse::parse_bytes;
using hfd_test::chain;
using hfd_test::preset;
using hfd_test::project_with;
using design_test::english;

// The smallest project that reads: one preset, one chain.
std::string minimal(std::string_view device = "fusionamp=\"6\"", std::string_view project = "version=\"524\"") {
  // An argument replaces its default whole: minimal("selectedpreset=\"x\"") carries no fusionamp.
  // The default version matters, because a project without one gets a warning and the tests that
  // expect no notes would fail.
  return project_with(preset(1, chain(1)), device, project);
}

TEST(HfdReader, MonitorFixtureReadsWhole) {
  const auto bytes = hfd_test::fixture("monitor_fa253.xml");
  // An empty text would be refused further down as an empty file; stopping here shows the folder
  // that was searched instead.
  ASSERT_FALSE(bytes.empty()) << "fixture folder: " << hfd_test::fixture_dir();
  auto p = parse_bytes(bytes);
  // ASSERT rather than EXPECT, because the lines below dereference p, which is valid only when it
  // holds a project.
  ASSERT_TRUE(p.has_value()) << p.error().en;
  EXPECT_EQ(p->version, 524u);
  EXPECT_EQ(p->product_nr, 6u);
  EXPECT_EQ(p->sampling_rate_hz, 93750.0);
  EXPECT_EQ(p->selected_preset, 1);
  EXPECT_EQ(p->gain_lowered, false);
  EXPECT_EQ(p->fusion_amp, 6);
  EXPECT_EQ(p->preset_count, 1);
  EXPECT_EQ(p->fir_capable, true);
  EXPECT_TRUE(p->notes.empty()) << ::testing::PrintToString(english(p->notes));
  // 256 bits at four bits per hexadecimal digit make 64 digits; the next check allows lower case
  // only.
  EXPECT_EQ(p->sha256.size(), 64u);
  EXPECT_EQ(p->sha256.find_first_not_of("0123456789abcdef"), std::string::npos);

  ASSERT_EQ(p->presets.size(), 1u);
  const auto& pr = p->presets[0];
  EXPECT_EQ(pr.index, 1);
  EXPECT_EQ(pr.eq_active, true);
  EXPECT_FALSE(pr.input_fir);
  EXPECT_TRUE(pr.notes.empty()) << ::testing::PrintToString(english(pr.notes));
  ASSERT_EQ(pr.channels.size(), 3u);
  const auto& woofer = pr.channels[0];
  EXPECT_EQ(woofer.output, 1);
  EXPECT_EQ(woofer.output_name, "Woofer");
  ASSERT_EQ(woofer.biquads.size(), 3u);
  EXPECT_EQ(woofer.biquads[0].filter_type, "ftButterworthLP");
  EXPECT_EQ(woofer.biquads[2].filter_type, "ftButterworthHP");
  EXPECT_EQ(woofer.biquads[2].f1, 40.0);
  // With the denominator 1 − a1·z⁻¹ − a2·z⁻², a1 is the sum of the two poles, so a low-pass far
  // below the sampling rate gives a positive value a little under 2. A sign flipped while reading
  // would show here.
  EXPECT_DOUBLE_EQ(woofer.biquads[0].a1, 1.7921287615682289);
  EXPECT_EQ(woofer.delay_us, 64.0);
  EXPECT_TRUE(woofer.delay_enabled);
  // The global delay is an optional apart from delay_us: a chain with just its own delay leaves it
  // empty rather than zero.
  EXPECT_FALSE(woofer.global_delay);
  const auto& tweeter = pr.channels[1];
  EXPECT_EQ(tweeter.output_name, "Tweeter");
  EXPECT_EQ(tweeter.biquads.size(), 2u);
  EXPECT_EQ(tweeter.gain_db, -3.5);
  EXPECT_EQ(tweeter.delay_us, 100.0);
  EXPECT_FALSE(tweeter.invert);
  EXPECT_FALSE(tweeter.mute);
  EXPECT_EQ(pr.channels[2].output_name, "Woofer coil 2");

  // The fingerprint is of the bytes exactly as given.
  auto again = parse_bytes(bytes + "\n");
  ASSERT_TRUE(again.has_value());
  // The added newline is white space after the root element, so the file still reads and the hash
  // is what tells the two apart.
  EXPECT_NE(again->sha256, p->sha256);
  EXPECT_EQ(parse_bytes(bytes)->sha256, p->sha256);
}

TEST(HfdReader, SizeLimitComesBeforeAnyWork) {
  // Exactly 64 MiB reads (white space after the document); one byte more is refused.
  std::string text = minimal();
  // The padding goes after the closing tag, where XML allows white space, so the document stays
  // valid at any length and its size is the one thing under test.
  text.resize(hfd::parse::MAX_FILE_BYTES, ' ');
  EXPECT_TRUE(parse_bytes(text).has_value());
  text.push_back(' ');
  auto refused = parse_bytes(text);
  ASSERT_FALSE(refused.has_value());
  // The limit is binary but the text counts in decimal megabytes: 67,108,865 bytes / 1,000,000
  // gives 67.1.
  EXPECT_EQ(refused.error().en, "File too large (67.1 MB) for a base configuration.");
  EXPECT_EQ(refused.error().fr, "Fichier trop gros (67.1\u00a0Mo) pour une configuration de base.");

  // A file on disk is measured before it is read: a sparse file of 64 MiB + 1 costs nothing.
  test_support::TempFolder dir;
  const auto big = dir / "big.xml";
  { std::ofstream(big) << "<project/>"; }
  // The braces above close the stream first, so its text is on disk before the size is set.
  // truncate then extends the file with a hole that takes next to no disk space and would read as
  // zero bytes.
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(hfd::parse::MAX_FILE_BYTES + 1)), 0);
  // The size message must win here: "<project/>" alone would be refused for having no device, so
  // any other text would mean that the content was looked at first.
  auto from_disk = hfd::parse::parse_file(big);
  ASSERT_FALSE(from_disk.has_value());
  EXPECT_EQ(from_disk.error().en, "File too large (67.1 MB) for a base configuration.");

  auto missing = hfd::parse::parse_file(dir / "none.xml");
  ASSERT_FALSE(missing.has_value());
  // Just the start is compared, since the reason after the colon is left free to vary.
  EXPECT_TRUE(missing.error().en.starts_with("Cannot read \"" + (dir / "none.xml").string() + "\": "))
      << missing.error().en;
  EXPECT_TRUE(missing.error().fr.starts_with("Lecture de «\u00a0")) << missing.error().fr;

  const auto good = dir / "good.xml";
  test_support::write_file(good, hfd_test::fixture("monitor_fa253.xml"));
  auto read = hfd::parse::parse_file(good);
  ASSERT_TRUE(read.has_value()) << read.error().en;
  // The comparison takes in the whole project, fingerprint included, so the file route must hand
  // the parser the same bytes as the in-memory route.
  EXPECT_EQ(*read, *parse_bytes(hfd_test::fixture("monitor_fa253.xml")));
}

// Turns each input byte into one 16-bit unit, so the text must be ASCII: a two-byte UTF-8
// character would come out as two characters. "A" (0x41) becomes 41 00 in little-endian order and
// 00 41 in big-endian. Shifts and masks pick the bytes, so the result does not depend on the
// machine's own byte order.
std::string utf16(std::string_view ascii_or_utf8, bool big_endian, bool bom) {
  std::u16string units;
  // The fixtures' text is ASCII apart from what the test adds.
  for (unsigned char c : ascii_or_utf8) units.push_back(c);
  std::string out;
  if (bom) out += big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    // The braces build a string of exactly two characters, which keeps the zero byte found in the
    // units of ASCII text; a C string would end at it.
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST(HfdReader, EncodingsReadLikeTheirUtf8Twin) {
  const auto text = hfd_test::fixture("monitor_fa253.xml");
  auto twin = parse_bytes(text);
  ASSERT_TRUE(twin.has_value());
  for (bool big : {false, true}) {
    // Without a byte order mark the reader has to tell the byte order from the text itself, so
    // both orders are tried with and without one.
    for (bool bom : {false, true}) {
      auto p = parse_bytes(utf16(text, big, bom));
      ASSERT_TRUE(p.has_value()) << big << bom << ": " << p.error().en;
      // The fingerprint covers the raw bytes and so differs between encodings; copying the twin's
      // lets a single comparison check the rest of the project.
      p->sha256 = twin->sha256;
      EXPECT_EQ(*p, *twin) << big << bom;
    }
  }
  // The first text has an odd number of bytes, which leaves half a unit at the end. The second
  // holds the mark, the high surrogate 0xD800 and then "<", which cannot complete the pair. Its
  // length of 6 is given explicitly because the literal contains zero bytes.
  for (const std::string& bad : {utf16(text, false, true) + "x", std::string("\xFF\xFE\x00\xD8<\x00", 6)}) {
    auto p = parse_bytes(bad);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().en, "Invalid UTF-16 text.");
  }

  // A byte that is not UTF-8 (é as E9): read as Latin-1, the warning first among the notes.
  auto latin = minimal();
  // 0xE9 followed by a quotation mark cannot be UTF-8, as that lead byte needs two continuation
  // bytes after it.
  latin.replace(latin.find("Out 1"), 5, "Out \xE9");
  // Replacing zero characters inserts. The unknown element raises a second note, without which the
  // place of the encoding warning could not be tested.
  latin.replace(latin.find("<processobj"), 0, "<mystery/>");
  auto p = parse_bytes(latin);
  ASSERT_TRUE(p.has_value()) << p.error().en;
  ASSERT_EQ(p->notes.size(), 2u);
  EXPECT_EQ(english(p->notes)[0], "W The file is not UTF-8: read as Latin-1.");
  EXPECT_EQ(p->notes[0].message.fr, "Le fichier n'est pas en UTF-8\u00a0: lu en Latin-1.");
  EXPECT_EQ(english(p->notes)[1], "I Unknown element ignored: <mystery> in <preset>");
}

TEST(HfdReader, ExtraDeclarationsAreIgnoredWithANote) {
  // Cuts off the declaration that project_with writes, so that the prefix of a case supplies the
  // only ones in the text.
  const auto body = minimal().substr(minimal().find("<project"));
  struct Case {
    std::string prefix;
    std::size_t declarations;
  };
  // One declaration passes without a note even when it names utf-16 over UTF-8 bytes: the stated
  // encoding is not followed. Upper-case <?XML, single quotes, a tab after the name, and a byte
  // order mark or comment in between do not stop the count, while <?xml-stylesheet is not counted.
  // The last case has no declaration, just a mark among spaces.
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n", 1},
      {"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n\xEF\xBB\xBF<?XML version=\"1.0\" encoding=\"windows-1252\"?>", 2},
      {"\xEF\xBB\xBF<?xml version='1.0'?><!-- made by hand --><?xml\tversion='1.0'?>\r\n", 2},
      {"<?xml version=\"1.0\"?><?xml-stylesheet href=\"a.xsl\"?>", 1},
      {"  \xEF\xBB\xBF  ", 0},
  };
  for (const auto& c : cases) {
    auto p = parse_bytes(c.prefix + body);
    ASSERT_TRUE(p.has_value()) << c.prefix << ": " << p.error().en;
    if (c.declarations > 1) {
      ASSERT_EQ(p->notes.size(), 1u) << c.prefix;
      EXPECT_FALSE(p->notes[0].warning);
      EXPECT_EQ(p->notes[0].message.en,
                "2 XML declarations at the start of the file (Tavrel can leave several): ignored.");
    } else {
      EXPECT_TRUE(p->notes.empty()) << c.prefix << ::testing::PrintToString(english(p->notes));
    }
  }
}

TEST(HfdReader, RefusalsWithTheirTexts) {
  // Well-formed on purpose: 300 elements inside <project><device> reach a depth of 302, so the
  // limit of 256 is the one reason to refuse it.
  std::string deep = "<project><device>";
  for (int i = 0; i < 300; ++i) deep += "<a>";
  for (int i = 0; i < 300; ++i) deep += "</a>";
  deep += "</device></project>";
  struct Case {
    std::string bytes;
    std::string english;  // the whole text, or its start when it ends with "…"
  };
  // Marks and white space alone count as empty. <device/> and <Device/> count as two devices, so
  // case does not matter in element names. Preset indices are tried on both sides of 1 to 3, and
  // fusionamp with 256, the first value beyond eight bits.
  const Case cases[] = {
      {" \n\xEF\xBB\xBF\t \xEF\xBB\xBF", "The file is empty."},
      {"", "The file is empty."},
      {hfd_test::fixture("doctype.xml"), "Invalid XML: document type declarations are not allowed…"},
      {"<project><device>", "Invalid XML: …"},
      {deep, "Invalid XML: elements nested more than 256 deep…"},
      {"<presets/>", "This XML file (root element <presets>) is not a Hypex Filter Design project (<project>)."},
      {"<project/>", "The project holds 0 <device> elements (1 expected)."},
      {"<project><device/><Device/></project>", "The project holds 2 <device> elements (1 expected)."},
      {"<project><device/></project>", "The project holds no preset."},
      {project_with(preset(4, chain(1))), "Project: invalid preset index \"4\" (1 to 3)"},
      {project_with(preset(0, chain(1))), "Project: invalid preset index \"0\" (1 to 3)"},
      {project_with(preset(1, chain(1)) + preset(1, chain(1))), "Preset 1 appears twice."},
      {hfd_test::fixture("missing_index.xml"), "Project: a <preset> has no index attribute"},
      {minimal("selectedpreset=\"x\""), "<device>, attribute selectedpreset: \"x\" is not a valid integer"},
      {minimal("productnr=\"3.5\""), "<device>, attribute productnr: \"3.5\" is not a valid integer"},
      {minimal("fusionamp=\"256\""), "<device>, attribute fusionamp: \"256\" is not a valid integer"},
      {minimal("procsamplingrate=\"fast\""), "<device>, attribute procsamplingrate: \"fast\" is not a finite number"},
      {minimal("gainlowered=\"yes\""), "<device>, attribute gainlowered: \"yes\" is not a boolean (true/false)"},
  };
  for (const auto& c : cases) {
    auto p = parse_bytes(std::string_view(c.bytes.data(), c.bytes.size()));
    ASSERT_FALSE(p.has_value()) << c.english;
    if (c.english.ends_with("…")) {
      // In UTF-8 the ellipsis takes three bytes, so its length is measured instead of being
      // assumed to be one.
      const auto start = c.english.substr(0, c.english.size() - std::string("…").size());
      EXPECT_TRUE(p.error().en.starts_with(start)) << p.error().en;
    } else {
      EXPECT_EQ(p.error().en, c.english);
    }
  }
  // A nul byte inside the text (the literal above stops at it).
  const std::string with_nul("<project>\0</project>", 20);
  // The explicit length is 9 + 1 + 10 = 20: the opening tag, the nul and the closing tag. A
  // shorter count would cut the text and could be refused for another reason.
  EXPECT_TRUE(parse_bytes(with_nul).error().en.starts_with("Invalid XML: NUL character"));

  // Located texts keep each language's own punctuation.
  auto p = parse_bytes(minimal("selectedpreset=\"x\""));
  EXPECT_EQ(p.error().fr, "<device>, attribut selectedpreset\u00a0: «\u00a0x\u00a0» n'est pas un entier valide");
  EXPECT_EQ(p.error().de, "<device>, Attribut selectedpreset: „x“ ist keine gültige ganze Zahl");
  EXPECT_EQ(p.error().nb, "<device>, attributt selectedpreset: «x» er ikke et gyldig heltall");
  EXPECT_EQ(parse_bytes(project_with(preset(4, chain(1)))).error().fr,
            "Projet\u00a0: index de préréglage «\u00a0" "4\u00a0» invalide (1 à 3)");
}

TEST(HfdReader, VersionNotes) {
  struct Case {
    std::string attributes;
    std::optional<std::uint32_t> version;
    std::vector<std::string> notes;
  };
  // Leading zeros and a zero fraction do not change the number. "abc" gives two warnings, as the
  // unreadable value leaves the version unset and that is then reported as well. 600 is kept and
  // read, with a warning rather than a refusal.
  const Case cases[] = {
      {"version=\"524\"", 524, {}},
      {"version=\"0524\"", 524, {}},
      {"version=\"524.0\"", 524, {}},
      {"", std::nullopt, {"W The HFD project does not state its version."}},
      {"version=\"abc\"",
       std::nullopt,
       {"W Unreadable HFD project version: \"abc\".", "W The HFD project does not state its version."}},
      {"version=\"600\"", 600, {"W HFD project version 600: the format was studied on version 524 (HFD 5.2.4)."}},
  };
  for (const auto& c : cases) {
    auto p = parse_bytes(minimal("fusionamp=\"6\"", c.attributes));
    ASSERT_TRUE(p.has_value()) << c.attributes;
    EXPECT_EQ(p->version, c.version) << c.attributes;
    EXPECT_EQ(english(p->notes), c.notes) << c.attributes;
  }
}

TEST(HfdReader, DeviceValuesAndPresetOrder) {
  // A decimal comma reads, with its warning after the notes raised while reading and before the
  // unknown items; -1 is true.
  auto p = parse_bytes(project_with(preset(3, chain(1)) + preset(1, chain(2)),
                                    "productnr=\"3,0\" gainlowered=\"-1\" presetcount=\"3\" colour=\"red\""));
  ASSERT_TRUE(p.has_value()) << p.error().en;
  EXPECT_EQ(p->product_nr, 3u);
  EXPECT_EQ(p->gain_lowered, true);
  ASSERT_EQ(p->presets.size(), 2u);
  // The file has preset 3 first, so this order comes from sorting by index. Output 2 below belongs
  // to the preset with index 1 and shows that the contents moved along with it.
  EXPECT_EQ(p->presets[0].index, 1);
  EXPECT_EQ(p->presets[1].index, 3);
  EXPECT_EQ(p->presets[0].channels[0].output, 2);
  EXPECT_EQ(english(p->notes), (std::vector<std::string>{
                                   "W <device presetcount=\"3\"> but 2 presets in the file.",
                                   "W The file uses a decimal comma (regional format): values read as decimals.",
                                   "I Unknown attribute ignored: colour of <device>",
                               }));
  EXPECT_EQ(p->notes[1].message.fr,
            "Le fichier utilise la virgule comme séparateur décimal (format régional)\u00a0: valeurs lues comme "
            "décimales.");

  // A root written Project and names with a namespace prefix read as their local names.
  auto q = parse_bytes("<Project xmlns:h=\"urn:x\" version=\"524\"><h:device><h:preset h:index=\"2\">" + chain(1) +
                       "</h:preset></h:device></Project>");
  ASSERT_TRUE(q.has_value()) << q.error().en;
  // Preset 2 sits at position 0: the vector holds the presets that are there and has no gaps for
  // absent indices, so look at index rather than at the position.
  EXPECT_EQ(q->presets[0].index, 2);
}

TEST(HfdReader, UnknownItemsAreCountedAndListedInKeyOrder) {
  std::string many;
  // Twenty-five names in falling order, from y to a, so a list from a to t can only come from
  // sorting.
  for (char c = 'y'; c >= 'a'; --c) many += fmt::format("<extra_{}/>", c);
  auto p = parse_bytes(project_with(preset(1, many + chain(1)) + preset(2, "<extra_a/>" + chain(1)) +
                                    preset(3, "<extra_a/>" + chain(1))));
  ASSERT_TRUE(p.has_value()) << p.error().en;
  const auto notes = english(p->notes);
  // Twenty listed items and one closing line; 25 − 20 leaves the 5 that it counts. The three
  // extra_a, one in each preset, share one key and so take one place, marked ×3.
  ASSERT_EQ(notes.size(), 21u);
  EXPECT_EQ(notes[0], "I Unknown element ignored: <extra_a> in <preset> (×3)");
  EXPECT_EQ(notes[1], "I Unknown element ignored: <extra_b> in <preset>");
  EXPECT_EQ(notes[19], "I Unknown element ignored: <extra_t> in <preset>");
  EXPECT_EQ(notes[20], "I … and 5 more unknown items.");
  EXPECT_EQ(p->notes[0].message.fr, "Élément inconnu ignoré\u00a0: <extra_a> dans <preset> (×3)");

  auto f = parse_bytes(hfd_test::fixture("unknown_elements.xml"));
  ASSERT_TRUE(f.has_value()) << f.error().en;
  EXPECT_EQ(english(f->notes), (std::vector<std::string>{
                                   "I Unknown attribute ignored: colour of <device>",
                                   "I Unknown element ignored: <colour> in <project>",
                                   "I Unknown element ignored: <notes> in <project>",
                                   "I Unknown element ignored: <ramp> in <processobj ptGain>",
                               }));
}

TEST(HfdValues, NumbersIntegersAndBooleans) {
  hfd::parse::Notes notes;
  struct Number {
    std::string_view text;
    std::optional<double> value;
  };
  // A lone comma stands for the decimal point, but a comma beside a point or a second comma is
  // refused rather than guessed at: "1,000.5" has no value. "1e400" is beyond the range of a
  // double, and infinities and NaN are refused by name.
  for (auto [text, value] : {Number{" 1.5 ", 1.5}, Number{"-2e3", -2000.0}, Number{"+.5", 0.5}, Number{"0,5", 0.5},
                             Number{"1,5e2", 150.0}, Number{"1,000.5", std::nullopt}, Number{"1,2,3", std::nullopt},
                             Number{"inf", std::nullopt}, Number{"NaN", std::nullopt}, Number{"1e400", std::nullopt},
                             Number{"", std::nullopt}, Number{"+-1", std::nullopt}, Number{"0x10", std::nullopt}}) {
    auto v = notes.number(text);
    // A refusal becomes nullopt, so one comparison covers both outcomes.
    EXPECT_EQ(v ? std::optional<double>(*v) : std::nullopt, value) << text;
  }
  EXPECT_EQ(notes.number("abc").error().en, "\"abc\" is not a finite number");

  struct Integer {
    std::string_view text;
    std::optional<std::uint8_t> value;
  };
  // Text with a zero fraction or an exponent is accepted when the value is whole: "1e2" is 100.
  // The target type sets the range, so 255 passes and both 256 and -1 are refused.
  for (auto [text, value] : {Integer{"2", 2}, Integer{"+2", 2}, Integer{" 2.0", 2}, Integer{"2,0", 2},
                             Integer{"255", 255}, Integer{"256", std::nullopt}, Integer{"-1", std::nullopt},
                             Integer{"2.5", std::nullopt}, Integer{"", std::nullopt}, Integer{"1e2", 100}}) {
    auto v = notes.integer<std::uint8_t>(text);
    EXPECT_EQ(v ? std::optional<std::uint8_t>(*v) : std::nullopt, value) << text;
  }
  EXPECT_EQ(notes.integer<std::uint32_t>("4294967295").value(), 4294967295u);
  EXPECT_FALSE(notes.integer<std::uint32_t>("4294967296").has_value());
  // Both numbers lie below 2^53, about 9.007e15, where a double still holds whole numbers exactly.
  // The second is therefore refused by a limit on the size of values written with a fraction, not
  // because of rounding.
  EXPECT_EQ(notes.integer<std::size_t>("9000000000000000.0").value(), 9'000'000'000'000'000u);
  EXPECT_FALSE(notes.integer<std::size_t>("9000000000000002.0").has_value());
  EXPECT_EQ(notes.integer<std::uint8_t>(" x ").error().en, "\"x\" is not a valid integer");

  for (auto t : {"0", "false", "FALSE", " False "}) EXPECT_EQ(hfd::parse::boolean(t), false) << t;
  for (auto t : {"1", "-1", "true", "TRUE"}) EXPECT_EQ(hfd::parse::boolean(t), true) << t;
  EXPECT_EQ(hfd::parse::boolean("yes").error().en, "\"yes\" is not a boolean (true/false)");

  // The comma readings above are remembered for the final warning.
  const auto final_notes = std::move(notes).finish();
  ASSERT_EQ(final_notes.size(), 1u);
  EXPECT_TRUE(final_notes[0].warning);
}

TEST(HfdValues, LocationsInFourLanguages) {
  using hfd::parse::Loc;
  const auto block = Loc::preset(2).output(3).block("BQ 1");
  // The texts go in the order French, English, German, Norwegian. Swapping two would still
  // compile, as they are plain strings.
  EXPECT_EQ(block.text, i18n::Message("Préréglage 2, sortie 3, «\u00a0BQ 1\u00a0»", "Preset 2, output 3, \"BQ 1\"",
                                      "Preset 2, Ausgang 3, „BQ 1“", "Preset 2, utgang 3, «BQ 1»"));
  // The empty Norwegian text falls back to the English one, "e", behind the location.
  const auto wrapped = Loc::preset(1).tag("gain").wrap(i18n::Message("f", "e", "d", ""));
  EXPECT_EQ(wrapped, i18n::Message("Préréglage 1, <gain>\u00a0: f", "Preset 1, <gain>: e", "Preset 1, <gain>: d",
                                   "Preset 1, <gain>: e"));
}

}  // namespace
