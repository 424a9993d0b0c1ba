#include "app/storage.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support/file_limit.hpp"
#include "test_support/files.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class StorageTest : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"storage"};
  const fs::path dir = folder.path();
};

TEST_F(StorageTest, KeepsTextsAcrossRuns) {
  auto s = app::Storage::open(dir / "stockage.json");
  EXPECT_FALSE(s.get("app"));
  s.set("app", "(lang:De)");
  s.set("imgui", "[Window][x]\nPos=1,2\n");
  ASSERT_TRUE(s.flush());
  auto again = app::Storage::open(dir / "stockage.json");
  EXPECT_EQ(again.get("app"), "(lang:De)");
  EXPECT_EQ(again.get("imgui"), "[Window][x]\nPos=1,2\n");
  EXPECT_FALSE(fs::exists(dir / "stockage.nouveau"));
}

TEST_F(StorageTest, AnUnreadableFileStartsEmptyAndIsReplacedOnFlush) {
  std::ofstream(dir / "stockage.json") << "{ not json";
  auto s = app::Storage::open(dir / "stockage.json");
  EXPECT_FALSE(s.get("app"));
  s.set("app", "x");
  ASSERT_TRUE(s.flush());
  EXPECT_EQ(app::Storage::open(dir / "stockage.json").get("app"), "x");
}

// What the folder holds beside the storage file: the files set aside, by name.
std::vector<fs::path> set_aside_in(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().starts_with("stockage-endommage-")) out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A settings file cut short, or anything else that cannot be read as one, is moved aside before
// a flush of the defaults could take its place, and the window has the sentence that says where.
TEST_F(StorageTest, AnUnreadableFileIsSetAsideAndSaidBeforeAFlushReplacesIt) {
  const std::string whole = R"j({"app":"(lang:De,base_file:Some(\"/home/u/base.hfd\"))","imgui":""})j";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2)},
      {"not an object", "[\"app\"]"},
      {"larger than a storage file can be", std::string(app::Storage::FILE_LIMIT + 1, ' ')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder here{"storage"};
    const auto file = here / "stockage.json";
    test_support::write_file(file, c.bytes);

    auto s = app::Storage::open(file);
    EXPECT_FALSE(s.get("app"));
    const auto aside = set_aside_in(here.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(std::regex_match(aside[0].filename().string(),
                                 std::regex(R"(stockage-endommage-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.json)")))
        << aside[0];
    EXPECT_EQ(test_support::read_file(aside[0]), c.bytes);
    ASSERT_TRUE(s.damaged());
    EXPECT_EQ(s.damaged()->en, "The settings file \"" + file.string() +
                                   "\" could not be read: the settings (language, chosen calibration, base "
                                   "configuration, export folder…) start again from their defaults. The unreadable "
                                   "file is kept as \"" + aside[0].string() + "\".");
    EXPECT_NE(s.damaged()->fr.find("«\u00a0" + aside[0].string() + "\u00a0»"), std::string::npos);

    s.set("app", "(lang:Fr)");
    ASSERT_TRUE(s.flush());
    EXPECT_EQ(app::Storage::open(file).get("app"), "(lang:Fr)");
    EXPECT_EQ(test_support::read_file(aside[0]), c.bytes);
  }
}

TEST_F(StorageTest, ASecondDamagedFileNeverTakesTheFirstOnesPlace) {
  const auto file = dir / "stockage.json";
  test_support::write_file(file, "{\"app\":");
  ASSERT_TRUE(app::Storage::open(file).damaged());
  // A later damaged file is a file of its own: the first stays under its copy's name too until a
  // flush replaces it.
  fs::remove(file);
  test_support::write_file(file, "{\"imgui\":");
  ASSERT_TRUE(app::Storage::open(file).damaged());
  const auto aside = set_aside_in(dir);
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> kept{test_support::read_file(aside[0]), test_support::read_file(aside[1])};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, (std::vector<std::string>{"{\"app\":", "{\"imgui\":"}));

  // Read well, a file is left where it is; a missing one is a first start.
  test_support::write_file(file, "{}");
  EXPECT_FALSE(app::Storage::open(file).damaged());
  EXPECT_FALSE(app::Storage::open(dir / "absent.json").damaged());
  EXPECT_EQ(set_aside_in(dir).size(), 2u);
}

// What cannot be moved aside is left as it is, and not written over in this session.
TEST_F(StorageTest, AnUnreadableFileThatCannotBeSetAsideIsNeverWrittenOver) {
  const auto file = dir / "stockage.json";
  test_support::write_file(file / "inside", "kept");  // a folder in the file's place
  auto s = app::Storage::open(file);
  ASSERT_TRUE(s.damaged());
  EXPECT_TRUE(s.damaged()->en.starts_with("The settings file \"" + file.string() + "\" could not be read, nor set aside ("))
      << s.damaged()->en;
  EXPECT_TRUE(set_aside_in(dir).empty());
  s.set("app", "(lang:Fr)");
  EXPECT_TRUE(s.flush());
  EXPECT_EQ(test_support::read_file(file / "inside"), "kept");
  EXPECT_EQ(s.get("app"), "(lang:Fr)");
}

// A full disk: the damaged file keeps its place until a fresh one is written over it, so that the
// next start finds it and says the same copy again; the failed write is said until one succeeds.
TEST_F(StorageTest, ADamagedFileStaysFoundUntilAFreshOneIsWrittenAndAFailedWriteIsSaid) {
  const auto file = dir / "stockage.json";
  const std::string damaged = R"j({"app":"(lang:De,base_file:Some(\"/home/u/base.hfd\"))")j";
  test_support::write_file(file, damaged);
  const auto start_full = [&] {
    auto s = app::Storage::open(file);
    EXPECT_TRUE(s.damaged());
    s.set("app", "(lang:Fr)");
    {
      const test_support::FileSizeLimit full(8);
      const auto done = s.flush();
      EXPECT_FALSE(done);
      if (!done) {
        EXPECT_EQ(s.not_written()->en, "The settings are not saved: " + done.error().message());
      }
    }
    EXPECT_EQ(test_support::read_file(file), damaged);
    EXPECT_FALSE(fs::exists(dir / "stockage.nouveau"));
    return s;
  };
  auto first = start_full();
  const auto aside = set_aside_in(dir);
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(test_support::read_file(aside[0]), damaged);

  // The next start, the disk still full: the same file, the same copy named.
  auto next = start_full();
  EXPECT_EQ(set_aside_in(dir), aside);
  EXPECT_EQ(next.damaged(), first.damaged());
  EXPECT_NE(next.damaged()->en.find(aside[0].string()), std::string::npos) << next.damaged()->en;

  // Room again: the fresh file, nothing more said; the copy holds the damaged bytes.
  ASSERT_TRUE(next.flush());
  EXPECT_FALSE(next.not_written());
  EXPECT_EQ(app::Storage::open(file).get("app"), "(lang:Fr)");
  EXPECT_FALSE(app::Storage::open(file).damaged());
  EXPECT_EQ(set_aside_in(dir), aside);
  EXPECT_EQ(test_support::read_file(aside[0]), damaged);
}

// A run that ends after a damaged file was set aside, before a fresh file replaced it (killed at
// the first flush's sync, or just before its rename): the next start finds the damage and says it,
// naming the same copy, and its own flush replaces the file.
TEST_F(StorageTest, ADamagedFileSetAsideIsSaidAgainWhenTheRunEndsBeforeItsReplacement) {
  const std::string damaged = R"j({"app":"(lang:De,theme:Blue")j";
  for (const bool fresh_written : {false, true}) {
    SCOPED_TRACE(fresh_written ? "killed before the rename" : "killed before the flush");
    const test_support::TempFolder here{"storage"};
    const auto file = here / "stockage.json";
    test_support::write_file(file, damaged);
    const auto first = app::Storage::open(file);
    ASSERT_TRUE(first.damaged());
    const auto aside = set_aside_in(here.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test_support::read_file(file), damaged);
    // What the cut flush had written beside the file: the defaults, synced.
    if (fresh_written) {
      test_support::write_file(here / "stockage.nouveau", R"j({"app":"(lang:En)","imgui":""})j");
      fs::last_write_time(here / "stockage.nouveau", fs::last_write_time(file) + std::chrono::seconds(5));
    }

    auto next = app::Storage::open(file);
    EXPECT_EQ(next.damaged(), first.damaged());
    EXPECT_NE(next.damaged()->en.find(aside[0].string()), std::string::npos) << next.damaged()->en;
    EXPECT_EQ(set_aside_in(here.path()), aside);
    EXPECT_FALSE(fs::exists(here / "stockage.nouveau"));
    EXPECT_FALSE(next.get("app"));

    next.set("app", "(lang:Fr)");
    ASSERT_TRUE(next.flush());
    const auto last = app::Storage::open(file);
    EXPECT_FALSE(last.damaged());
    EXPECT_EQ(last.get("app"), "(lang:Fr)");
    EXPECT_EQ(test_support::read_file(aside[0]), damaged);
  }
}

// A flush cut short between writing "stockage.nouveau" and renaming it: whole and not older than
// the file, it is what the program last meant to keep; torn, older or with a key twice, it goes.
TEST_F(StorageTest, AFlushCutShortIsSettledAtTheNextStart) {
  const std::string older = R"j({"app":"(lang:De)"})j";
  const std::string newer = R"j({"app":"(lang:Nb)","imgui":""})j";
  const struct {
    const char* what;
    std::optional<std::string> file;
    std::string fresh;
    bool fresh_older;
    std::optional<std::string> read;  // "app" as read
  } cases[] = {
      {"whole, beside the file", older, newer, false, "(lang:Nb)"},
      {"whole, in place of a first file", std::nullopt, newer, false, "(lang:Nb)"},
      {"torn", older, newer.substr(0, 12), false, "(lang:De)"},
      {"torn, in place of a first file", std::nullopt, newer.substr(0, 12), false, std::nullopt},
      {"older than the file", older, newer, true, "(lang:De)"},
      {"a key twice", older, R"j({"app":"(lang:Nb)","app":"(lang:Fr)"})j", false, "(lang:De)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempFolder here{"storage"};
    const auto file = here / "stockage.json";
    const auto fresh = here / "stockage.nouveau";
    test_support::write_file(fresh, c.fresh);
    if (c.file) {
      test_support::write_file(file, *c.file);
      const auto at = fs::last_write_time(fresh);
      fs::last_write_time(file, c.fresh_older ? at + std::chrono::seconds(5) : at - std::chrono::seconds(5));
    }
    auto s = app::Storage::open(file);
    EXPECT_EQ(s.get("app"), c.read);
    EXPECT_FALSE(s.damaged());
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_TRUE(set_aside_in(here.path()).empty());
  }
}

TEST_F(StorageTest, InMemoryStorageNeverTouchesDisk) {
  auto s = app::Storage::in_memory();
  s.set("app", "x");
  EXPECT_TRUE(s.flush());
  EXPECT_EQ(s.get("app"), "x");
}

}  // namespace

namespace {

TEST(ToolkitMemory, KeepsWhatTheToolkitWritesAndDropsWhatItCannotReadSafely) {
  const std::string written =
      "[Window][Debug##Default]\nPos=60,60\nSize=400,400\nCollapsed=0\n\n"
      "[Table][0x7A3F09C2,3]\nRefScale=13\nColumn 0  Width=120 Visible=1 Order=0 Sort=0v\n"
      "Column 1  UserID=0000002A Weight=1.0000 Visible=0 Order=2\nColumn 2  Order=1 Sort=1^\n\n";
  EXPECT_EQ(app::checked_toolkit_memory(written), written);

  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      // The column count the toolkit allocates for: 1 to 64, a section out of range going whole.
      {"[Table][0x12345678,200000000]\n", ""},
      {"[Table][0x12345678,0]\nColumn 0 Width=3\n", ""},
      {"[Table][0x12345678,-1]\nColumn 0 Width=3\n", ""},
      {"[Table][0x12345678,65]\n", ""},
      {"[Table][0x12345678,64]\nColumn 63 Order=63\n", "[Table][0x12345678,64]\nColumn 63 Order=63\n"},
      {"[Table][12345678,2]\n", ""},
      {"[Table][0x123456789,2]\n", ""},
      {"[Table][0xZZ,2]\n", ""},
      // Column lines: index, order and sort rank below the count, finite sizes.
      {"[Table][0x1,2]\nColumn 2 Width=3\nColumn 1 Width=3\n", "[Table][0x1,2]\nColumn 1 Width=3\n"},
      {"[Table][0x1,2]\nColumn -1 Width=3\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Order=2\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Order=-1\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Sort=5v\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Sort=1x\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Weight=nan\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Width=99999999999999\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nColumn 0 Visible=1 Colour=red\n", "[Table][0x1,2]\n"},
      {"[Table][0x1,2]\nRefScale=inf\nRefScale=0\nRefScale=1.5\n", "[Table][0x1,2]\nRefScale=1.5\n"},
      // Windows: 16-bit places and sizes.
      {"[Window][A]\nPos=70000,1\nSize=10,10\nCollapsed=7\n", "[Window][A]\nSize=10,10\n"},
      {"[Window][A]\nPos=1\nSize=1,2,3\nPos=0x10,2\n", "[Window][A]\n"},
      // Other kinds of sections, stray lines and carriage returns.
      {"Pos=1,2\n[Docking][Data]\nDockSpace ID=0x1\n[Window][B]\r\nPos=1,2\r\n", "[Window][B]\nPos=1,2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(app::checked_toolkit_memory(c.in), c.out) << c.in;
}

TEST_F(StorageTest, AFileThatIsNotARegularFileOrIsTooLargeStartsEmpty) {
  ASSERT_EQ(::mkfifo((dir / "stockage.json").c_str(), 0600), 0);
  EXPECT_FALSE(app::Storage::open(dir / "stockage.json").get("app"));  // returns: no writer awaited
  fs::remove(dir / "stockage.json");
  fs::create_symlink("/dev/zero", dir / "stockage.json");
  EXPECT_FALSE(app::Storage::open(dir / "stockage.json").get("app"));
  fs::remove(dir / "stockage.json");
  fs::create_directory(dir / "stockage.json");
  EXPECT_FALSE(app::Storage::open(dir / "stockage.json").get("app"));
  fs::remove(dir / "stockage.json");
  {
    std::ofstream big(dir / "stockage.json");
    big << "{\"app\":\"" << std::string(app::Storage::FILE_LIMIT, 'x') << "\"}";
  }
  auto s = app::Storage::open(dir / "stockage.json");
  EXPECT_FALSE(s.get("app"));
  s.set("app", "x");
  ASSERT_TRUE(s.flush());
  EXPECT_EQ(app::Storage::open(dir / "stockage.json").get("app"), "x");
}

}  // namespace
