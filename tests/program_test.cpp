// The program as a user starts it: exit statuses, the usage text, the log files.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "test_support/files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/args.hpp"
#include "instance.hpp"
#include "measure/devtest.hpp"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class Program : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dir / "data"); }

  // Runs the program with a clean environment: a private data folder and no display, so that
  // the window cannot open and start-up stops after the log is set up.
  Outcome run(const std::string& args, const std::string& env = "") {
    const std::string cmd = "env -i PATH=/usr/bin:/bin HOME=" + dir.string() +
                            " XDG_DATA_HOME=" + (dir / "data").string() + " " + env + " " +
                            VELAMO_PROGRAM + " " + args + " >" + (dir / "out").string() + " 2>" +
                            (dir / "err").string();
    int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test_support::read_file(dir / "out"), test_support::read_file(dir / "err")};
  }
  test_support::TempFolder folder{"program"};
  const fs::path dir = folder.path();
};

TEST_F(Program, HelpPrintsTheUsageAndExitsZero) {
  auto r = run("--log -h");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(app::USAGE) + "\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, AnUnknownOptionExitsTwo) {
  auto r = run("-x --help");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "unknown option -x\n\n" + std::string(app::USAGE) + "\n");
}

TEST_F(Program, TheMeasurementTestSwitchBypassesEverythingElse) {
  auto r = run("--demo --mesure-test --bogus");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "option inconnue --demo\n\n" + std::string(measure::devtest::USAGE) + "\n");
  EXPECT_FALSE(fs::exists(dir / "data" / "OrvaneAudioVelamoQuellor"));

  auto help = run("--mesure-test --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, std::string(measure::devtest::USAGE) + "\n");
  EXPECT_EQ(help.err, "");
}

TEST_F(Program, TwoRunsLeaveTheLogAndThePreviousLog) {
  auto first = run("");
  EXPECT_EQ(first.status, 1);  // no display here
  EXPECT_NE(first.err.find("Quellor System Setup 0.8.7 (build 69)"), std::string::npos) << first.err;
  const auto data = dir / "data" / "OrvaneAudioVelamoQuellor";
  const auto first_log = test_support::read_file(data / "velamo.log");
  EXPECT_NE(first_log.find("the app stops: the window could not open: "), std::string::npos) << first_log;
  auto second = run("ignored.hfd");
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("Configuration file \"ignored.hfd\" ignored"), std::string::npos);
  EXPECT_EQ(test_support::read_file(data / "velamo-precedent.log"), first_log);
  EXPECT_NE(test_support::read_file(data / "velamo.log"), first_log);
}

TEST_F(Program, ASecondCopyAsksTheRunningOneToComeForwardAndExitsZero) {
  const auto data = dir / "data" / "OrvaneAudioVelamoQuellor";
  auto started = instance::start(data);  // this test is the running copy
  auto& running = std::get<instance::Instance>(started);
  ASSERT_TRUE(running.lock);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(running.raised(t0));

  auto second = run("--demo");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "Quellor System Setup is already open: its window comes forward.\n");
  EXPECT_EQ(second.out, "");
  EXPECT_FALSE(fs::exists(data / "velamo.log"));  // the running copy's log is not touched

  EXPECT_TRUE(running.raised(t0 + std::chrono::milliseconds(500)));
  EXPECT_FALSE(running.raised(t0 + std::chrono::milliseconds(1000)));
}

}  // namespace
