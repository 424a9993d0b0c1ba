/*
 * Exercises saving, linking, syncing and reading files against a real temporary folder. The
 * replacement tests look at both the target and the name of the temporary beside it, after success
 * as well as after failure. Sync faults can't be provoked on demand, so fake sync functions that
 * set errno are passed in instead. The reading tests cover the size limit and the kinds of file
 * that must be refused.
 */
#include "base/atomic_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "test_support/files.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// GoogleTest builds a new fixture for each test, so no test sees files left by another.
class AtomicFile : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"atomic"};
  // Must stay declared after `folder`: members are initialised in declaration order, and this one
  // reads the path from it.
  const fs::path dir = folder.path();
};

TEST_F(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
  const auto target = dir / "journal.json";
  ASSERT_TRUE(base::replace_file(target, std::string_view("first")));
  ASSERT_TRUE(base::replace_file(target, std::string_view("second")));
  EXPECT_EQ(test_support::read_file(target), "second");
  // With no third argument the temporary is expected at the target's name with its extension
  // changed to "tmp".
  EXPECT_FALSE(fs::exists(dir / "journal.tmp"));
}

TEST_F(AtomicFile, AMissingFolderIsRefusedAndNothingIsLeft) {
  auto done = base::replace_file(dir / "absent" / "x.json", std::string_view("x"), "nouveau");
  ASSERT_FALSE(done);
  // The system's own error has to come through, so that a caller can tell a missing folder from
  // other faults.
  EXPECT_EQ(done.error(), std::errc::no_such_file_or_directory);
}

TEST_F(AtomicFile, AFailedRenameKeepsTheOldContentAndRemovesTheTemporary) {
  const auto target = dir / "systeme.json";
  fs::create_directories(target);  // a folder in the way: rename over it fails
  auto done = base::replace_file(target, std::string_view("x"), "nouveau");
  EXPECT_FALSE(done);
  EXPECT_TRUE(fs::is_directory(target));
  // The third argument replaces the extension: "systeme.json" is prepared as "systeme.nouveau",
  // which must be gone after the failure too.
  EXPECT_FALSE(fs::exists(dir / "systeme.nouveau"));
}

TEST_F(AtomicFile, ALinkPlantedAtTheTemporaryNameIsReplacedNotWrittenThrough) {
  const auto victim = dir / "victim.txt";
  { std::ofstream(victim) << "precious"; }
  // The link sits exactly where the temporary for "stockage.json" goes. Opening that name and
  // following the link would overwrite the victim.
  fs::create_symlink(victim, dir / "stockage.nouveau");
  ASSERT_TRUE(base::replace_file(dir / "stockage.json", std::string_view("{}"), "nouveau"));
  EXPECT_EQ(test_support::read_file(victim), "precious");
  EXPECT_EQ(test_support::read_file(dir / "stockage.json"), "{}");
  EXPECT_FALSE(fs::exists(dir / "stockage.nouveau"));
  // A temporary left by a crash is no obstacle either.
  { std::ofstream(dir / "stockage.nouveau") << "half"; }
  ASSERT_TRUE(base::replace_file(dir / "stockage.json", std::string_view("{\"a\":\"b\"}"), "nouveau"));
  // An exact match also shows that nothing of the leftover "half" got into the new content.
  EXPECT_EQ(test_support::read_file(dir / "stockage.json"), "{\"a\":\"b\"}");
}

// A second name keeps the bytes when the file is replaced, and leaves the file where it is until
// then; asked again (a later run), the name already given; a taken name is never reused.
TEST_F(AtomicFile, ASecondNameKeepsTheBytesOnceTheFileIsReplaced) {
  const auto file = dir / "stockage.json";
  test_support::write_file(file, "damaged");
  // Takes the first name that will be asked for, which forces the search for a free one.
  test_support::write_file(dir / "stockage-endommage-1.json", "earlier");
  auto named = base::link_to_free_name(file, "stockage-endommage-1", ".json", "stockage-endommage-");
  ASSERT_TRUE(named) << named.error().message();
  // The wanted stem is taken, so a counter is added to it: "stockage-endommage-1" becomes
  // "stockage-endommage-1-1".
  EXPECT_EQ(*named, dir / "stockage-endommage-1-1.json");
  EXPECT_EQ(test_support::read_file(file), "damaged");
  EXPECT_EQ(test_support::read_file(dir / "stockage-endommage-1.json"), "earlier");
  // Asks for another stem, "-2", but the file already has a name starting with the last argument,
  // so that name comes back and no further one is made.
  auto again = base::link_to_free_name(file, "stockage-endommage-2", ".json", "stockage-endommage-");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *named);
  ASSERT_TRUE(base::replace_file(file, std::string_view("fresh"), "nouveau"));
  // The old bytes survive because replacing puts a different file at the first name and does not
  // write into the one both names shared.
  EXPECT_EQ(test_support::read_file(*named), "damaged");
  EXPECT_EQ(test_support::read_file(file), "fresh");
  // A folder has no second name: refused, left where it is.
  fs::create_directories(dir / "folder");
  EXPECT_FALSE(base::link_to_free_name(dir / "folder", "folder-endommage", "", "folder-endommage"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

// What file systems answer when a folder cannot be synced, and what they answer on a real fault.
int cannot_sync_folders(int) {
  // The fakes fail the way fsync does, returning -1 with the reason in errno; the descriptor they
  // are given is not used.
  errno = EINVAL;
  return -1;
}
int unsupported(int) {
  errno = EOPNOTSUPP;
  return -1;
}
int no_such_call(int) {
  errno = ENOSYS;
  return -1;
}
int broken_disk(int) {
  errno = EIO;
  return -1;
}

TEST_F(AtomicFile, AFolderThatCannotBeSyncedStillSavesButADiskFaultIsReported) {
  const auto target = dir / "journal.json";
  // These three errors mean that syncing isn't supported here, not that data was lost, so the save
  // must still count as done.
  for (auto fake : {cannot_sync_folders, unsupported, no_such_call}) {
    EXPECT_TRUE(base::sync_folder(dir, fake));
    ASSERT_TRUE(base::replace_file(target, std::string_view("kept"), "json.tmp", fake));
    EXPECT_EQ(test_support::read_file(target), "kept");
    EXPECT_TRUE(base::sync_file(target, fake));
  }
  // EIO is a real fault and must reach the caller. What the target holds afterwards is not
  // checked.
  auto faulty = base::replace_file(target, std::string_view("lost?"), "json.tmp", broken_disk);
  ASSERT_FALSE(faulty);
  EXPECT_EQ(faulty.error(), std::errc::io_error);
  EXPECT_EQ(base::sync_file(target, broken_disk).error(), std::errc::io_error);
  EXPECT_TRUE(base::sync_file(target));
  // A file synced by name is the file itself, never what a link there points to.
  fs::create_symlink(target, dir / "link.wav");
  // This is the error that an open refusing to follow links (O_NOFOLLOW) gives for a link.
  EXPECT_EQ(base::sync_file(dir / "link.wav").error(), std::errc::too_many_symbolic_link_levels);
}

TEST_F(AtomicFile, ReadsARegularFileWithinItsLimit) {
  const auto file = dir / "x.json";
  { std::ofstream(file) << "12345"; }
  // The limit is inclusive: five bytes pass with a limit of 5, while the next test has six
  // refused.
  auto whole = base::read_file(file, 5);
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(whole->begin(), whole->end()), "12345");
  // Through a link to it as well.
  fs::create_symlink(file, dir / "link.json");
  EXPECT_TRUE(base::read_file(dir / "link.json", 5));
}

TEST_F(AtomicFile, RefusesWhatIsNotARegularFileOfItsSizeWithoutWaiting) {
  { std::ofstream(dir / "big.json") << "123456"; }
  // Opening a FIFO for reading normally blocks until a writer comes. None does here, so a plain
  // open would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  // Reached through a link, a device that never ends: reading to its end would not return.
  fs::create_symlink("/dev/zero", dir / "zero.wav");
  fs::create_directories(dir / "folder.json");
  const struct {
    const char* name;
    std::error_code error;
  } cases[] = {
      {"big.json", base::FileError::TooLarge},
      {"fifo.json", base::FileError::NotRegular},
      {"zero.wav", base::FileError::NotRegular},
      {"folder.json", std::make_error_code(std::errc::is_a_directory)},
      {"absent.json", std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const auto& c : cases) {
    auto read = base::read_file(dir / c.name, 5);
    ASSERT_FALSE(read) << c.name;
    // A folder keeps the system's own error and is not reported as `NotRegular`.
    EXPECT_EQ(read.error(), c.error) << c.name;
  }
  EXPECT_EQ(std::error_code(base::FileError::NotRegular).message(), "not a regular file");
}

}  // namespace
