#include "update.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Update, BuildNumberReading) {
  EXPECT_EQ(update::build(), 69u);
  EXPECT_EQ(update::VERSION, "0.8.7");
  struct Case {
    const char* text;
    std::uint64_t n;
  };
  for (auto [text, n] : {Case{"69", 69}, Case{" 69\n", 69}, Case{"+70", 70}, Case{"-1", 0},
                         Case{"", 0}, Case{"6 9", 0}, Case{"0x45", 0}, Case{"++1", 0},
                         Case{"99999999999999999999", 0}}) {
    EXPECT_EQ(update::build_number(text), n) << text;
  }
}

}  // namespace
