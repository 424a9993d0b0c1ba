/*
 * Checks the virtual clock, which moves when told to, and the system clock, which really waits.
 */
#include "base/clock.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

TEST(Clock, VirtualTimeMovesOnlyForwardAndOnlyWhenAsked) {
  base::VirtualClock clock;
  const auto start = clock.now();
  clock.sleep_for(400ms);
  EXPECT_EQ(clock.now() - start, 400ms);
  // A negative sleep and a move to a past moment are both ignored: the clock stays at 400 ms.
  clock.sleep_for(-5ms);
  clock.advance_to(start);
  EXPECT_EQ(clock.now() - start, 400ms);
  clock.sleep_until(start + 1s);
  EXPECT_EQ(clock.now() - start, 1s);
  // Code that takes a `Clock&` must reach the virtual one.
  base::Clock& as_base = clock;
  as_base.sleep_for(10ms);
  EXPECT_EQ(clock.now() - start, 1010ms);
}

TEST(Clock, SystemClockReallyWaits) {
  base::SystemClock clock;
  const auto start = clock.now();
  clock.sleep_for(2ms);
  EXPECT_GE(clock.now() - start, 2ms);
}

}  // namespace
