/*
 * Checks that a spawned thread knows its name, reports an escaping exception and sees a stop
 * request. Each test keeps the thread in an inner scope, whose end joins it, and reads the results
 * after that.
 */
#include "base/thread.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Written by `record` on the failing thread; the join makes them readable here without a lock.
std::string g_thread, g_what;
void record(std::string_view thread, std::string_view what) {
  g_thread = thread;
  g_what = what;
}

TEST(Thread, NamedThreadsKnowTheirNameAndAreJoined) {
  std::string seen;
  {
    auto t = base::spawn("reports pending", [&] { seen = base::current_thread_name(); });
  }
  EXPECT_EQ(seen, "reports pending");
  std::string unnamed;
  std::thread([&] { unnamed = base::current_thread_name(); }).join();
  EXPECT_EQ(unnamed, "unnamed");
}

TEST(Thread, AnEscapingExceptionEndsOnlyThatThread) {
  base::set_escape_handler(&record);
  { auto t = base::spawn("autoeq", [] { throw std::runtime_error("bad band"); }); }
  // Puts the default handler back, since the handler is shared by the whole process and would
  // outlast this test.
  base::set_escape_handler(nullptr);
  EXPECT_EQ(g_thread, "autoeq");
  EXPECT_EQ(g_what, "bad band");
}

TEST(Thread, StopTokenReachesTheBody) {
  bool stopped = false;
  {
    auto t = base::spawn("ampwire", [&](std::stop_token stop) {
      while (!stop.stop_requested()) std::this_thread::yield();
      stopped = true;
    });
  }  // the jthread asks to stop, then joins
  EXPECT_TRUE(stopped);
}

}  // namespace
