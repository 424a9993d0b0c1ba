/*
 * Pins down how product profiles, written as TOML text, are read, checked and then applied to an
 * equaliser. Small texts built from one minimal profile go through the checker, and either the
 * resulting product's fields or the exact error text is compared, so rewording a message breaks a
 * test here. The catalogue test relies on the order of the compiled-in profiles, while the tone
 * tests look them up by id to see which bands a preset changes. The shelf tests use hand-built
 * values instead, going from settings to a band and from a band back to settings.
 */
#include "products/product.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using ampwire::eq::EqBandType;
using speaker_system::DspModel;
using speaker_system::Way;

// Views the text's own storage without copying it, so the text must outlive the span. A temporary
// string passed straight into a call lasts until the end of that full expression.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A monitor profile with every required key and nothing else; tests append tables to it.
constexpr std::string_view kBase = R"(id = "x"
name = "X"
amp = "FA253"
role = "monitor"
name_patterns = ["x"]
reserved_bands = [8, 9]
outputs = ["woofer", "mid", "tweeter"]
)";

// The fixed name "d.toml" is what the checker puts in front of its messages, which is why the
// expected texts below start with it.
std::expected<product::ProductRef, std::string> check(std::string_view text) {
  return product::check_profile("d.toml", bytes_of(text));
}

// An empty argument leaves just the compiled-in profiles. Both their number and their order
// matter, because the checks after the loop pick profiles by index.
TEST(ProductLoad, TheSixCompiledInProfilesLoadAndPass) {
  const auto products = product::build_catalogue({});
  // Stops the test on a wrong count, since the loop and the indexing below would otherwise read
  // past the end.
  ASSERT_EQ(products.size(), 6u);
  const char* ids[] = {"7qx", "vordelin", "tolve", "liossa", "vnz", "harrowen"};
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& p = *products[i];
    EXPECT_EQ(p.id, ids[i]);
    // Both rule sets are dereferenced next, so a missing one has to end the test here instead of
    // crashing it.
    ASSERT_TRUE(p.rules && p.rules_dry) << p.id;
    EXPECT_TRUE(p.rules->check());
    EXPECT_EQ(p.rules->max_hz, 300.0);
    EXPECT_EQ(p.rules_dry->peak_dead_db, 1.0);
    EXPECT_EQ(p.rules_dry->peak_leave_big_db, 0.0);
    EXPECT_EQ(p.rules_dry->max_cut_above_db, 3.0) << "dry keys are laid over [autoeq]";
    // Asserted because the shelf of two of these profiles is dereferenced after the loop.
    ASSERT_TRUE(p.bass_shelf);
  }
  const auto& vordelin = *products[1];
  EXPECT_EQ(vordelin.amps, (std::vector{DspModel::Fa251, DspModel::Fa501}));
  // Profiles have no key for the module type (the list of accepted fields in the next test lacks
  // one), so this number is derived while loading.
  EXPECT_EQ(vordelin.module_type, 4);
  EXPECT_EQ(vordelin.role, product::Role::Sub);
  EXPECT_EQ(vordelin.presets.kind, product::Presets::Kind::Modes);
  EXPECT_EQ(vordelin.presets.lowpass_hz, (std::array<double, 3>{300, 100, 45}));
  EXPECT_EQ(vordelin.rules->alone_anchor_lo_hz, 40.0);

  const auto& tolve = *products[2];
  EXPECT_EQ(tolve.amp, DspModel::Fa253);
  EXPECT_EQ(tolve.outputs, (std::vector{Way::Woofer, Way::Mid, Way::Tweeter}));
  EXPECT_EQ(tolve.no_boost_below_hz, 100.0);
  ASSERT_TRUE(tolve.tone);
  EXPECT_EQ(tolve.tone->band, 9);
  // Index 2 is the third preset: the array counts from 0, while as_played takes preset numbers
  // from 1, so preset 3 of this product plays -2 dB.
  EXPECT_EQ(tolve.tone->presets[2].gain_db, -2.0);
  EXPECT_EQ(tolve.tone->presets[2].kind, EqBandType::ShelfHi);
  EXPECT_EQ(tolve.rules->bass_db, 7.0);
  EXPECT_EQ(tolve.bass_shelf->hz_range, std::pair(50.0, 300.0));

  const auto& liossa = *products[3];
  EXPECT_EQ(liossa.rules->q_split_hz, 130.0);
  EXPECT_EQ(liossa.rules->relief_db, 2.0);
  // No range means that the shelf's corner is fixed; the listener can set its gain only.
  EXPECT_FALSE(liossa.bass_shelf->hz_range);
  EXPECT_FALSE(liossa.crossover);

  const auto& harrowen = *products[5];
  EXPECT_EQ(harrowen.amp, DspModel::Fa50x);
  EXPECT_EQ(harrowen.module_type, 8);
  EXPECT_EQ(harrowen.crossover->slope_db_per_octave, 24.0);
}

// Each refused text differs from a valid profile by one fault, or carries the valid tables needed
// to reach the check in question. Numeric limits are probed from both sides: a crossover slope of
// 23.99 is refused here, while 24.0000000001 passes further down, so the comparison with 12, 24
// and 48 allows a tiny error.
TEST(ProductLoad, BrokenProfilesAreRefusedWithTheirTexts) {
  // A std::string copy, because a string_view cannot be joined with +. The base holds no table, so
  // a key appended to it is still top-level; after a table header it would belong to that table.
  const std::string base(kBase);
  // A complete shelf that passes: band 8 is reserved, 125 Hz lies within 50 to 300 Hz, and -6 and
  // 3 are whole multiples of the 0.5 dB step. It is used among the accepted texts.
  const std::string shelf =
      "[bass_shelf]\nband = 8\nhz = 125\nhz_min = 50\nhz_max = 300\nq = 0.707\nmin_db = -6\n"
      "max_db = 3\nstep_db = 0.5\n";
  // A valid tone in reserved band 9. It lets a text get past the tone checks, so that the fault
  // found is the clash with a shelf in the same band or with presets of kind "modes".
  const std::string tone =
      "[tone]\nband = 9\nkind = \"high_shelf\"\nhz = 2000\nq = 0.707\ngain_db = [0, 2, -2]\n";
  struct Case {
    std::string text;
    std::string error;
  };
  // Positions found in `base` also fit a fresh copy of kBase, as the two texts are equal, and the
  // lengths count the quotes and brackets: 28 covers the whole outputs array. Where two
  // replacements are chained, the first puts 7 characters in place of 7, so the second position
  // still holds. Some cases show more than their message says: a shelf with min_db = 0 and max_db
  // = 0 is refused although 0 <= 0 <= 0, and -6.2 is refused because it is -12.4 steps of 0.5.
  const Case cases[] = {
      // reader faults
      {base + "colour = 1\n",
       "d.toml: unknown field `colour`, expected one of `id`, `name`, `amp`, `role`, "
       "`name_patterns`, `no_boost_below_hz`, `reserved_bands`, `outputs`, `crossover`, `tone`, "
       "`bass_shelf`, `autoeq`, `autoeq_dry`, `presets`"},
      {base + "no_boost_below_hz = \"35\"\n", "d.toml: invalid type: string \"35\", expected f64"},
      {"id = \"x\"\nname = \"X\"\namp = \"FA253\"\nrole = \"monitor\"\nname_patterns = [\"x\"]\n",
       "d.toml: missing field `outputs`"},
      {"outputs = []\nrole = \"sub\"\n", "d.toml: missing field `id`"},
      {"amp = \"fa253\"\n" + base.substr(base.find("role")) + "id = \"x\"\nname = \"X\"\n",
       "d.toml: data did not match any variant of untagged enum ProductAmps"},
      {base + "[presets]\nkind = \"modes\"\nlowpass_hz = [300, 100, 45, 20]\n",
       "d.toml: invalid length 4, expected an array of length 3"},
      {base + "[tone]\nband = 9\nkind = \"peak\"\nhz = 2000\nq = 0.7\ngain_db = [0, 2]\n",
       "d.toml: invalid length 2, expected an array of length 3"},
      {base + "[tone]\nband = 9.0\nkind = \"peak\"\nhz = 2000\nq = 0.7\ngain_db = [0, 2, 3]\n",
       "d.toml: invalid type: floating point `9.0`, expected u8"},
      {base + "[tone]\nband = 300\nkind = \"peak\"\nhz = 2000\nq = 0.7\ngain_db = [0, 2, 3]\n",
       "d.toml: invalid value: integer `300`, expected u8"},
      {base + "[tone]\nband = 9\nkind = \"peak\"\nhz = 2000\nq = 0.7\n",
       "d.toml: missing field `gain_db`"},
      {base + "[tone]\nband = 9\nkind = \"bell\"\nhz = 2000\nq = 0.7\ngain_db = [0, 2, 3]\n",
       "d.toml: unknown variant `bell`, expected one of `peak`, `low_shelf`, `high_shelf`"},
      {std::string(kBase).replace(base.find("\"monitor\""), 9, "\"Sub\""),
       "d.toml: unknown variant `Sub`, expected `monitor` or `sub`"},
      {std::string(kBase).replace(base.find("[\"woofer\""), 28, "\"woofer\""),
       "d.toml: invalid type: string \"woofer\", expected a sequence"},
      {base + "[crossover]\nhz = 100\nslope = 24\n",
       "d.toml: unknown field `slope`, expected `hz` or `slope_db_per_octave`"},
      {base + "[bass_shelf]\nband = 8\nhz = 125\nhz_mn = 50\n",
       "d.toml: unknown field `hz_mn`, expected one of `band`, `hz`, `hz_min`, `hz_max`, `q`, "
       "`min_db`, `max_db`, `step_db`"},
      {base + "[autoeq_dry]\npeak_dead = 1\n",
       "d.toml: autoeq_dry: unknown field `peak_dead`, expected one of `max_hz`, `q_max`, "
       "`q_max_above`, `q_split_hz`, `low_bands`, `max_boost_db`, `max_cut_above_db`, "
       "`peak_dead_db`, `peak_leave_db`, `peak_leave_big_db`, `peak_knee_db`, "
       "`peak_knee_width_db`, `peak_ramp_db`, `sub_level_max_db`, `sub_level_step_db`, "
       "`sub_level_floor_hz`, `relief_db`, `relief_lo_hz`, `relief_hi_hz`, `bass_db`, `bass_hz`, "
       "`bass_end_hz`, `anchor_lo_hz`, `anchor_hi_hz`, `alone_anchor_lo_hz`, "
       "`alone_anchor_hi_hz`, `alone_boost_max_hz`, `alone_cut_max_hz`, "
       "`alone_lowpass_db_per_octave`"},
      // checks, in their order
      {std::string(kBase).replace(0, 8, "id = \"Tolve\""), "d.toml: id \"Tolve\": a lower-case key"},
      {std::string(kBase).replace(base.find("[\"x\"]"), 5, "[\"x\", \" \"]"),
       "d.toml: name_patterns: at least one, none empty"},
      {std::string(kBase).replace(base.find("\"FA253\""), 7, "[]"),
       "d.toml: amp: at least one amplifier"},
      {std::string(kBase).replace(base.find("\"FA253\""), 7, "\"FA123\"").replace(
           base.find("[\"woofer\""), 28, "[\"woofer\", \"tweeter\"]"),
       "d.toml: 2 outputs on the FA123, which has 3"},
      {std::string(kBase).replace(base.find("[8, 9]"), 6, "[0]"),
       "d.toml: reserved_bands among 1..=9"},
      {std::string(kBase).replace(base.find("[8, 9]"), 6, "[10]"),
       "d.toml: reserved_bands among 1..=9"},
      {base + "no_boost_below_hz = -35.5\n", "d.toml: no_boost_below_hz -35.5: a frequency, Hz"},
      {base + "[crossover]\nhz = 100\nslope_db_per_octave = 23.99\n",
       "d.toml: crossover: a frequency above 0 and a slope of 12, 24 or 48 dB/octave"},
      {base + "[autoeq]\nmax_boost_db = 0\n",
       "d.toml: autoeq rules: limits above 0, q_max_above <= q_max, q_split_hz < max_hz, "
       "peak_leave_db <= peak_leave_big_db, bass_hz < bass_end_hz, anchor_lo_hz < anchor_hi_hz, "
       "alone_anchor_lo_hz < alone_anchor_hi_hz"},
      {base + "[autoeq_dry]\nbass_hz = 300\n", "d.toml: autoeq_dry: " + std::string(autoeq::CHECK_FAILURE)},
      {base + "[tone]\nband = 7\nkind = \"peak\"\nhz = 2000\nq = 0.7\ngain_db = [0, 2, 3]\n",
       "d.toml: tone: band 7 is not one of reserved_bands"},
      {base + "[tone]\nband = 9\nkind = \"peak\"\nhz = 2000\nq = 0.7\ngain_db = [0, 2, 31]\n",
       "d.toml: tone: EQ gain (dB) out of range: 31"},
      {base + "[bass_shelf]\nband = 7\nhz = 125\nq = 0.7\nmin_db = -6\nmax_db = 3\nstep_db = 0.5\n",
       "d.toml: bass_shelf: band 7 is not one of reserved_bands"},
      {base + tone + "[bass_shelf]\nband = 9\nhz = 125\nq = 0.707\nmin_db = -6\nmax_db = 3\nstep_db = 0.5\n",
       "d.toml: bass_shelf: band 9 holds a tone that is not this shelf"},
      {base + "[bass_shelf]\nband = 8\nhz = 125\nhz_min = 50\nq = 0.7\nmin_db = -6\nmax_db = 3\nstep_db = 0.5\n",
       "d.toml: bass_shelf: hz_min <= hz <= hz_max (both or neither, 1000 Hz at most), not in the "
       "tone band"},
      {base + "[tone]\nband = 9\nkind = \"low_shelf\"\nhz = 125\nq = 0.707\ngain_db = [0, 1.5, 3]\n"
              "[bass_shelf]\nband = 9\nhz = 125\nhz_min = 50\nhz_max = 300\nq = 0.707\nmin_db = -6\n"
              "max_db = 3\nstep_db = 0.5\n",
       "d.toml: bass_shelf: hz_min <= hz <= hz_max (both or neither, 1000 Hz at most), not in the "
       "tone band"},
      {base + "[bass_shelf]\nband = 8\nhz = 125\nq = 0.7\nmin_db = -6.2\nmax_db = 3\nstep_db = 0.5\n",
       "d.toml: bass_shelf: min_db <= 0 <= max_db, both on steps of step_db > 0"},
      {base + "[bass_shelf]\nband = 8\nhz = 125\nq = 0.7\nmin_db = 0\nmax_db = 0\nstep_db = 0.5\n",
       "d.toml: bass_shelf: min_db <= 0 <= max_db, both on steps of step_db > 0"},
      {base + "[bass_shelf]\nband = 8\nhz = 125\nq = 0.7\nmin_db = -6\nmax_db = 31\nstep_db = 0.5\n",
       "d.toml: bass_shelf: EQ gain (dB) out of range: 31"},
      {base + tone + "[presets]\nkind = \"modes\"\n",
       "d.toml: presets: tone presets in presets of kind \"modes\""},
      {base + "[presets]\nkind = \"modes\"\nlowpass_hz = [300, 0, 45]\n",
       "d.toml: presets: lowpass_hz: three frequencies, Hz"},
      {base + "[presets]\nkind = \"tones\"\nlowpass_hz = [300, 100, 45]\n",
       "d.toml: presets: lowpass_hz only for presets of kind \"modes\""},
  };
  for (const auto& c : cases) {
    auto got = check(c.text);
    // error() may only be called on a result that holds an error, so a text accepted by mistake
    // ends the test here and prints itself.
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error(), c.error) << c.text;
  }
  // Values at the edges that pass.
  for (const std::string& text :
       {base + "[crossover]\nhz = 100\nslope_db_per_octave = 24.0000000001\n", base + shelf,
        base + "[presets]\nkind = \"modes\"\n", base + "[presets]\nkind = \"tones\"\n",
        base + "name = \"\"\n" + "[autoeq_dry]\npeak_dead_db = 1\n"}) {
    // TOML allows a key once per table, so the text that adds an empty name must first lose the
    // original line, which is 11 characters with its newline. The other texts are passed on as
    // they are. That case shows that an empty name is accepted, unlike an empty pattern.
    auto got = check(text.find("name = \"\"") != std::string::npos
                         ? std::string(text).replace(text.find("name = \"X\"\n"), 11, "")
                         : text);
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a result that holds a product.
    EXPECT_TRUE(got) << text << "\n" << got.error();
  }
}

TEST(ProductLoad, DirectoryAndEncodingFaults) {
  const std::string text(kBase);
  // The file is looked up by its exact name, capitals included. `text` is a named string because
  // the bytes here are only a view of it.
  const product::File wrong_name{"Product.toml", bytes_of(text)};
  EXPECT_EQ(product::load("d", std::span(&wrong_name, 1)).error(), "d: no file product.toml");

  // The view stays valid after this statement because a string literal lives as long as the
  // program.
  const product::File no_id{"product.toml", bytes_of("name = \"X\"\n")};
  // Once the file is found, errors carry the directory and file name; when it is not found, they
  // carry the directory alone.
  EXPECT_EQ(product::load("d", std::span(&no_id, 1)).error(),
            "d/product.toml: missing field `id`");
  EXPECT_EQ(product::check_profile("x.toml", bytes_of("name = \"X\"\n")).error(),
            "x.toml: missing field `id`");

  // The bad byte sits in a TOML comment and is refused all the same, so the encoding is checked
  // over the whole text and not just in values. 0xE9 opens a three-byte UTF-8 sequence, but a
  // newline follows, which makes it an invalid sequence of 1 byte. It is the last byte but one,
  // hence the index size - 2.
  const std::string latin1 = std::string(kBase) + "# caf\xE9\n";
  EXPECT_EQ(check(latin1).error(),
            "d.toml: not UTF-8 (invalid utf-8 sequence of 1 bytes from index " +
                std::to_string(latin1.size() - 2) + ")");
  // Here the text ends after two bytes of a three-byte sequence, which is reported as incomplete
  // and not as invalid. The index skips the "# " after the base, hence + 2.
  EXPECT_EQ(check(std::string(kBase) + "# \xE2\x82").error(),
            "d.toml: not UTF-8 (incomplete utf-8 byte sequence from index " +
                std::to_string(kBase.size() + 2) + ")");
}

TEST(ProductLoad, DerivedFields) {
  // Replaced from the end, so that the earlier positions still hold.
  auto p = check(std::string(kBase)
                     .replace(kBase.find("[\"woofer\""), 28, "[\"sub\", \"sub\"]")
                     .replace(kBase.find("[\"x\"]"), 5, "[\"ToLvE\", \"ÉCRAN\"]")
                     .replace(kBase.find("\"FA253\""), 7, "[\"FA502\", \"FA503\"]") +
                 "no_boost_below_hz = 35\n");
  ASSERT_TRUE(p) << p.error();
  // Both amplifier names in the text map to the same model, and the duplicate is dropped, leaving
  // one entry.
  EXPECT_EQ((*p)->amps, std::vector{DspModel::Fa50x});
  EXPECT_EQ((*p)->amp, DspModel::Fa50x);
  EXPECT_EQ((*p)->module_type, 8);
  // Patterns are stored in lower case, accented letters included, so that names can be compared
  // without regard to case.
  EXPECT_EQ((*p)->name_patterns, (std::vector<std::string>{"tolve", "écran"}));
  // A bare integer is accepted where a floating-point number is expected; the quoted "35" in the
  // previous test is not.
  EXPECT_EQ((*p)->no_boost_below_hz, 35.0);
  // The text has neither an [autoeq] nor an [autoeq_dry] table, so both rule sets stay empty
  // instead of being filled with defaults.
  EXPECT_FALSE((*p)->rules);
  EXPECT_FALSE((*p)->rules_dry);
  // A pattern may match anywhere inside the name: "my tolve 2" contains "tolve". The space in "Tol
  // ve" breaks the run of letters, so that name does not match.
  EXPECT_TRUE((*p)->matches("MY TOLVE 2"));
  EXPECT_TRUE((*p)->matches("Tolve-L"));
  EXPECT_FALSE((*p)->matches("Tol ve"));
  EXPECT_TRUE((*p)->matches("GRAND ÉCRAN"));

  // An id with spaces around it is still a lower-case key.
  auto spaced = check(std::string(kBase).replace(0, 8, "id = \" tolve \""));
  ASSERT_TRUE(spaced) << spaced.error();
}

// A name's letters are lower-cased either as one text, where a capital sigma ending a word takes
// its final form, or each on its own, where it never does.
TEST(ProductText, LowerCasingAsATextAndCharacterByCharacter) {
  struct Case {
    const char* text;
    const char* whole;
    const char* each;
  };
  // The underscore, the space and the hyphen each end a word, so a sigma before them takes its
  // final form in the second column. The literal with the stray byte is split in two because B is
  // a hex digit and would otherwise be read as part of the \xff escape.
  const Case cases[] = {
      {"ΣΟΣ", "σος", "σοσ"},
      {"ΣΟΣ 2", "σος 2", "σοσ 2"},
      {"ΟΔΟΣ_ΣΟΣ-L", "οδος_σος-l", "οδοσ_σοσ-l"},
      {"ΣΑ", "σα", "σα"},  // not at a word's end: the same either way
      {"Σ", "σ", "σ"},     // nothing cased before it: not final
      {"\u0130x", "i\u0307x", "i\u0307x"},  // one capital becomes two characters
      {"Grand ÉCRAN ß", "grand écran ß", "grand écran ß"},
      {"a\xff" "B", "a\ufffdb", "a\ufffdb"},  // a byte that is not UTF-8
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(product::lower_case(c.text), c.whole);
    EXPECT_EQ(product::lower_case_each(c.text), c.each);
  }
}

// ---- the bass shelf -----------------------------------------------------------------------

product::BassShelf ranged() {
  // The values stand in the order of the struct's fields: band, corner in Hz, range of the corner,
  // Q, lowest gain, highest gain, gain step.
  return product::BassShelf{8, 125, std::pair(50.0, 300.0), 0.707, -6, 3, 0.5};
}
// Same gains and corner as the ranged shelf but without a range, and in band 9.
product::BassShelf fixed() { return product::BassShelf{9, 125, std::nullopt, 0.707, -6, 3, 0.5}; }

TEST(ProductShelf, SettingsBecomeSnappedBands) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double nan = std::nan("");
  struct Gain {
    double in, out;
  };
  // Gains are rounded to the nearest 0.5 dB step and held within -6 to 3. 1.25 is 2.5 steps and
  // goes up to 3 steps, or 1.5 dB; rounding halves to even would give 1.0. Infinity gives 0 and
  // not the upper limit, so values that are not finite are replaced by a neutral gain before any
  // clamping.
  for (auto [in, out] : {Gain{1.3, 1.5}, Gain{1.25, 1.5}, Gain{-7, -6}, Gain{4, 3}, Gain{inf, 0},
                         Gain{nan, 0}, Gain{-0.1, 0}}) {
    const auto band = ranged().band_at_hz(in, 125);
    EXPECT_EQ(band.gain_db, out) << in;
    // -0.1 rounds to zero from below, which can leave a negative zero. EXPECT_EQ treats -0.0 and
    // 0.0 as equal, so the sign is checked separately.
    if (out == 0) {
      EXPECT_FALSE(std::signbit(band.gain_db)) << in;
    }
  }
  struct Corner {
    double in, out;
  };
  // Corners are rounded to whole Hz, halves upwards (97.5 gives 98), then held within 50 to 300.
  // One that is not finite falls back to the shelf's own 125 Hz.
  for (auto [in, out] : {Corner{97.5, 98}, Corner{20, 50}, Corner{1000, 300}, Corner{inf, 125},
                         Corner{nan, 125}})
    EXPECT_EQ(ranged().band_at_hz(0, in).freq_hz, out) << in;
  const auto band = ranged().band_at_hz(2, 97.5);
  EXPECT_EQ(band, (eqmodel::Band{EqBandType::ShelfLo, 98, 0.707, 2, true}));
  // Without a range the requested 300 Hz is ignored and the shelf's own corner is used.
  EXPECT_EQ(fixed().band_at_hz(1, 300).freq_hz, 125.0);
}

TEST(ProductShelf, BandsReadBackAsSettings) {
  using B = eqmodel::Band;
  const auto shelf = ranged();
  // A band counts as this shelf when its corner, rounded to whole Hz, is in range. 300.4 becomes
  // 300 and is accepted, and its gain of 1.3 snaps to 1.5.
  EXPECT_EQ(shelf.freq_of(B{EqBandType::ShelfLo, 300.4, 0.707, 1.3, true}), 300.0);
  EXPECT_EQ(shelf.gain_of(B{EqBandType::ShelfLo, 300.4, 0.707, 1.3, true}), 1.5);
  // 300.6 rounds to 301, outside the range, so the band is not taken for the shelf and both
  // settings read as the defaults, 125 Hz and 0 dB.
  EXPECT_EQ(shelf.freq_of(B{EqBandType::ShelfLo, 300.6, 0.707, 1.3, true}), 125.0);
  EXPECT_EQ(shelf.gain_of(B{EqBandType::ShelfLo, 300.6, 0.707, 1.3, true}), 0.0);
  EXPECT_EQ(shelf.freq_of(B{EqBandType::ShelfLo, 49.6, 0.707, 0, true}), 50.0);
  // A band whose last field is false, or one of another type as on the next line, reads as 0 dB
  // even though its corner and Q fit.
  EXPECT_EQ(shelf.gain_of(B{EqBandType::ShelfLo, 125, 0.707, 2, false}), 0.0);
  EXPECT_EQ(shelf.gain_of(B{EqBandType::BoostCut, 125, 0.707, 2, true}), 0.0);

  const auto liossa = fixed();
  EXPECT_EQ(liossa.gain_of(B{EqBandType::ShelfLo, 125, 0.707, 3, true}), 3.0);
  EXPECT_EQ(liossa.freq_of(B{EqBandType::ShelfLo, 125, 0.707, 3, true}), 125.0);
  // A fixed corner is compared far more tightly than a ranged one: an error of 0.004 Hz is
  // forgiven, 0.01 Hz is not.
  EXPECT_TRUE(liossa.holds(B{EqBandType::ShelfLo, 125.004, 0.707, 3, true}));
  EXPECT_FALSE(liossa.holds(B{EqBandType::ShelfLo, 125.01, 0.707, 3, true}));
}

// A tone band of its own plays each preset's tone whatever the equaliser holds there; one that
// doubles as the listener's shelf, and every other band, stay the user's.
TEST(ProductTone, AnEqualiserPlaysTheToneOfThePresetInTheProductsOwnBand) {
  const auto products = product::build_catalogue({});
  // Returns a raw pointer into an entry owned by `products`, so that list must stay alive while
  // the pointer is in use. The id has to exist, since the search result is dereferenced without a
  // check.
  const auto by_id = [&](std::string_view id) {
    return std::ranges::find_if(products, [&](const auto& p) { return p->id == id; })->get();
  };
  auto eq = eqmodel::EqModel::hfd_default();
  // A marker in a band that no preset should touch; indices count from 0, so this is band 4.
  eq.bands[3].gain_db = -2.5;
  // Band 9 starts with a type, corner, Q and gain unlike those of the tones below, so a band that
  // was only partly overwritten would show.
  eq.bands[8] = {EqBandType::BoostCut, 9000, 2.0, 4.0, true};
  struct Case {
    const char* product;
    std::uint8_t preset;
    std::optional<double> tone_db;  // none: band 9 left as it is
  };
  // Presets 1 to 3 play the profile's three gains in order, here 0, 2 and -2 dB. Preset 0 plays 0
  // dB, the same as preset 1.
  for (const auto& c : {Case{"tolve", 1, 0.0}, Case{"tolve", 2, 2.0}, Case{"tolve", 3, -2.0}, Case{"tolve", 0, 0.0},
                        Case{"vnz", 3, -2.0}, Case{"liossa", 2, std::nullopt}, Case{"7qx", 2, std::nullopt}}) {
    SCOPED_TRACE(::testing::Message() << c.product << " in preset " << int(c.preset));
    const auto played = product::as_played(by_id(c.product), eq, c.preset);
    EXPECT_EQ(played.bands[3], eq.bands[3]);
    // With no tone expected, the whole equaliser must come back unchanged; the check below would
    // read an empty optional, so the loop moves on.
    if (!c.tone_db) {
      EXPECT_EQ(played, eq);
      continue;
    }
    // The tone replaces the whole band, not just its gain.
    EXPECT_EQ(played.bands[8], (eqmodel::Band{EqBandType::ShelfHi, 2000, 0.707, *c.tone_db, true}));
  }
  // A null product is allowed and leaves the equaliser as it is.
  EXPECT_EQ(product::as_played(nullptr, eq, 2), eq);
}

// A preset's band set with the listener's shelf: the shelf goes into its band beside the tone, and
// where one band holds both, the shelf wins unless the preset plays its tone over it.
TEST(ProductTone, APresetsBandsTakeTheListenersShelfAndWhereTheyShareABandTheOneAsked) {
  const auto products = product::build_catalogue({});
  const auto by_id = [&](std::string_view id) {
    return std::ranges::find_if(products, [&](const auto& p) { return p->id == id; })->get();
  };
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[3].gain_db = -2.5;
  // Bands 8 and 9 hold settings that match neither the shelf nor a tone, so the checks can tell a
  // band that was kept from one that was written.
  eq.bands[7] = {EqBandType::BoostCut, 300, 1.0, -1.0, true};
  eq.bands[8] = {EqBandType::BoostCut, 9000, 2.0, 4.0, true};
  // The corner is 80 Hz so that this shelf cannot be mistaken for the low-shelf tone at 125 Hz,
  // which shares its type and Q.
  const auto shelf = eqmodel::Band{EqBandType::ShelfLo, 80, 0.707, 3.0, true};
  struct Case {
    const char* product;
    std::optional<eqmodel::Band> shelf;
    bool tone_over_shelf;
    std::optional<eqmodel::Band> band8, band9;  // none: as the equaliser holds it
  };
  // The tones that preset 2 plays: the first has a band to itself, the second is a low shelf in
  // the band that also takes the listener's shelf.
  const auto tolve_tone = eqmodel::Band{EqBandType::ShelfHi, 2000, 0.707, 2.0, true};
  const auto liossa_tone = eqmodel::Band{EqBandType::ShelfLo, 125, 0.707, 1.5, true};
  for (const auto& c :
       {Case{"tolve", shelf, false, shelf, tolve_tone}, Case{"tolve", std::nullopt, false, std::nullopt, tolve_tone},
        Case{"tolve", shelf, true, shelf, tolve_tone}, Case{"liossa", shelf, false, std::nullopt, shelf},
        Case{"liossa", shelf, true, std::nullopt, liossa_tone},
        Case{"liossa", std::nullopt, true, std::nullopt, liossa_tone}, Case{"7qx", shelf, true, shelf, std::nullopt}}) {
    SCOPED_TRACE(::testing::Message() << c.product << (c.shelf ? " with a shelf" : "")
                                      << (c.tone_over_shelf ? ", tone over it" : ""));
    // Unlike the call with a bare preset number, which leaves a shared band to the user, this form
    // writes the tone there when tone_over_shelf is set, even if no shelf is given.
    const auto played = product::as_played(by_id(c.product), eq, product::PresetPlay{2, c.shelf, c.tone_over_shelf});
    // Bands 1 to 7 must come through untouched in every case.
    for (std::size_t b = 0; b < 7; ++b) EXPECT_EQ(played.bands[b], eq.bands[b]) << b;
    EXPECT_EQ(played.bands[7], c.band8.value_or(eq.bands[7]));
    EXPECT_EQ(played.bands[8], c.band9.value_or(eq.bands[8]));
  }
  // Without a product there is no band to put the shelf in, so the shelf is not applied and the
  // equaliser is returned unchanged.
  EXPECT_EQ(product::as_played(nullptr, eq, product::PresetPlay{2, shelf, true}), eq);
}

}  // namespace
