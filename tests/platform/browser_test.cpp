// The browser opener: an opener that cannot start fails at once; one that ends without opening
// its address is reported once, by a later call.
#include "platform/browser.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Calls `failed` until every opener has ended, gathering what it reports.
std::vector<std::string> failures_once_ended(platform::browser::Opener& opener) {
  std::vector<std::string> all;
  for (int i = 0; i < 500; ++i) {
    for (auto& url : opener.failed()) all.push_back(std::move(url));
    if (opener.running() == 0) break;
    std::this_thread::sleep_for(10ms);
  }
  for (auto& url : opener.failed()) all.push_back(std::move(url));
  return all;
}

TEST(BrowserOpener, AnOpenerThatEndsInFailureIsReportedOnce) {
  platform::browser::Opener opener("false");
  ASSERT_TRUE(opener.open("https://docs.example/a"));
  EXPECT_EQ(failures_once_ended(opener), std::vector<std::string>{"https://docs.example/a"});
  EXPECT_TRUE(opener.failed().empty());
}

TEST(BrowserOpener, AnOpenerThatSucceedsReportsNothing) {
  platform::browser::Opener opener("true");
  ASSERT_TRUE(opener.open("https://docs.example/a"));
  EXPECT_TRUE(failures_once_ended(opener).empty());
}

TEST(BrowserOpener, AnOpenerThatCannotStartFailsAtOnce) {
  platform::browser::Opener opener("velamo-no-such-opener");
  const auto opened = opener.open("https://docs.example/a");
  ASSERT_FALSE(opened);
  EXPECT_FALSE(opened.error().empty());
  EXPECT_EQ(opener.running(), 0u);
  EXPECT_TRUE(opener.failed().empty());
}

}  // namespace
