// The desktop's file dialogs when the program closes while one of them asks a question: the close
// answers it, and the dialogs' thread, which the exit waits for, ends.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_support/files.hpp"

namespace {

// The question runs in GTK on a display: the helper runs under a virtual one, and is killed if
// the close leaves it hanging, which fails the test instead of holding the run.
TEST(FileDialogs, ACloseWhileTheSaveDialogAsksToReplaceAFileEndsTheDialogsThread) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run here";
  test_support::TempFolder folder{"replace-question"};
  const auto out = folder / "out";
  const std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 GSETTINGS_BACKEND=memory timeout -s KILL 120 xvfb-run -a ") +
                          REPLACE_QUESTION + " " + folder.path().string() + " >" + out.string() + " 2>&1";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << test_support::read_file(out);
  EXPECT_EQ(WEXITSTATUS(raw), 0) << test_support::read_file(out);
  EXPECT_NE(test_support::read_file(out).find("ended"), std::string::npos) << test_support::read_file(out);
  EXPECT_EQ(test_support::read_file(folder / "Salon.quellor"), "kept");
}

}  // namespace
