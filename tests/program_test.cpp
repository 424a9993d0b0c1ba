// The program as a user starts it: exit statuses, the usage text, the log files.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "test_support/file_limit.hpp"
#include "test_support/files.hpp"
#include "test_support/virtual_display.hpp"
#include "test_support/waits.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "measure/audio_loopback.hpp"
#include "measure/devtest.hpp"
#include "process/args.hpp"
#include "process/instance.hpp"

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
  Outcome run(const std::string& args, const std::string& env = "", const std::string& wrapper = "") {
    const std::string cmd = "env -i PATH=/usr/bin:/bin HOME=" + dir.string() +
                            " XDG_DATA_HOME=" + (dir / "data").string() + " " + env + " " + wrapper + " " +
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

// The whole chain as a user would check it: the program plays its test program into a sound
// server's null sink and records the sink's monitor.
TEST_F(Program, TheMeasurementTestMeasuresThroughARealSoundServer) {
  measure::audio::testing::LoopbackServer server;
  if (auto why = server.unavailable()) {
    if (std::getenv("CI") != nullptr) FAIL() << "the loopback sound server must run in CI: " << *why;
    GTEST_SKIP() << "no loopback sound server here: " << *why;
  }
  const auto out = dir / "mesure";
  // On a busy machine the program may be kept from the processor longer than it keeps queued, or
  // the server may run dry: the program reports the lost samples, the server's log its own
  // underruns. Such a take says nothing about the program and is taken again, a few times at
  // most; a take without a loss must measure.
  constexpr int ATTEMPTS = 5;
  Outcome r;
  nlohmann::json session;
  std::string losses;
  for (int attempt = 1;; ++attempt) {
    const std::size_t server_underruns = server.underruns();
    r = run("--mesure-test --sortie pulse --entree pulse --dossier '" + out.string() + "'", server.environment());
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    session = nlohmann::json::parse(test_support::read_file(out / "session.json"));
    const auto& stats = session["stats"];
    const std::size_t server_lost = server.underruns() - server_underruns;
    const bool lost = stats["underruns"] != 0 || stats["overflows"] != 0 || stats["xruns"] != 0 || server_lost != 0;
    if (!lost) break;
    losses += "take " + std::to_string(attempt) + ": output " + stats["underruns"].dump() + ", input " +
              stats["overflows"].dump() + ", xruns " + stats["xruns"].dump() + ", server underruns " +
              std::to_string(server_lost) + "\n";
    if (attempt == ATTEMPTS) FAIL() << "every take lost samples:\n" << losses << r.out;
  }

  // A take without a loss: the analysis found every reference chirp, or says why not.
  ASSERT_TRUE(session["error"].is_null()) << session["error"] << "\n" << r.out;
  const auto report = test_support::read_file(out / "rapport.txt");
  EXPECT_NE(report.find("\nProgramme : 10.0 s, crête -12 dBFS\n"), std::string::npos) << report;
  EXPECT_NE(report.find("pertes : sortie 0 entrée 0 décrochages 0\n"), std::string::npos) << report;
  for (const char* name : {"enregistrement.wav", "ri-1.wav", "ri-1.frd", "session.json", "rapport.txt"})
    EXPECT_TRUE(fs::exists(out / name)) << name;

  // The server's own buffering: some milliseconds, well under half a second. Both directions run
  // on one clock, so there is no drift to speak of.
  const double latency_ms = session["latency_ms"].get<double>();
  EXPECT_GT(latency_ms, 1.0);
  EXPECT_LT(latency_ms, 500.0);
  EXPECT_LT(std::abs(session["drift_ppm"].get<double>()), 20.0);
  EXPECT_LT(session["residual_us"].get<double>(), 10.0);
  EXPECT_NEAR(session["stats"]["input_peak"].get<double>(), std::pow(10.0, -12.0 / 20), 0.01);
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

// The second copy ends once the running one answers that its window came forward.
TEST_F(Program, ASecondCopyAsksTheRunningOneToComeForwardAndExitsZero) {
  const auto data = dir / "data" / "OrvaneAudioVelamoQuellor";
  auto started = instance::start(data);  // this test is the running copy
  auto& running = std::get<instance::Instance>(started);
  ASSERT_TRUE(running.lock);
  EXPECT_FALSE(running.raised(std::chrono::steady_clock::now()));
  // The running copy's passes, polling for requests as its window does.
  std::atomic<bool> done{false};
  int raised = 0;
  std::thread passes([&] {
    while (!done) {
      if (running.raised(std::chrono::steady_clock::now())) {
        ++raised;
        running.answer();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });

  auto second = run("--demo");
  done = true;
  passes.join();
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "Quellor System Setup is already open: its window comes forward.\n");
  EXPECT_EQ(second.out, "");
  EXPECT_FALSE(fs::exists(data / "velamo.log"));  // the running copy's log is not touched
  EXPECT_EQ(raised, 1);
}

// A copy started while the running one closes (its window gone, its amplifiers still being
// written) waits for that copy's end, then opens its own window rather than point to none: told
// by the closing mark, or on a full disk, which refuses the mark, by the name that needs no disk.
TEST_F(Program, ACopyStartedWhileTheRunningOneClosesOpensOnceThatOneHasEnded) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "a full disk" : "room for the mark");
    const auto data = dir / (full ? "full" : "room") / "OrvaneAudioVelamoQuellor";
    // This test is the closing copy, holding what the program's copies hold.
    std::optional<instance::Started> running = instance::start(data, std::nullopt, "OrvaneAudioVelamoQuellor");
    ASSERT_TRUE(std::get<instance::Instance>(*running).lock);
    {
      std::optional<test_support::FileSizeLimit> disk;
      if (full) disk.emplace(0);
      std::get<instance::Instance>(*running).mark_closing();
    }
    EXPECT_EQ(fs::exists(data / "instance.closing"), !full);
    fs::remove(dir / "err");
    // The closing copy ends once the second one says that it waits, however long its start took.
    // Or once the second one has ended without saying so, which the checks below then tell.
    std::atomic<bool> second_ended{false};
    std::thread ends([&] {
      while (test_support::read_file(dir / "err").find("is closing") == std::string::npos && !second_ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      running.reset();
    });
    auto second = run("--demo", "XDG_DATA_HOME=" + data.parent_path().string());
    second_ended = true;
    ends.join();
    EXPECT_EQ(second.status, 1) << second.err;  // it went on to open its window: no display here
    EXPECT_NE(second.err.find("Quellor System Setup is closing: this window opens as soon as it has ended.\n"),
              std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("comes forward"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("did not answer"), std::string::npos) << second.err;
    EXPECT_NE(test_support::read_file(data / "velamo.log").find("Quellor System Setup 0.8.7 (build 69)"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(data / "instance.closing"));
  }
}

// Files planted in the data folder: a pipe at the lock file and a link at the log, whose
// previous name a folder holds. The start neither waits on the pipe nor writes through the link:
// the link goes, and the log is a file of its own.
TEST_F(Program, APipeAtTheLockAndALinkAtTheLogNeitherHoldTheStartNorReachAnotherFile) {
  const auto data = dir / "data" / "OrvaneAudioVelamoQuellor";
  fs::create_directories(data / "velamo-precedent.log");
  { std::ofstream(data / "velamo-precedent.log" / "kept") << "x"; }
  ASSERT_EQ(::mkfifo((data / "instance.lock").c_str(), 0600), 0);
  const auto victim = dir / "victim";
  { std::ofstream(victim) << "precious"; }
  fs::create_symlink(victim, data / "velamo.log");

  // A start that waits on the pipe is ended by `timeout` with 124. The lock goes to the runtime
  // folder, of this test alone.
  fs::create_directories(dir / "run");
  auto r = run("", "XDG_RUNTIME_DIR=" + (dir / "run").string(),
               "timeout " + std::to_string(test_support::HANG_BOUND.count()));
  EXPECT_EQ(r.status, 1) << r.err;  // no display here
  EXPECT_NE(r.err.find("instance: no lock in " + data.string() + ": instance.lock: not a regular file\n"),
            std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Quellor System Setup 0.8.7 (build 69)"), std::string::npos) << r.err;
  EXPECT_EQ(test_support::read_file(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(data / "velamo.log"));
  EXPECT_TRUE(fs::is_regular_file(data / "velamo.log"));
  EXPECT_NE(r.err.find("log: " + (data / "velamo.log").string() + " removed: it was not a file of its own\n"),
            std::string::npos) << r.err;
}

// Shell: `up FILE PID` returns once the copy PID has written that its demonstration units
// connected to FILE, or has ended (what it wrote tells the test why), or at the latest after the
// bound that turns a hang into a failure.
std::string until_up() {
  return "up() { i=0; until grep -q 'unit DEMO-' \"$1\" 2>/dev/null || ! kill -0 \"$2\" 2>/dev/null || [ $i -ge " +
         std::to_string(10 * test_support::HANG_BOUND.count()) + " ]; do\n"
         "  sleep 0.1; i=$((i + 1)); done; }\n";
}

}  // namespace

// The demonstration on a virtual display, closed by SIGTERM as a logout closes it once its units
// have connected: a clean run ends with status 0, in the sanitized build too, where the leak
// checker's verdict at exit is part of that status.
TEST_F(Program, ADemonstrationClosedOnceItsUnitsConnectedExitsZero) {
  const auto display = test_support::on_virtual_display("1100x680x24");
  if (!display) GTEST_SKIP() << "no virtual display here";
  const auto log = dir / "data" / "OrvaneAudioVelamoQuellor" / "velamo.log";
  const auto script = dir / "close-when-up.sh";
  std::ofstream(script) << until_up() <<
                           "\"$@\" & p=$!\n"
                           "up \"$VELAMO_TEST_LOG\" $p\n"
                           "kill -TERM $p\n"
                           "wait $p\n";
  auto r = run("--demo", "VELAMO_TEST_LOG=" + log.string(), *display + " sh " + script.string());
  EXPECT_EQ(r.status, 0) << r.err;
  const auto logged = test_support::read_file(log);
  EXPECT_NE(logged.find("SIGTERM received"), std::string::npos) << logged;
}


// A second copy started right after a SIGTERM, before the running copy's next pass has taken it:
// the running copy closes, and the second one, not answered by a window about to go, opens its
// own once that copy has ended (the closing mark's wait itself is the test above's). One window in
// the end, twice over.
TEST_F(Program, ACopyStartedRightAfterASigtermOpensItsOwnWindowOnceTheFirstHasEnded) {
  const auto display = test_support::on_virtual_display("1100x680x24");
  if (!display) GTEST_SKIP() << "no virtual display here";
  const auto script = dir / "second-after-term.sh";
  // Polls for what each copy logs; the order of the kill and the second start is what matters.
  std::ofstream(script) << until_up() <<
                           "\"$@\" 2>\"$OUT/first.err\" & p=$!\n"
                           "up \"$OUT/first.err\" $p\n"
                           "for round in 1 2; do\n"
                           "  kill -TERM $p\n"
                           "  \"$@\" 2>\"$OUT/second-$round.err\" & q=$!\n"
                           "  wait $p; echo \"first $?\" >>\"$OUT/statuses\"\n"
                           "  up \"$OUT/second-$round.err\" $q\n"
                           "  p=$q\n"
                           "done\n"
                           "kill -TERM $p; wait $p; echo \"last $?\" >>\"$OUT/statuses\"\n";
  auto r = run("--demo", "OUT=" + dir.string(), *display + " sh " + script.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(test_support::read_file(dir / "statuses"), "first 0\nfirst 0\nlast 0\n");
  for (const char* round : {"second-1.err", "second-2.err"}) {
    // With nothing to write, the first copy may be gone before the second asks: then the second
    // says nothing and simply opens. Either way it never points to a window about to go.
    const auto err = test_support::read_file(dir / round);
    EXPECT_EQ(err.find("comes forward"), std::string::npos) << round << ": " << err;
    EXPECT_EQ(err.find("did not answer"), std::string::npos) << round << ": " << err;
    EXPECT_NE(err.find("unit DEMO-"), std::string::npos) << round << ": " << err;
  }
}

// The running window, maximised as it opens, comes forward for a later copy and stays maximised;
// minimised, it comes back for the next one, maximised still. A window manager on the virtual
// display keeps each state, as a desktop does; each state is read where it keeps it.
TEST_F(Program, AWindowBroughtForwardStaysMaximisedAndAMinimisedOneIsRestored) {
  const auto display = test_support::on_virtual_display("2400x1500x24");
  if (!display) GTEST_SKIP() << "no virtual display here";
  if (std::system("command -v openbox >/dev/null && command -v xprop >/dev/null && command -v xdotool >/dev/null") !=
      0) {
    if (std::getenv("CI") != nullptr) FAIL() << "openbox, xprop and xdotool must be installed in CI";
    GTEST_SKIP() << "no window manager here";
  }
  const auto bound = std::to_string(10 * test_support::HANG_BOUND.count());
  const auto script = dir / "forward.sh";
  // `until_true COMMAND…` polls COMMAND until it succeeds, or up to the bound that turns a hang into
  // a failure, which the checks below then tell.
  std::ofstream(script) << until_up() <<
                           "until_true() { i=0; until \"$@\" || [ $i -ge " + bound + " ]; do\n"
                           "  sleep 0.1; i=$((i + 1)); done; }\n"
                           "openbox --sm-disable >\"$OUT/openbox.log\" 2>&1 & wm=$!\n"
                           "until_true sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q \"window id\"'\n"
                           "\"$@\" 2>\"$OUT/first.err\" & p=$!\n"
                           "up \"$OUT/first.err\" $p\n"
                           "w=$(xdotool search --name 'Quellor System Setup' | head -n 1)\n"
                           "state() { xprop -id \"$w\" _NET_WM_STATE WM_STATE >\"$OUT/$1\"; }\n"
                           "maximised() { xprop -id \"$w\" _NET_WM_STATE | grep -q MAXIMIZED_HORZ; }\n"
                           "shown_as() { xprop -id \"$w\" WM_STATE | grep -q \"window state: $1\"; }\n"
                           "until_true maximised; state opened\n"
                           "\"$@\" 2>\"$OUT/second.err\"; echo \"second $?\" >>\"$OUT/statuses\"\n"
                           // The window manager takes what it is asked in order: once it has
                           // minimised the window, it has done whatever the window asked as it
                           // came forward.
                           "state forward\n"
                           "xdotool windowminimize \"$w\"; until_true shown_as Iconic; state minimised\n"
                           "\"$@\" 2>\"$OUT/third.err\"; echo \"third $?\" >>\"$OUT/statuses\"\n"
                           "until_true shown_as Normal; state restored\n"
                           "kill -TERM $p; wait $p; echo \"first $?\" >>\"$OUT/statuses\"\n"
                           "kill $wm; wait $wm\n";
  auto r = run("--demo", "OUT=" + dir.string(), *display + " sh " + script.string());
  EXPECT_EQ(r.status, 0) << r.err << test_support::read_file(dir / "first.err");
  EXPECT_EQ(test_support::read_file(dir / "statuses"), "second 0\nthird 0\nfirst 0\n");
  for (const char* copy : {"second.err", "third.err"})
    EXPECT_EQ(test_support::read_file(dir / copy), "Quellor System Setup is already open: its window comes forward.\n")
        << copy;
  // Maximised throughout, and shown as the window manager was last asked.
  for (const auto& [state, shown] : {std::pair{"opened", "Normal"}, std::pair{"forward", "Normal"},
                                     std::pair{"minimised", "Iconic"}, std::pair{"restored", "Normal"}}) {
    const auto read = test_support::read_file(dir / state);
    EXPECT_NE(read.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state << ": " << read;
    EXPECT_NE(read.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state << ": " << read;
    EXPECT_NE(read.find(std::string("window state: ") + shown), std::string::npos) << state << ": " << read;
  }
}
