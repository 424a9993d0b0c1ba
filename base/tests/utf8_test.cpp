/*
 * Checks the strict UTF-8 walk, the encoder and the lossy conversion built on both. The step cases
 * fix how many bytes an invalid sequence takes up, which decides how many replacement characters
 * the lossy text gets.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, StepsFollowTheStrictRules) {
  struct Case {
    std::string_view bytes;
    std::size_t length;
    bool valid;
    bool truncated;
  };
  // For an invalid sequence the length counts the bytes before the one that broke it: F0 9F 8E 28
  // gives 3, so the walk resumes at 28, an ordinary character.
  for (auto [bytes, length, valid, truncated] : {
           Case{"a", 1, true, false},
           Case{"\xC3\xA9", 2, true, false},          // é
           Case{"\xE2\x88\x92", 3, true, false},      // −
           Case{"\xF0\x9F\x8E\xB5", 4, true, false},  // U+1F3B5
           Case{"\xC0\xAF", 1, false, false},         // overlong lead
           Case{"\xE0\x80\x80", 1, false, false},     // overlong three-byte form
           Case{"\xED\xA0\x80", 1, false, false},     // surrogate
           Case{"\xF4\x90\x80\x80", 1, false, false}, // past U+10FFFF
           Case{"\xE2\x88", 2, false, true},          // ends inside the sequence
           Case{"\xE2\x28\xA1", 1, false, false},     // bad second byte
           Case{"\xF0\x9F\x8E\x28", 3, false, false}, // bad fourth byte
           Case{"\x80", 1, false, false},             // lone continuation
       }) {
    const auto step = base::utf8_step(bytes, 0);
    EXPECT_EQ(step.length, length) << testing::PrintToString(bytes);
    EXPECT_EQ(step.valid, valid) << testing::PrintToString(bytes);
    EXPECT_EQ(step.truncated, truncated) << testing::PrintToString(bytes);
  }
}

TEST(Utf8, EncodesEveryLength) {
  std::string out;
  // One character for each encoded length, from one byte to four.
  for (char32_t c : {U'a', U'é', U'−', U'\U0001F3B5'}) base::append_utf8(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x88\x92\xF0\x9F\x8E\xB5");
}

TEST(LossyUtf8, ReplacesInvalidSequences) {
  EXPECT_EQ(base::lossy_utf8("/dev/hidraw0"), "/dev/hidraw0");
  EXPECT_EQ(base::lossy_utf8("a\xC3\xA9z"), "a\xC3\xA9z");
  EXPECT_EQ(base::lossy_utf8("a\xFFz"), "a\xEF\xBF\xBDz");
  // E2 82 is a good start that "z" breaks off: one step of length 2, one replacement, and the "z"
  // is kept.
  EXPECT_EQ(base::lossy_utf8("a\xE2\x82z"), "a\xEF\xBF\xBDz");  // truncated sequence: one replacement
  // C0 can't start a sequence and 80 can't stand alone, so each makes its own replacement.
  EXPECT_EQ(base::lossy_utf8("\xC0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  // ED allows a second byte up to 9F, so A0 fails at once; the three bytes fall one by one.
  EXPECT_EQ(base::lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(base::lossy_utf8("\xF0\x9F\x94\x8A"), "\xF0\x9F\x94\x8A");
}

}  // namespace
