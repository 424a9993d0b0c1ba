#include "base/atomic_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class AtomicFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("atomic-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(AtomicFile, ReplacesTheTargetAndLeavesNoTemporary) {
  const auto target = dir / "journal.json";
  ASSERT_TRUE(base::replace_file(target, std::string_view("first")));
  ASSERT_TRUE(base::replace_file(target, std::string_view("second")));
  EXPECT_EQ(read(target), "second");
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
