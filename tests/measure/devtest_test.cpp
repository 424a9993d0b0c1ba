/*
 * Exercises the command-line measuring test from its arguments to the files it leaves on disk. The
 * option tests compare parsed options, a help request or the full error text; the others run
 * measure() on a fake host whose clock carries outputs to inputs as its wires say, so no sound
 * hardware is involved. Printed text is captured and compared with the report and session files.
 * The audio engine is global state, so the fixture resets it around each test.
 */
#include "measure/devtest.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "audio_driven_clock.hpp"
#include "measure/audio/engine.hpp"
#include "test_support/files.hpp"

namespace measure::devtest {
namespace {

using audio::testing::DrivenClock;
using platform::audio::BufferRange;
using platform::audio::ConfigRange;
using platform::audio::FakeDevice;
using platform::audio::FakeHost;
using platform::audio::SampleFormat;

// The expected form of a refused command line: the error, an empty line, then the usage. main()
// adds one more newline when it prints it.
std::string usage_after(std::string_view error) { return std::string(error) + "\n\n" + std::string(USAGE); }

TEST(MeasureDevtestOptions, ArgumentsAreReadInOrderAndRefusedWithTheUsage) {
  using Parsed = std::variant<Options, Help, std::string>;
  struct Case {
    std::vector<std::string> args;
    Parsed parsed;
  };
  // Channels count from 1 on the command line and from 0 in Options, so "--canal 5" gives 4 and
  // "--boucle 3,2" gives {2, 1}. Help wins over an unknown option before it and over a missing
  // value, and a repeated option keeps its last value. Spaces are accepted around the numbers of
  // --boucle but not in --canal. "2,1" is refused because input 1 is already the microphone's when
  // no channel is given.
  const Case cases[] = {
      {{}, Options{}},
      {{"--x", "--help"}, Help{}},
      {{"--canal", "-h"}, Help{}},
      {{"--x"}, usage_after("option inconnue --x")},
      {{"--cal"}, usage_after("--cal : valeur manquante")},
      {{"--canal", "0"}, usage_after("--canal : 1, 2…")},
      {{"--canal", "-1"}, usage_after("--canal : 1, 2…")},
      {{"--canal", "x"}, usage_after("--canal : 1, 2…")},
      {{"--canal", "+"}, usage_after("--canal : 1, 2…")},
      {{"--canal", " 2"}, usage_after("--canal : 1, 2…")},
      {{"--canal", "+2"}, Options{.channel = 1}},
      {{"--canal", "2", "--canal", "5"}, Options{.channel = 4}},
      {{"--boucle", "3,2"}, Options{.loopback = std::pair{2, 1}}},
      {{"--boucle", "3, 2"}, Options{.loopback = std::pair{2, 1}}},
      {{"--boucle", " +3 ,2\t"}, Options{.loopback = std::pair{2, 1}}},
      {{"--boucle", "3"}, usage_after("--boucle : SORTIE,ENTREE (3,2…)")},
      {{"--boucle", "0,2"}, usage_after("--boucle : SORTIE,ENTREE (3,2…)")},
      {{"--boucle", "3,2,1"}, usage_after("--boucle : SORTIE,ENTREE (3,2…)")},
      {{"--boucle", "2,1"}, usage_after("--boucle : l'entrée 1 est celle du micro")},
      {{"--sortie", "Box", "--entrée", "Mic", "--cal", "umik.txt", "--dossier", "out"},
       Options{.output = "Box", .input = "Mic", .cal = "umik.txt", .folder = "out"}},
      {{"--entree", "Mic"}, Options{.input = "Mic"}},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(parse(c.args), c.parsed) << joined;
  }
}

TEST(MeasureDevtestOptions, MainPrintsTheUsageOrTheErrorAndGivesTheExitCode) {
  ::testing::internal::CaptureStdout();
  // Requested help goes to standard output with exit code 0; a refused command line goes to
  // standard error with 1.
  EXPECT_EQ(main({"--dossier", "x", "--help"}), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(USAGE) + "\n");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(main({"--canal", "0"}), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), usage_after("--canal : 1, 2…") + "\n");
}

// A device that runs at 32000 Hz only (its default): a short take to analyse.
ConfigRange fixed_rate_range(std::uint16_t channels) {
  return ConfigRange{channels, 32000, 32000, SampleFormat::F32, BufferRange{16, 4096}};
}

// The host is declared before the clock built on it, so it is destroyed after it. TearDown runs
// before either goes, so the engine is emptied while both still exist.
class MeasureDevtest : public ::testing::Test {
 protected:
  void SetUp() override { audio::ENGINE.lock()->reset(); }
  void TearDown() override { audio::ENGINE.lock()->reset(); }

  // One device serves both ways, with 2 inputs and 3 outputs: just enough for the loop from output
  // 3 to input 2, and too few for the channel refused in the last test.
  FakeHost host{{FakeDevice{.name = "Box",
                            .input = true,
                            .output = true,
                            .input_ranges = {fixed_rate_range(2)},
                            .output_ranges = {fixed_rate_range(3)},
                            .default_input_rate = 32000,
                            .default_output_rate = 32000}}};
  DrivenClock clock{host};
  test_support::TempFolder folder{"velamo-devtest"};
};

// Only text ended by a newline counts as a line: "a\nb" gives just "a".
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // The loop condition sets end before the body or the step reads it.
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  return lines;
}

TEST_F(MeasureDevtest, ALoopedTakeIsAnalysedAndEveryFileWritten) {
  // Output 1 plays to the microphone; output 3 is wired back to input 2.
  clock.wires = {0, 2};
  test_support::write_file(folder / "mic.txt", "Sens Factor =-1.5dB\n20 1.0\n20000 1.0\n");
  // The loopback pair counts from 0, so {2, 1} is what the report calls output 3 and input 2.
  // Neither level of the output folder exists yet, so measure() has to create both.
  const Options options{.channel = 0,
                        .loopback = std::pair{2, 1},
                        .output = "Box",
                        .input = "Box",
                        .cal = folder / "mic.txt",
                        .folder = folder / "out" / "deeper"};
  ::testing::internal::CaptureStdout();
  const auto done = measure(options, host, clock);
  // The capture ends before the first assertion, since a failing ASSERT returns at once and would
  // leave standard output captured.
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(done) << done.error() << "\n" << printed;

  const auto out = folder / "out" / "deeper";
  const std::string report = test_support::read_file(out / "rapport.txt");
  const auto lines = lines_of(report);
  // Guards the fixed indexes below, which would read past the end of a shorter report.
  ASSERT_GE(lines.size(), 8u) << report;
  EXPECT_EQ(lines[0], "Sortie : Box (32000 Hz, 3 ch, F32)");
  EXPECT_EQ(lines[1], "Entrée : Box (32000 Hz, 2 ch, F32)");
  EXPECT_EQ(lines[2], "Base de temps : boucle électrique, sortie 3 -> entrée 2");
  EXPECT_EQ(lines[3], "Programme : 10.0 s, crête -12 dBFS");
  EXPECT_TRUE(lines[4].starts_with("Enregistré : ")) << lines[4];
  // Searched for inside the line, so the figures before "Hz" are left open. The minus in "≥ −1" is
  // the typographic sign, not the hyphen of "-12.0".
  EXPECT_TRUE(lines[4].find("Hz, crête -12.0 dBFS, 0 écrêtés (≥ −1 dBFS), pertes : sortie 0 entrée 0 "
                            "décrochages 0") != std::string::npos)
      << lines[4];
  EXPECT_TRUE(lines[5].starts_with("Latence : ")) << lines[5];
  EXPECT_EQ(lines.back(), "Fichiers dans " + out.string());
  // The device list is printed only when a device is not named; segment lines are not reported.
  EXPECT_EQ(printed.find("Sorties :"), std::string::npos);
  EXPECT_NE(printed.find("  segment 4/9 : Sweep(SweepSpec { f1: 20.0, f2: 20000.0, seconds: 5.0 }) "
                         "(crête d'entrée d'avant : "),
            std::string::npos)
      << printed;
  EXPECT_EQ(report.find("  segment"), std::string::npos);
  // Whatever the report holds was also printed, as whole lines; the segment progress checked above
  // is the reverse case, printed but not kept.
  for (const auto& line : lines) EXPECT_NE(printed.find(line + "\n"), std::string::npos) << line;

  for (const char* name : {"enregistrement.wav", "boucle.wav", "ri-1.wav", "ri-1.frd", "session.json"})
    EXPECT_TRUE(std::filesystem::exists(out / name)) << name;
  EXPECT_EQ(lines_of(test_support::read_file(out / "ri-1.frd")).size(), 482u);
  // The session stores the peak as a linear amplitude: -12 dBFS is 10^(-12/20), about 0.251.
  const auto session = nlohmann::json::parse(test_support::read_file(out / "session.json"));
  // The take's peak is the whole take's, the sweep's, not that of its last segment of silence.
  EXPECT_NEAR(session["stats"]["input_peak"].get<double>(), std::pow(10.0, -12.0 / 20), 1e-3);
  EXPECT_TRUE(session["error"].is_null());
}

TEST_F(MeasureDevtest, ATakeThatCannotBeAnalysedStillLeavesItsFiles) {
  clock.wires = {};  // the microphone hears nothing
  // The options below name only the output, so the input falls back to this default, and the
  // device lists are printed because one name is missing.
  host.default_input = "Box";
  const auto before = std::filesystem::current_path();
  // With no folder given, the files go to "mesure-test" under the current directory, which is
  // moved into the temporary folder to keep them there.
  std::filesystem::current_path(folder.path());
  ::testing::internal::CaptureStdout();
  const auto done = measure(Options{.output = "Box"}, host, clock);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  // Restored before any assertion can return early, so that later tests do not run inside a
  // deleted folder.
  std::filesystem::current_path(before);
  // A failed analysis is not a failed measurement: measure() succeeds, and the reason goes to the
  // report and to the session's "error", which is null after a good take.
  ASSERT_TRUE(done) << done.error();

  EXPECT_TRUE(printed.starts_with("Sorties :\n  Box\nEntrées :\n  Box\n(le périphérique par défaut pour "
                                  "celui qui n'est pas donné)\n\n"))
      << printed;
  const auto out = folder / "mesure-test";
  const std::string report = test_support::read_file(out / "rapport.txt");
  EXPECT_NE(report.find("\nAnalyse impossible : "), std::string::npos) << report;
  EXPECT_TRUE(std::filesystem::exists(out / "enregistrement.wav"));
  // The recording is kept, but with no analysis there is no impulse response to write.
  EXPECT_FALSE(std::filesystem::exists(out / "ri-1.wav"));
  const auto session = nlohmann::json::parse(test_support::read_file(out / "session.json"));
  EXPECT_TRUE(session["error"].is_string());
}

TEST_F(MeasureDevtest, FailuresBeforeTheTakeEndTheTestWithTheirText) {
  // A plain file stands where the last case wants a parent folder, so creating "sub" under it must
  // fail.
  test_support::write_file(folder / "file", "");
  struct Case {
    Options options;
    std::string error;
  };
  // Channel 5 counts from 0, so the device would need 6 inputs, as the message says. The two path
  // errors stop at the colon because the reason after it is not compared.
  const Case cases[] = {
      {Options{.output = "Box", .input = "Box", .cal = folder / "none.txt"},
       (folder / "none.txt").string() + ": "},
      {Options{.output = "Nothing", .input = "Box"}, "no output device \"Nothing\""},
      {Options{.channel = 5, .output = "Box", .input = "Box"}, "Box: no usable stream format with 6 channels or more"},
      {Options{.output = "Box", .input = "Box", .folder = folder / "file" / "sub"},
       (folder / "file" / "sub").string() + " : "},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    const auto done = measure(c.options, host, clock);
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(done) << c.error;
    // A search rather than an equality, since the expected text may be only part of the message.
    EXPECT_NE(done.error().find(c.error), std::string::npos) << done.error();
  }
}

}  // namespace
}  // namespace measure::devtest
