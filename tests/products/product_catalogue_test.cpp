/*
 * Checks the path of a product profile from a TOML file to the catalogue: reading a folder,
 * installing and removing files there, merging with the compiled-in products, and matching names.
 * Reading keeps one entry per candidate file, holding either a product or an error, and building
 * the catalogue uses the loaded ones. The compiled-in products come first, in a fixed order the
 * tests index into. Files live in temporary folders, while the default logger is shared by the
 * process and is swapped for one test.
 */
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "products/product.hpp"
#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;

// Makes a profile that loads. The id is placed unescaped between TOML quotes, so a backslash
// sequence in it is decoded by the TOML reader and not here.
std::string profile(std::string_view id, std::string_view pattern = "tolve") {
  return fmt::format(
      "id = \"{}\"\nname = \"Test {}\"\namp = \"FA253\"\nrole = \"monitor\"\n"
      "name_patterns = [\"{}\"]\noutputs = [\"woofer\", \"mid\", \"tweeter\"]\n",
      id, id, pattern);
}

TEST(ProductCatalogue, TestProfilesReplaceOrFollowTheCompiledInOnes) {
  TempFolder temp;
  const fs::path folder = temp / "profils-test";
  EXPECT_TRUE(product::read_test_profiles(folder).empty()) << "no folder, no profiles";

  test_support::write_file(folder / "c.toml", profile("tolve"));
  test_support::write_file(folder / "d.toml", profile("extra", "xtra"));
  test_support::write_file(folder / "e.toml", profile("extra", "xtra2"));
  test_support::write_file(folder / "f.toml", "id = 3\n");
  // This file and the next two are passed over without an entry: the extension is matched by case
  // and must end the name, and a bare ".toml" is a hidden file without a stem.
  test_support::write_file(folder / "a.TOML", profile("ignored"));
  test_support::write_file(folder / ".toml", profile("hidden"));
  test_support::write_file(folder / "z.toml.bak", profile("old"));
  // A folder with a matching name is not passed over; it becomes an entry whose error says why it
  // cannot be read.
  fs::create_directories(folder / "b.toml");

  const auto tests = product::read_test_profiles(folder);
  // Five entries, b to f, in order of file name and not of creation. That order decides which of
  // two profiles with one id is the later and wins.
  ASSERT_EQ(tests.size(), 5u);
  EXPECT_EQ(tests[0].file_name, "b.toml");
  ASSERT_FALSE(tests[0].loaded);
  EXPECT_EQ(tests[0].loaded.error().en, "b.toml: Is a directory");
  EXPECT_EQ(tests[1].file_name, "c.toml");
  ASSERT_TRUE(tests[1].loaded) << tests[1].loaded.error().en;
  // The earlier of two profiles with one id says that it is not used, and which one is.
  ASSERT_FALSE(tests[2].loaded);
  EXPECT_EQ(tests[2].loaded.error().en,
            "d.toml: not used; e.toml, read after it, has the same id \"extra\" and takes its place.");
  EXPECT_EQ(tests[2].loaded.error().fr,
            "d.toml\u00A0: non utilisé\u00A0; e.toml, lu après lui, a le même identifiant \"extra\" et prend sa "
            "place.");
  ASSERT_TRUE(tests[3].loaded);
  ASSERT_FALSE(tests[4].loaded);
  EXPECT_EQ(tests[4].loaded.error().en, "f.toml: invalid type: integer `3`, expected a string");

  const auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // Kept so that the process-wide logger can be put back after the build.
  const auto previous = spdlog::default_logger();
  auto logger = std::make_shared<spdlog::logger>("catalogue", sink);
  // Level and message only, without a time, so that whole lines can be compared.
  logger->set_pattern("%l %v");
  spdlog::set_default_logger(std::move(logger));
  const auto products = product::build_catalogue(tests);
  // Restored before the assertions: a failed ASSERT leaves the function at once and would
  // otherwise leave later tests logging into this buffer.
  spdlog::set_default_logger(previous);
  // Six compiled-in products plus "extra". The tolve profile replaces the one at position 2 and
  // adds nothing, and the two "extra" files make a single product at the end.
  ASSERT_EQ(products.size(), 7u);
  EXPECT_EQ(products[2]->id, "tolve");
  EXPECT_EQ(products[2]->name, "Test tolve") << "the test profile takes the built-in's place";
  EXPECT_EQ(products[6]->id, "extra");
  EXPECT_EQ(products[6]->name_patterns, std::vector<std::string>{"xtra2"})
      << "a second profile of the same new id replaces the first";
  // Each profile used says whose place it took: a built-in's, or an earlier profile's by its file.
  EXPECT_EQ(sink->last_formatted(),
            (std::vector<std::string>{"info test profile c.toml in place of the built-in tolve\n",
                                      "info test profile e.toml in place of the test profile d.toml of extra\n"}));
}

TEST(ProductCatalogue, InstallListAndRemove) {
  TempFolder temp;
  // Neither "data" nor the folder inside it has been created yet; the install has to make both.
  const fs::path folder = temp / "data" / "profils-test";
  const fs::path chosen = temp / "my-test.toml";
  test_support::write_file(chosen, profile("tolve"));

  auto installed = product::install_test_profile(chosen, folder);
  ASSERT_TRUE(installed) << installed.error().en;
  EXPECT_EQ((*installed)->id, "tolve");
  // The file is stored under its id, not as my-test.toml, and its text is copied unchanged.
  EXPECT_EQ(test_support::read_file(folder / "tolve.toml"), profile("tolve"));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder belongs to the user alone";

  const auto tests = product::read_test_profiles(folder);
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].file_name, "tolve.toml");
  EXPECT_EQ(product::build_catalogue(tests)[2]->name, "Test tolve");

  ASSERT_TRUE(product::remove_test_profiles(folder));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(product::remove_test_profiles(folder)) << "a missing folder is no failure";
  // Removing the files restores the built-in that the profile had replaced, since the catalogue is
  // built anew from what the folder holds.
  EXPECT_EQ(product::build_catalogue(product::read_test_profiles(folder))[2]->name,
            "Quellor Audio TOLVE");
}

// Only an id that cannot stay one file name inside the folder is refused: a dot, blanks around or
// a letter beyond ASCII make a sound name, and a lower-case id may hold them.
TEST(ProductCatalogue, InstallRefusesOnlyAnIdThatCannotNameAFileThere) {
  // The id is given as written in the TOML text, before its escapes are decoded.
  struct Case {
    std::string id;
    bool installed;
  };
  const std::vector<Case> cases = {
      {"../escape", false}, {"a/b", false},      {"..", false},        {".", false},
      {"a\\\\b", false},    {"x\\u0001y", false}, {"x\\u007Fy", false}, {"x\\u009By", false},
      {"x\\u0085y", false}, {"x\\u202Ey", false}, {"x\\u2066y", false}, {"tolve.v2", true},
      {"øre", true},        {" tolve ", true},    {".skjult", true},    {"blåbær-ß", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    // A new folder for each row, so a file installed by one cannot be counted in the next.
    TempFolder temp;
    const fs::path folder = temp / "profils-test";
    const fs::path chosen = temp / "chosen.toml";
    test_support::write_file(chosen, profile(c.id));
    auto installed = product::install_test_profile(chosen, folder);
    if (!c.installed) {
      ASSERT_FALSE(installed);
      EXPECT_NE(installed.error().en.find("cannot name a file"), std::string::npos) << installed.error().en;
      EXPECT_NE(installed.error().fr.find("chosen.toml\u00A0: "), std::string::npos);
      // The refusal names the id escaped, never with the control itself.
      base::for_each_piece(installed.error().en,
                           [&](const base::EscapePiece& piece) { EXPECT_TRUE(piece.kept) << installed.error().en; });
      EXPECT_FALSE(fs::exists(folder)) << "nothing is written";
      // Where "../escape" would have landed if joined to the folder path.
      EXPECT_FALSE(fs::exists(temp / "escape.toml"));
      continue;
    }
    ASSERT_TRUE(installed) << installed.error().en;
    // The accepted rows contain no escapes, so the id as written is also the decoded id and the
    // file's stem, blanks included.
    EXPECT_EQ(test_support::read_file(folder / (c.id + ".toml")), profile(c.id));
    // Read back at the next start, it is the same product.
    const auto tests = product::read_test_profiles(folder);
    ASSERT_EQ(tests.size(), 1u);
    ASSERT_TRUE(tests[0].loaded) << tests[0].loaded.error().en;
    EXPECT_EQ((*tests[0].loaded)->id, c.id);
  }
}

TEST(ProductCatalogue, InstallSaysWhyAFileIsNoProfile) {
  TempFolder temp;
  const fs::path folder = temp / "profils-test";
  const fs::path chosen = temp / "chosen.toml";
  test_support::write_file(chosen, "id = \"x\"\n");
  auto invalid = product::install_test_profile(chosen, folder);
  ASSERT_FALSE(invalid);
  // Errors start with the file's own name and leave out its path, for a file that does not parse
  // as for one that does not exist.
  EXPECT_EQ(invalid.error().en, "chosen.toml: missing field `name`");
  // The profile is checked before the folder is created, so a failed install leaves no trace.
  EXPECT_FALSE(fs::exists(folder));
  auto missing = product::install_test_profile(temp / "absent.toml", folder);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().en, "absent.toml: No such file or directory");
}

// A profile put into the folder by hand, not through the install, meets the same rule: its id
// would name its file there.
TEST(ProductCatalogue, AProfileDroppedIntoTheFolderWithAnUnsafeIdIsRefusedAsTheInstallRefusesIt) {
  TempFolder temp;
  const fs::path folder = temp / "profils-test";
  test_support::write_file(folder / "evil.toml", profile("../../evil", "evil"));
  test_support::write_file(folder / "fine.toml", profile("fine", "fine"));
  test_support::write_file(folder / "v2.toml", profile("tolve.v2", "tolve v2"));
  test_support::write_file(folder / "w.toml", profile("x\\u009b2j", "w"));

  const auto tests = product::read_test_profiles(folder);
  // A refused file keeps its entry, so positions follow the names evil, fine, v2, w.
  ASSERT_EQ(tests.size(), 4u);
  ASSERT_FALSE(tests[0].loaded);
  EXPECT_EQ(tests[0].loaded.error().en,
            "evil.toml: the id \"../../evil\" cannot name a file; it cannot be \".\" or \"..\", nor hold \"/\", "
            "\"\\\" or a control character.");
  ASSERT_TRUE(tests[1].loaded);
  ASSERT_TRUE(tests[2].loaded) << tests[2].loaded.error().en;
  ASSERT_FALSE(tests[3].loaded) << "a C1 control is a control character";
  EXPECT_EQ(tests[3].loaded.error().en,
            "w.toml: the id \"x\\u{9b}2j\" cannot name a file; it cannot be \".\" or \"..\", nor hold \"/\", "
            "\"\\\" or a control character.");
  const auto products = product::build_catalogue(tests);
  EXPECT_TRUE(std::none_of(products.begin(), products.end(), [](const auto& p) { return p->id == "../../evil"; }));
  // "tolve.v2" is a different id from "tolve", so it is added at the end and replaces nothing. The
  // total is the six compiled-in products plus the two that loaded.
  EXPECT_EQ(products.back()->id, "tolve.v2");
  EXPECT_EQ(products.size(), 8u);

  // The install says the same of the same file.
  const auto installed = product::install_test_profile(folder / "evil.toml", temp / "installed");
  ASSERT_FALSE(installed);
  // Compares the whole message, all languages together. Both texts begin with the same file name
  // because neither includes the folder.
  EXPECT_EQ(installed.error(), tests[0].loaded.error());
}

TEST(ProductCatalogue, IdentifyNeedsExactlyOneProduct) {
  // No test profiles, so the names are matched against the compiled-in products alone.
  const auto products = product::build_catalogue({});
  auto id_of = [&](std::vector<std::string> names) {
    auto p = product::identify_in(products, names);
    return p ? p->id : std::string("none");
  };
  EXPECT_EQ(id_of({"Tolve_L"}), "tolve");
  // Two names that point to one product count as one match, so this is not ambiguous.
  EXPECT_EQ(id_of({"HARROWEN sub", "harrowen 2"}), "harrowen");
  EXPECT_EQ(id_of({"7QX left"}), "7qx");
  // Two products are ambiguous whether they come from separate names or, as in the next line, from
  // a single one.
  EXPECT_EQ(id_of({"tolve", "vnz"}), "none") << "ambiguous names";
  EXPECT_EQ(id_of({"tolve vnz"}), "none");
  EXPECT_EQ(id_of({"nothing known"}), "none");
  EXPECT_EQ(id_of({}), "none");

  // What matches, ambiguous or not, in catalogue order.
  const auto ids = [&](std::vector<std::string> names) {
    std::vector<std::string> out;
    for (const auto& p : product::matching_in(products, names)) out.push_back(p->id);
    return out;
  };
  // The names are given in the opposite order to show that the result follows the catalogue and
  // not the input.
  EXPECT_EQ(ids({"vnz", "tolve"}), (std::vector<std::string>{"tolve", "vnz"}));
  EXPECT_EQ(ids({"Tolve_L"}), std::vector<std::string>{"tolve"});
  EXPECT_TRUE(ids({"nothing known"}).empty());
}

}  // namespace
