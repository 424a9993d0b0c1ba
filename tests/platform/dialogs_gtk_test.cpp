// The desktop's file dialogs when the program closes while one of them asks a question: the close
// answers it, and the dialogs' thread, which the exit waits for, ends.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "test_support/files.hpp"
#include "test_support/virtual_display.hpp"
#include "test_support/waits.hpp"

namespace {

// The question runs in GTK on a display: the helper runs under a virtual one, and is killed if
// the close leaves it hanging, past its own wait for the question, which fails the test instead of
// holding the run.
TEST(FileDialogs, ACloseWhileTheSaveDialogAsksToReplaceAFileEndsTheDialogsThread) {
  const auto display = test_support::on_virtual_display("1280x1024x24");
  if (!display) GTEST_SKIP() << "no virtual display here";
  test_support::TempFolder folder{"replace-question"};
  const auto out = folder / "out";
  const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 GSETTINGS_BACKEND=memory timeout -s KILL " +
                          std::to_string(2 * test_support::HANG_BOUND.count()) + " " + *display + " " +
                          REPLACE_QUESTION + " " + folder.path().string() + " >" + out.string() + " 2>&1";
  const int raw = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(raw)) << test_support::read_file(out);
  EXPECT_EQ(WEXITSTATUS(raw), 0) << test_support::read_file(out);
  EXPECT_NE(test_support::read_file(out).find("ended"), std::string::npos) << test_support::read_file(out);
  EXPECT_EQ(test_support::read_file(folder / "Salon.quellor"), "kept");
}

}  // namespace
