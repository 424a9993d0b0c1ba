#include "base/atomic_file.hpp"

#include <gtest/gtest.h>

#include "test_support/files.hpp"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class AtomicFile : public ::testing::Test {
 protected:
  test_support::TempFolder folder{"atomic"};
  const fs::path dir = folder.path();
};

TEST_F(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
  const auto target = dir / "journal.json";
  ASSERT_TRUE(base::replace_file(target, std::string_view("first")));
  ASSERT_TRUE(base::replace_file(target, std::string_view("second")));
  EXPECT_EQ(test_support::read_file(target), "second");
  EXPECT_FALSE(fs::exists(dir / "journal.tmp"));
}

TEST_F(AtomicFile, AMissingFolderIsRefusedAndNothingIsLeft) {
  auto done = base::replace_file(dir / "absent" / "x.json", std::string_view("x"), "nouveau");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), std::errc::no_such_file_or_directory);
}

TEST_F(AtomicFile, AFailedRenameKeepsTheOldContentAndRemovesTheTemporary) {
  const auto target = dir / "systeme.json";
  fs::create_directories(target);  // a folder in the way: rename over it fails
  auto done = base::replace_file(target, std::string_view("x"), "nouveau");
  EXPECT_FALSE(done);
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_FALSE(fs::exists(dir / "systeme.nouveau"));
}

}  // namespace
