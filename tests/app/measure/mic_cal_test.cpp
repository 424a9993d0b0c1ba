// The microphone calibration file: its shown name, choosing it (copied in, never onto itself,
// settings untouched on refusal) and taking in an outside file at start.
#include "app/measure/mic_cal.hpp"

#include <gtest/gtest.h>

#include "test_support/files.hpp"

namespace {

namespace fs = std::filesystem;
using app::measurement::MeasureSettings;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

constexpr std::string_view GOOD = "Sens Factor =-1.5dB\n20 -2\n20000 0.5\n";

TEST(MicCal, ShownName) {
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {"/a/Mic 1.txt", "Mic 1"}, {"/a/b.tar.cal", "b.tar"}, {"/a/plain", "plain"}, {"/a/.cal", ".cal"},
      {"/", ""},                 {"", ""},                 {fs::path("/a/\xff.txt"), "\xef\xbf\xbd"}};
  for (const auto& [path, name] : cases) EXPECT_EQ(app::mic_cal::shown_name(path), name) << path;
}

TEST(MicCal, ChoosingCopiesTheFileInAndNamesIt) {
  const TempFolder tmp;
  const auto folder = tmp / "data" / "calibration";
  write_file(tmp / "dl" / "Mic 1.txt", GOOD);
  MeasureSettings s;
  ASSERT_TRUE(app::mic_cal::choose(s, tmp / "dl" / "Mic 1.txt", folder));
  EXPECT_EQ(s.cal, folder / "Mic 1.txt");
  EXPECT_EQ(s.cal_name, "Mic 1");
  EXPECT_EQ(s.cal_from, tmp / "dl" / "Mic 1.txt");
  EXPECT_EQ(read_file(folder / "Mic 1.txt"), GOOD);
  ASSERT_TRUE(app::mic_cal::read(*s.cal));

  // A second file of the same name replaces the first copy.
  const std::string other = "1 1\n2 2\n";
  write_file(tmp / "other" / "Mic 1.txt", other);
  ASSERT_TRUE(app::mic_cal::choose(s, tmp / "other" / "Mic 1.txt", folder));
  EXPECT_EQ(read_file(folder / "Mic 1.txt"), other);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // The copy itself, by its own name or through a link, is not copied onto itself.
  fs::create_symlink(folder / "Mic 1.txt", tmp / "link.txt");
  for (const auto& same : {folder / "Mic 1.txt", tmp / "link.txt"}) {
    SCOPED_TRACE(same);
    ASSERT_TRUE(app::mic_cal::choose(s, same, folder));
    EXPECT_EQ(read_file(folder / "Mic 1.txt"), other);
  }
  ASSERT_TRUE(app::mic_cal::choose(s, folder / "Mic 1.txt", folder));
  EXPECT_EQ(s.cal, folder / "Mic 1.txt");
  EXPECT_EQ(s.cal_from, folder / "Mic 1.txt");

  // Without a calibration folder the file is used where it is.
  MeasureSettings here;
  ASSERT_TRUE(app::mic_cal::choose(here, tmp / "dl" / "Mic 1.txt", std::nullopt));
  EXPECT_EQ(here.cal, tmp / "dl" / "Mic 1.txt");
}

TEST(MicCal, RefusalsLeaveTheSettingsAsTheyWere) {
  const TempFolder tmp;
  write_file(tmp / "latin.txt", "20 1\n\xe9 2\n");
  write_file(tmp / "one.txt", "20 1\n");
  write_file(tmp / "absurd.txt", "1e-300 -1e308\n1e300 1e308\n");
  fs::create_directories(tmp / "dir.txt");
  MeasureSettings s;
  s.cal = "/kept/a.txt";
  s.cal_name = "a";
  const auto before = s;
  for (const auto* name : {"latin.txt", "one.txt", "absurd.txt", "missing.txt", "dir.txt"}) {
    SCOPED_TRACE(name);
    const auto chosen = app::mic_cal::choose(s, tmp / name, tmp / "calibration");
    ASSERT_FALSE(chosen);
    EXPECT_TRUE(chosen.error().starts_with(std::string(name) + ": ")) << chosen.error();
    EXPECT_EQ(s, before);
  }
  EXPECT_EQ(app::mic_cal::read(tmp / "latin.txt").error().en, "latin.txt: stream did not contain valid UTF-8");
  // A calibration folder that cannot be made.
  write_file(tmp / "good.txt", GOOD);
  write_file(tmp / "blocked", "");
  EXPECT_FALSE(app::mic_cal::choose(s, tmp / "good.txt", tmp / "blocked" / "calibration"));
  EXPECT_EQ(s, before);
}

TEST(MicCal, AnOutsideFileIsTakenInAtStart) {
  const TempFolder tmp;
  const auto data = tmp / "data";
  const auto folder = data / "calibration";
  write_file(tmp / "dl" / "umik.cal", GOOD);
  write_file(data / "elsewhere" / "in.txt", GOOD);

  MeasureSettings s;
  s.cal = tmp / "dl" / "umik.cal";
  app::mic_cal::embed_existing(s, folder, data);
  EXPECT_EQ(s.cal, folder / "umik.cal");
  EXPECT_EQ(s.cal_name, "umik");
  EXPECT_EQ(s.cal_from, tmp / "dl" / "umik.cal");

  // Inside the data folder, missing, or unusable: left as it is.
  for (const auto& path : {data / "elsewhere" / "in.txt", tmp / "gone.txt"}) {
    MeasureSettings kept;
    kept.cal = path;
    app::mic_cal::embed_existing(kept, folder, data);
    EXPECT_EQ(kept.cal, path);
    EXPECT_FALSE(kept.cal_name);
  }
  write_file(tmp / "bad.txt", "nothing");
  MeasureSettings bad;
  bad.cal = tmp / "bad.txt";
  app::mic_cal::embed_existing(bad, folder, data);
  EXPECT_EQ(bad.cal, tmp / "bad.txt");
  MeasureSettings none;
  app::mic_cal::embed_existing(none, folder, data);
  EXPECT_EQ(none, MeasureSettings{});
}

}  // namespace
