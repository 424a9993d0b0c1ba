// The reader of outside JSON: the tree it gives, its bounds on nesting and keys, and repeated keys
// remembered rather than dropped.
#include "text/json_read.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;

std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string keys(std::size_t n) {
  std::string text = "{";
  for (std::size_t i = 0; i < n; ++i) text += fmt::format("{}\"k{}\":{}", i ? "," : "", i, i);
  return text + "}";
}

TEST(JsonRead, GivesWhatTheLibraryGivesKeysInTheirOrder) {
  const std::string text = R"({"z":1,"a":[true,null,-2,18446744073709551615,0.5,"\u00e9"],"m":{"b":{},"a":[]}})";
  const auto ordered = json_read::parse<ordered_json>(text);
  ASSERT_TRUE(ordered) << ordered.error();
  EXPECT_EQ(*ordered, ordered_json::parse(text));
  EXPECT_EQ(ordered->dump(), ordered_json::parse(text).dump());
  const auto sorted = json_read::parse<nlohmann::json>(text);
  ASSERT_TRUE(sorted) << sorted.error();
  EXPECT_EQ(*sorted, nlohmann::json::parse(text));

  // Refusals carry the library's own text.
  for (const char* bad : {"", "{\"a\":", "[1,]", "{} x", "\"\xff\"", "1e999"}) {
    SCOPED_TRACE(bad);
    std::string expected;
    try {
      const auto parsed = ordered_json::parse(bad);
      ADD_FAILURE() << "read: " << parsed.dump();
    } catch (const ordered_json::exception& e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(json_read::parse<ordered_json>(bad).error(), expected);
    EXPECT_EQ(json_read::parse<nlohmann::json>(bad).error(), expected);
  }
}

TEST(JsonRead, RepeatedKeysAreMarkedAndTheLastValueTakesTheFirstPlace) {
  const std::string mark(json_read::REPEATED);
  const auto ordered = json_read::parse<ordered_json>(R"({"a":1,"b":{"c":1,"c":2,"c":3},"a":[4]})");
  ASSERT_TRUE(ordered);
  ordered_json expected = ordered_json::object();
  expected["a"] = ordered_json::array({4});
  expected["b"] = ordered_json::object();
  expected["b"]["c"] = 3;
  expected["b"][mark] = ordered_json::array({"c", "c"});
  expected[mark] = ordered_json::array({"a"});
  EXPECT_EQ(ordered->dump(), expected.dump());
  EXPECT_EQ(json_read::first_repeated(*ordered), "a");
  const auto sorted = json_read::parse<nlohmann::json>(R"({"b":[{"x":1},{"y":1,"y":2}],"a":1})");
  ASSERT_TRUE(sorted);
  EXPECT_EQ((*sorted)["b"][1]["y"], 2);
  EXPECT_EQ(json_read::first_repeated(*sorted), "y");
  EXPECT_EQ(json_read::first_repeated(*json_read::parse<ordered_json>(R"([{"a":{"b":1}},{"c":1}])")),
            std::nullopt);
  // A file that names the mark itself cannot hide a repeat behind it.
  const auto planted = json_read::parse<ordered_json>(R"({"\u001fduplicate keys":[],"a":1,"a":2})");
  ASSERT_TRUE(planted);
  EXPECT_EQ(json_read::first_repeated(*planted), "a");
}

TEST(JsonRead, NestingAndKeysStopAtTheirBounds) {
  struct Case {
    std::string text;
    json_read::Bounds bounds;
    std::optional<std::string> error;  // none: read
  };
  const std::vector<Case> cases = {
      {nested(128), {}, std::nullopt},
      {nested(129), {}, "nested deeper than 128 levels"},
      // Refused at the bound, long before the end of the text.
      {nested(1'000'000), {}, "nested deeper than 128 levels"},
      {std::string(1'000'000, '['), {}, "nested deeper than 128 levels"},
      {"[{\"a\":[{\"b\":1}]}]", {.depth = 4}, std::nullopt},
      {"[{\"a\":[{\"b\":{}}]}]", {.depth = 4}, "nested deeper than 4 levels"},
      {keys(3), {.keys = 3}, std::nullopt},
      {keys(4), {.keys = 3}, "more than 3 keys in one object"},
      {R"({"a":1,"a":2,"a":3,"a":4})", {.keys = 3}, "more than 3 keys in one object"},
      {"[" + keys(3) + "," + keys(3) + "]", {.keys = 3}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto ordered = json_read::parse<ordered_json>(c.text, c.bounds);
    const auto sorted = json_read::parse<nlohmann::json>(c.text, c.bounds);
    if (c.error) {
      EXPECT_EQ(ordered.error(), *c.error);
      EXPECT_EQ(sorted.error(), *c.error);
    } else {
      EXPECT_TRUE(ordered) << ordered.error();
      EXPECT_TRUE(sorted) << sorted.error();
    }
  }
}

// The library's own ordered object searches every key it inserts: a third of a million keys took
// minutes. Read here in a single pass, they come out whole and in order.
TEST(JsonRead, AnObjectOfManyKeysIsReadInOnePass) {
  constexpr std::size_t N = 100'000;
  const auto ordered = json_read::parse<ordered_json>(keys(N));
  ASSERT_TRUE(ordered) << ordered.error();
  ASSERT_EQ(ordered->size(), N);
  EXPECT_EQ(ordered->begin().key(), "k0");
  EXPECT_EQ((--ordered->end()).key(), fmt::format("k{}", N - 1));
  EXPECT_EQ(json_read::first_repeated(*ordered), std::nullopt);
}

// Where a text stops being JSON, by its line: a text cut short at its last line, a stray character
// where it stands; none for a sound text, even one the bounds refuse.
TEST(JsonRead, TheLineWhereATextStopsBeingJson) {
  struct Case {
    std::string text;
    std::optional<std::size_t> line;
  };
  const std::vector<Case> cases = {
      {"{\n  \"a\": 1,\n  \"b\": [1,", 3},
      {"{\n  \"a\": 1,\n", 3},
      {"{\n  \"a\": 1 x\n}", 2},
      {"", 1},
      {"{\"a\": 1}", std::nullopt},
      {nested(100'000), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_read::error_line(c.text), c.line) << c.text.substr(0, 40);
    if (c.line) {
      const auto refused = json_read::parse<ordered_json>(c.text);
      ASSERT_FALSE(refused);
      EXPECT_NE(refused.error().find(fmt::format("line {},", *c.line)), std::string::npos) << refused.error();
    }
  }
}

}  // namespace
