/*
 * Tests how the log filter text is chosen and parsed, and how opening a log rotates files on disk.
 * The filter tests pass the environment in as a function, so no real variable is read or changed.
 * The file tests open logs in a temporary folder and let each LogFile go out of scope before they
 * read the files back. The last test repeats an opening with a foreign object planted at the log's
 * name, and checks the message on standard error, the new log and the object's target.
 */
#include "process/logging.hpp"

#include <gtest/gtest.h>

#include "test_support/files.hpp"
#include "test_support/pipes.hpp"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using spdlog::level::level_enum;

namespace {

// The lambda owns a copy of the map, so the result may outlive the argument. An absent name gives
// nullopt while a name set to "" gives an empty string, which lets a test tell unset from empty.
app::Args::Env env_of(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(LogFilter, ChoosesTheVariableThenTheDefaults) {
  EXPECT_EQ(logging::choose_filter(env_of({}), false), "info,ampwire=warn");
  EXPECT_EQ(logging::choose_filter(env_of({}), true), "debug,ampwire=info,shell=warn");
  // The variable wins over both default texts, whatever the flag says, and valid text comes back
  // unchanged.
  EXPECT_EQ(logging::choose_filter(env_of({{"SPDLOG_LEVEL", "trace"}}), true), "trace");
  EXPECT_EQ(logging::choose_filter(env_of({{"SPDLOG_LEVEL", "ampwire=debug"}}), false), "ampwire=debug");
  // Invalid text is not a filter: the defaults apply.
  EXPECT_EQ(logging::choose_filter(env_of({{"SPDLOG_LEVEL", "loud"}}), false), "info,ampwire=warn");
  // A variable that is set but empty counts as invalid text, in line with Filter::parse refusing
  // "", so the defaults apply here too.
  EXPECT_EQ(logging::choose_filter(env_of({{"SPDLOG_LEVEL", ""}}), true), "debug,ampwire=info,shell=warn");
}

TEST(LogFilter, ParsesLevelsPerTarget) {
  auto f = logging::Filter::parse("info,ampwire=warn");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->level_of("velamo"), level_enum::info);
  EXPECT_EQ(f->level_of("ampwire"), level_enum::warn);
  EXPECT_EQ(f->level_of("ampwire::client"), level_enum::warn);
  // A target matches by whole name or up to a "::", not by bare prefix: "ampwirex" falls back to
  // the general level info.
  EXPECT_EQ(f->level_of("ampwirex"), level_enum::info);
  // Spaces around names, levels and commas are ignored, as is letter case, and the general level
  // may come after the targets.
  auto g = logging::Filter::parse(" shell = ERROR , debug ");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->level_of("shell"), level_enum::err);
  EXPECT_EQ(g->level_of("velamo"), level_enum::debug);
  // One bad part refuses the whole text: an empty list, an unknown level, or a missing name or
  // level around the "=".
  for (const char* bad : {"", ",", "loud", "=warn", "ampwire=", "ampwire=loud"})
    EXPECT_FALSE(logging::Filter::parse(bad)) << bad;
}

TEST(LogFile, TheLastRunsLogIsKeptUnderItsSecondName) {
  test_support::TempFolder folder{"log"};
  const auto dir = folder / "data";
  {
    // The braces end the LogFile's life before the next opening, so the buffered text is in the
    // file when it is renamed and read.
    auto first = logging::open_log(dir);
    ASSERT_TRUE(first);
    std::fputs("first run\n", first->get());
  }
  {
    auto second = logging::open_log(dir);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path(), dir / "velamo.log");
    std::fputs("second run\n", second->get());
  }
  EXPECT_EQ(test_support::read_file(dir / "velamo-precedent.log"), "first run\n");
  EXPECT_EQ(test_support::read_file(dir / "velamo.log"), "second run\n");
  {
    // Nothing is written in the third run, yet opening alone shifts the logs: the second run's
    // text moves to the second name, the first run's is gone and the current log is empty.
    auto third = logging::open_log(dir);
    ASSERT_TRUE(third);
  }
  EXPECT_EQ(test_support::read_file(dir / "velamo-precedent.log"), "second run\n");
  EXPECT_EQ(test_support::read_file(dir / "velamo.log"), "");
  EXPECT_FALSE(logging::open_log(std::nullopt));
  // A file where the folder should be: no log, no failure.
  std::ofstream(dir.parent_path() / "blocked") << "x";
  EXPECT_FALSE(logging::open_log(dir.parent_path() / "blocked"));
}

// A link or a second name planted at "velamo.log" must not become the previous log: reports
// carry that file, and it would carry whatever the link leads to. The name goes, the file it
// leads to stays as it was, and a fresh log is opened.
TEST(LogFile, APlantedLogNeverBecomesThePreviousLog) {
  // Each entry plants one kind of object at the log's name. The pipe has no use for the victim
  // file, which must then simply stay as it was.
  const std::pair<const char*, std::function<void(const fs::path&, const fs::path&)>> planted[] = {
      {"link", [](const fs::path& victim, const fs::path& at) { fs::create_symlink(victim, at); }},
      {"hard link", [](const fs::path& victim, const fs::path& at) { fs::create_hard_link(victim, at); }},
      {"pipe", [](const fs::path&, const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
  };
  // Also when the previous log's name is held by a folder that is not empty.
  for (const bool blocked : {false, true})
  for (const auto& [what, plant] : planted) {
    test_support::TempFolder folder{"log"};
    const auto dir = folder / "data";
    fs::create_directories(dir);
    // A folder with something in it cannot be replaced by renaming a file onto it, so this covers
    // an opening where the second name cannot be taken.
    if (blocked) {
      fs::create_directories(dir / "velamo-precedent.log");
      std::ofstream(dir / "velamo-precedent.log" / "kept") << "x";
    }
    const auto victim = folder / "victim";
    { std::ofstream(victim) << "precious"; }
    plant(victim, dir / "velamo.log");
    std::optional<logging::LogFile> log;
    testing::internal::CaptureStderr();
    // Opening a pipe can block until another process opens its other end, so the call runs under a
    // helper that reports whether it ended by itself.
    EXPECT_TRUE(test_support::ends_without_waiting_on(dir / "velamo.log", [&] { log = logging::open_log(dir); })) << what;
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "log: " + (dir / "velamo.log").string() + " removed: it was not a file of its own\n") << what;
    ASSERT_TRUE(log) << what;
    std::fputs("this run\n", log->get());
    // The log is still open when its content is compared below, so the buffer has to be flushed
    // first.
    std::fflush(log->get());
    // symlink_status looks at the name itself. A plain status would follow a link and report the
    // type of its target.
    EXPECT_EQ(fs::symlink_status(dir / "velamo-precedent.log").type(),
              blocked ? fs::file_type::directory : fs::file_type::not_found) << what;
    EXPECT_EQ(fs::symlink_status(dir / "velamo.log").type(), fs::file_type::regular) << what;
    EXPECT_EQ(test_support::read_file(dir / "velamo.log"), "this run\n") << what;
    EXPECT_EQ(test_support::read_file(victim), "precious") << what;
  }
}

}  // namespace
