/*
 * Checks the notation text format in both directions. parse turns a text into a tree of values,
 * RecordReader takes a record's fields by name, and the as_ functions convert one value to a C++
 * type. RecordWriter goes the other way, joining fields whose values are already written as
 * notation, and its output has to parse again.
 */
#include "text/notation.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Notation, ReadsTheCompactSettingsLine) {
  const char* line =
      "(lang:En,theme:System,base_file:None,links:(Same,Same,Same),per_preset:false,"
      "eq_target:House(bass_db:3.0,knee_hz:150.0,treble_db_per_octave:-0.5),last_version:\"\","
      "update_later:Some(\"0.9.0\"),cal:Some(\"/a \\\"b\\\"\"))";
  auto v = notation::parse(line);
  ASSERT_TRUE(v) << v.error();
  // The line starts with a bare parenthesis: a record without a name opens under whatever name is
  // expected.
  auto r = notation::RecordReader::open(*v, "Settings");
  ASSERT_TRUE(r);
  const notation::Value* links = *r->take("links");
  ASSERT_EQ(links->items.size(), 3u);
  EXPECT_EQ(links->items[2].text, "Same");
  auto target = *r->take("eq_target");
  EXPECT_EQ(target->text, "House");
  auto knee = notation::RecordReader::open(*target, "House")->take("knee_hz");
  EXPECT_EQ(notation::as_double(**knee), 150.0);
  // Of the two stars on take, the first opens the result and the second follows the pointer to the
  // value. as_option then gives a pointer to what Some holds, or null for None.
  auto later = notation::as_option(**r->take("update_later"));
  EXPECT_EQ(notation::as_string(**later), "0.9.0");
  EXPECT_EQ(*notation::as_option(**r->take("base_file")), nullptr);
  EXPECT_EQ(notation::as_string(**notation::as_option(**r->take("cal"))), "/a \"b\"");
  // An absent field is a success holding a null pointer, not an error, so callers must test the
  // pointer before following it.
  EXPECT_EQ(*r->take("absent"), nullptr);
}

TEST(Notation, AcceptsBlanksCommentsNamesAndTrailingCommas) {
  auto v = notation::parse(
      "// settings\nSettings ( /* a /* nested */ note */ theme : Dark , zoom: 1.5, )  // end\n");
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(v->text, "Settings");
  EXPECT_EQ(v->field_names, (std::vector<std::string>{"theme", "zoom"}));
}

TEST(Notation, NumbersAndEscapes) {
  // Takes only text that parses, since the result is opened unchecked. "1.2.3" below does parse,
  // and it is as_double that refuses it.
  auto num = [](const char* t) { return notation::as_double(*notation::parse(t)); };
  EXPECT_EQ(num("-0.5"), -0.5);
  EXPECT_EQ(num("3"), 3.0);
  EXPECT_EQ(num("1e3"), 1000.0);
  EXPECT_TRUE(std::isnan(*num("NaN")));
  EXPECT_TRUE(std::signbit(*num("-NaN")));
  EXPECT_EQ(num("-inf"), -INFINITY);
  EXPECT_FALSE(num("1.2.3"));
  EXPECT_EQ(notation::as_int(*notation::parse("17"), 0, 255), 17);
  EXPECT_FALSE(notation::as_int(*notation::parse("256"), 0, 255));
  EXPECT_FALSE(notation::as_int(*notation::parse("1.5"), 0, 255));
  EXPECT_EQ(notation::as_string(*notation::parse(R"("\u{e9}\u00E9\t")")), "éé\t");
}

TEST(Notation, BrokenTextIsRefused) {
  for (const char* bad : {"", "(", "(a:1", "(a 1)", "(a:1,,b:2)", "(a:1) x", "\"open", "(a:\"\\q\")",
                          "[1,2", "/* unclosed", "(a:1)(b:2)", "@", "\"\\u{D800}\""}) {
    EXPECT_FALSE(notation::parse(bad)) << bad;
  }
  // A thousand lists opened and none closed: parse has to come back from that depth with an
  // ordinary refusal.
  std::string deep(1000, '[');
  EXPECT_FALSE(notation::parse(deep));
}

TEST(Notation, WriterGivesTheCompactForm) {
  // Fields keep the order of the calls, and a whole number keeps its ".0", so it still reads as a
  // decimal.
  auto text = notation::RecordWriter()
                  .field("a", notation::number(3.0))
                  .field("b", notation::option(notation::quoted("x\"y")))
                  .field("c", notation::option(std::nullopt))
                  .field("d", notation::boolean(false))
                  .field("e", notation::number(-0.5))
                  .finish();
  EXPECT_EQ(text, "(a:3.0,b:Some(\"x\\\"y\"),c:None,d:false,e:-0.5)");
  EXPECT_EQ(notation::RecordWriter("House").field("bass_db", notation::number(3)).finish(),
            "House(bass_db:3.0)");
  EXPECT_TRUE(notation::parse(text));
}

// A record's text escapes what the log escapes, and every such escape reads back as written.
TEST(Notation, AQuotedTextWithControlsReadsBackAsItWas) {
  // The first literal is split after \x9b because the 2 that follows is a hex digit and would join
  // the escape. The last needs its length, 7, or it would end at the nul.
  for (std::string_view s : {std::string_view("Stue \xc2\x9b" "2J \xe2\x80\xae" "gnp \xe2\x81\xa6\xe2\x80\xa8"),
                             std::string_view("a\nb\t\x1b\x7f \xc3\xa6\xc3\xb8\xc3\xa5\"\\"),
                             std::string_view("nul\0end", 7)}) {
    const auto quoted = notation::quoted(s);
    EXPECT_EQ(quoted.find('\x1b'), std::string::npos);
    EXPECT_EQ(quoted.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(notation::as_string(*notation::parse(quoted)), std::string(s)) << quoted;
  }
}

}  // namespace
