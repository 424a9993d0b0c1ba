/*
 * Checks the fallback logger: its name, its warn level and that repeated calls share it.
 */
#include "ampwire/log.hpp"

#include <gtest/gtest.h>

TEST(AmpwireLog, FallsBackToAWarnLoggerWhenTheApplicationInstalledNone) {
  auto l = ampwire::log::logger();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->name(), "ampwire");
  EXPECT_EQ(l->level(), spdlog::level::warn);
  EXPECT_EQ(ampwire::log::logger(), l);
}
