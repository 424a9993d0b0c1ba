/*
 * Checks what is logged and shown when the program fails. The stop text is compared directly; the
 * failures themselves happen in a helper program, since several of them end the process. The
 * fixture runs the helper in one mode per call and gathers its exit, output and log, which the
 * tests search. An exception or failed check on a named thread ends that thread alone, while one
 * on the main thread stops the app.
 */
#include "process/crash.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "test_support/files.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(StopText, EveryLanguageNamesTheProductTheReasonAndTheLog) {
  const std::optional<fs::path> log = fs::path("/home/u/.local/share/x/velamo.log");
  struct Case {
    i18n::Lang lang;
    const char* text;
  };
  const Case cases[] = {
      {i18n::Lang::Fr,
       "Quellor System Setup s'est arrêté à cause d'une erreur\u00a0:\n\npanic: x\n\n"
       "Son journal\u00a0: /home/u/.local/share/x/velamo.log"},
      {i18n::Lang::En,
       "Quellor System Setup stopped because of an error:\n\npanic: x\n\n"
       "Its log: /home/u/.local/share/x/velamo.log"},
      {i18n::Lang::De,
       "Quellor System Setup wurde wegen eines Fehlers beendet:\n\npanic: x\n\n"
       "Sein Protokoll: /home/u/.local/share/x/velamo.log"},
      {i18n::Lang::Nb,
       "Quellor System Setup stoppet på grunn av en feil:\n\npanic: x\n\n"
       "Loggen: /home/u/.local/share/x/velamo.log"},
  };
  // The reason is put in untranslated, whatever the language around it.
  for (const auto& c : cases) EXPECT_EQ(crash::stop_text(c.lang, "panic: x", log), c.text);
  // Without a log path the text ends right after the reason, with no blank lines left over.
  EXPECT_EQ(crash::stop_text(i18n::Lang::En, "r", std::nullopt),
            "Quellor System Setup stopped because of an error:\n\nr");
}

class Panic : public ::testing::Test {
 protected:

  struct Outcome {
    bool exited_zero;
    std::string out;
    std::string log;
  };
  // Runs the helper once and waits for it. Without a log file the helper gets "-" as its folder,
  // and `log` in the result holds its standard error instead.
  Outcome run(const std::string& mode, const std::string& lang = "en_US.UTF-8",
              bool with_log = true) {
    // `env -i` empties the environment, so LANG alone chooses the language and an LC_ALL of the
    // caller cannot override it. `handle_abort=0` keeps AddressSanitizer from handling SIGABRT
    // itself.
    const std::string cmd = "env -i LANG=" + lang + " ASAN_OPTIONS=handle_abort=0 " + PANIC_HELPER +
                            " " + mode + " " + (with_log ? dir.string() : "-") + " >" +
                            (dir / "out").string() + " 2>" + (dir / "err").string();
    const int raw = std::system(cmd.c_str());
    // False both for a non-zero exit code and for an end by a signal; the tests don't tell the two
    // apart.
    return {WIFEXITED(raw) && WEXITSTATUS(raw) == 0, test_support::read_file(dir / "out"),
            with_log ? test_support::read_file(dir / "velamo.log") : test_support::read_file(dir / "err")};
  }
  // Must stay declared before `dir`, which is initialised from it. Each test gets a fixture of its
  // own, and so a new folder.
  test_support::TempFolder folder{"panic"};
  const fs::path dir = folder.path();
};

TEST_F(Panic, AnExceptionOnANamedThreadIsLoggedWithATraceAndTheProgramGoesOn) {
  auto r = run("thread-exception");
  EXPECT_TRUE(r.exited_zero);
  EXPECT_EQ(r.out, "still running\n");
  // The closing newline in the expected text shows that the message ends its line and the trace
  // starts below it.
  EXPECT_TRUE(has(r.log,
                  "panic in thread ampwire: uncaught exception of type std::runtime_error: "
                  "reply of the wrong kind\n"))
      << r.log;
  EXPECT_TRUE(has(r.log, " 0# ")) << "a stack trace follows: " << r.log;
  EXPECT_FALSE(has(r.log, "the app stops"));
}

TEST_F(Panic, AFailedCheckOnANamedThreadEndsOnlyThatThreadAndShowsWhereItFailed) {
  auto r = run("thread-check");
  EXPECT_TRUE(r.exited_zero);
  EXPECT_EQ(r.out, "still running\n");
  EXPECT_TRUE(has(r.log, "panic in thread ampwire: ")) << r.log;
  // The file name and the message are looked for separately, which leaves the line number between
  // them free to change when the helper is edited.
  EXPECT_TRUE(has(r.log, "panic_helper.cpp:")) << r.log;
  EXPECT_TRUE(has(r.log, ": an impossible state\n")) << r.log;
  EXPECT_TRUE(has(r.log, "crash::panic")) << "the trace starts at the failed check: " << r.log;
  // Reported once, not again when the thread unwinds.
  EXPECT_EQ(r.log.find("panic in thread"), r.log.rfind("panic in thread"));
}

TEST_F(Panic, OnTheMainThreadThePanicStopsTheAppWithTheStopTextInTheSystemLanguage) {
  for (const char* mode : {"main-exception", "main-check"}) {
    auto r = run(mode, "de_DE.UTF-8");
    EXPECT_FALSE(r.exited_zero) << mode;
    EXPECT_FALSE(has(r.out, "still running")) << mode;
    const auto panic_at = r.log.find("panic in thread main: ");
    const auto stop_at = r.log.find("the app stops: panic: ");
    // Both positions must be found before they are compared: npos is the largest value, so a
    // missing stop line would pass as coming later.
    ASSERT_NE(panic_at, std::string::npos) << mode << ": " << r.log;
    ASSERT_NE(stop_at, std::string::npos) << mode << ": " << r.log;
    EXPECT_LT(panic_at, stop_at);
    // The log keeps its English wording under a German locale; only the text shown to the user is
    // translated.
    EXPECT_TRUE(has(r.out, "tell: Quellor System Setup wurde wegen eines Fehlers beendet:\n\npanic: "))
        << r.out;
    EXPECT_TRUE(has(r.out, "\n\nSein Protokoll: " + (dir / "velamo.log").string() + "\n")) << r.out;
  }
  EXPECT_TRUE(has(run("main-exception").log, "uncaught exception of type std::runtime_error: "
                                             "window state lost"));
}

TEST_F(Panic, WithoutALogFileTheStopTextHasNoLogLineAndFrenchKeepsItsNoBreakSpaces) {
  auto r = run("window", "fr_FR.UTF-8", /*with_log=*/false);
  EXPECT_TRUE(r.exited_zero);  // the caller decides how the process ends
  EXPECT_EQ(r.out,
            "tell: Quellor System Setup s'est arrêté à cause d'une erreur\u00a0:\n\n"
            "the window could not open: no display\nstill running\n");
  // `r.log` is standard error here, so the report still comes out when there is no file to write
  // to.
  EXPECT_TRUE(has(r.log, "the app stops: the window could not open: no display")) << r.log;
}

TEST_F(Panic, AThreadWithoutANameIsCalledUnnamed) {
  auto r = run("raw-thread");
  EXPECT_FALSE(r.exited_zero);  // std::terminate ends the process
  EXPECT_TRUE(has(r.log, "panic in thread unnamed: uncaught exception of type std::logic_error: "
                         "nobody catches this"))
      << r.log;
  // Although the process ends, this line is missing: unlike a panic on the main thread, this one
  // gives no stop report.
  EXPECT_FALSE(has(r.log, "the app stops"));
}

TEST_F(Panic, AFatalSignalIsReportedBeforeTheProcessEnds) {
  auto r = run("main-signal");
  EXPECT_FALSE(r.exited_zero);
  // The signal is reported twice, as the panic of the thread and then as the reason the app stops.
  EXPECT_TRUE(has(r.log, "panic in thread main: fatal signal SIGSEGV\n")) << r.log;
  EXPECT_TRUE(has(r.log, "the app stops: panic: fatal signal SIGSEGV\n")) << r.log;
}

}  // namespace
