#include "app/storage.hpp"

#include <gtest/gtest.h>

#include "test_support/files.hpp"

#include <fstream>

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

TEST_F(StorageTest, InMemoryStorageNeverTouchesDisk) {
  auto s = app::Storage::in_memory();
  s.set("app", "x");
  EXPECT_TRUE(s.flush());
  EXPECT_EQ(s.get("app"), "x");
}

}  // namespace
