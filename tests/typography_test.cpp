// The typography of the four-language texts, read from the texts files themselves so that a text
// added anywhere is held to it: French puts a no-break space before ":", ";", "!" and "?" and
// inside guillemets; French and Norwegian put one between a number and its unit.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path SOURCES = VELAMO_SOURCE_ROOT;

void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The source's tokens as far as texts go: brackets, commas, string literals (adjacent ones joined,
// escapes decoded) and anything else.
struct Token {
  enum Kind { Open, Close, Comma, String, Other } kind;
  std::string text;
};

std::vector<Token> tokens_of(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  const auto skip_comment = [&] {
    if (s.compare(i, 2, "//") == 0) {
      i = s.find('\n', i);
      if (i == std::string_view::npos) i = s.size();
      return true;
    }
    if (s.compare(i, 2, "/*") == 0) {
      i = s.find("*/", i + 2);
      i = i == std::string_view::npos ? s.size() : i + 2;
      return true;
    }
    return false;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (skip_comment()) continue;
    if (c == '\'') {
      i = s.find('\'', i + (s[i + 1] == '\\' ? 3 : 2)) + 1;
      out.push_back({Token::Other, {}});
    } else if (c == '"') {
      std::string text;
      ++i;
      while (i < s.size() && s[i] != '"') {
        if (s[i] != '\\') {
          text.push_back(s[i++]);
          continue;
        }
        const char e = s[i + 1];
        i += 2;
        if (e == 'u') {
          append_utf8(text, static_cast<std::uint32_t>(std::stoul(std::string(s.substr(i, 4)), nullptr, 16)));
          i += 4;
        } else {
          text.push_back(e == 'n' ? '\n' : e == 't' ? '\t' : e);
        }
      }
      ++i;
      if (!out.empty() && out.back().kind == Token::String)
        out.back().text += text;
      else
        out.push_back({Token::String, std::move(text)});
    } else if (c == '{' || c == '(') {
      out.push_back({Token::Open, {}});
      ++i;
    } else if (c == '}' || c == ')') {
      out.push_back({Token::Close, {}});
      ++i;
    } else if (c == ',') {
      out.push_back({Token::Comma, {}});
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      if (out.empty() || out.back().kind != Token::Other) out.push_back({Token::Other, {}});
      ++i;
    }
  }
  return out;
}

// Every bracket holding exactly four string literals: a text in French, English, German and
// Norwegian.
std::vector<std::vector<std::string>> four_language_texts(const std::vector<Token>& tokens) {
  std::vector<std::vector<std::string>> out;
  for (std::size_t open = 0; open < tokens.size(); ++open) {
    if (tokens[open].kind != Token::Open) continue;
    std::vector<std::string> strings;
    bool plain = true;
    std::size_t in_element = 0;
    int depth = 0;
    for (std::size_t i = open + 1; i < tokens.size(); ++i) {
      const auto& t = tokens[i];
      if (t.kind == Token::Open) ++depth;
      if (t.kind == Token::Close && depth-- == 0) break;
      if (depth > 0 || t.kind == Token::Open || t.kind == Token::Close) {
        plain = false;
        continue;
      }
      if (t.kind == Token::Comma) {
        plain = plain && in_element == 1;
        in_element = 0;
      } else {
        ++in_element;
        if (t.kind == Token::String)
          strings.push_back(t.text);
        else
          plain = false;
      }
    }
    if (plain && in_element == 1 && strings.size() == 4) out.push_back(std::move(strings));
  }
  return out;
}

constexpr std::string_view NBSP = "\u00a0";

// The faults of one text in its language, as short descriptions.
std::vector<std::string> faults(const std::string& text, bool french) {
  std::vector<std::string> out;
  if (french) {
    // In text order, one fault per place.
    for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
      for (const std::string_view mark : {":", ";", "!", "?", "»"}) {
        if (text.compare(at + 1, mark.size(), mark) == 0) out.push_back("a plain space before \"" + std::string(mark) + "\"");
      }
      if (at >= 2 && text.compare(at - 2, 2, "«") == 0) out.push_back("a plain space after \"«\"");
    }
  }
  static const std::regex unit(R"(([0-9]|\{[^}]*\}) (dB|Hz|kHz|ms|cm)([^A-Za-z]|$))");
  if (std::regex_search(text, unit)) out.push_back("a plain space before a unit");
  return out;
}

std::string shown(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, NBSP.size(), NBSP) == 0) {
      out += "\\u00a0";
      i += NBSP.size() - 1;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

TEST(Typography, FrenchAndNorwegianTextsKeepTheirNoBreakSpaces) {
  std::size_t files = 0, texts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SOURCES / "src")) {
    const auto name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.ends_with("_texts.cpp")) continue;
    ++files;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& text : four_language_texts(tokens_of(source))) {
      ++texts;
      for (const std::size_t language : {std::size_t{0}, std::size_t{3}}) {
        for (const auto& fault : faults(text[language], language == 0)) {
          ADD_FAILURE() << fs::relative(entry.path(), SOURCES).string() << ": " << fault << " in \""
                        << shown(text[language]) << "\"";
        }
      }
    }
  }
  // The reader found the texts at all.
  EXPECT_GT(files, 50u);
  EXPECT_GT(texts, 500u);
}

TEST(Typography, TheCheckFindsEachFault) {
  const std::string source = R"(
    // A comment's "text", "not", "one", "of them".
    const i18n::Texts A = {"Réglage : {} dB", "Setting: {} dB", "Einstellung: {} dB", "Innstilling: {} dB"};
    const i18n::Message B("« Accepter » ; 3\u00a0Hz", "\"Accept\"; 3 Hz", "„Annehmen“; 3 Hz", "«Godta» 3 Hz");
    const std::array<i18n::Texts, 1> C = {{{"Bien\u00a0: 2\u00a0ms", "Fine: 2 ms", "Gut: 2 ms",
                                           "Bra: {:.1f} ms"}}};
  )";
  const auto texts = four_language_texts(tokens_of(source));
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(faults(texts[0][0], true),
            (std::vector<std::string>{"a plain space before \":\"", "a plain space before a unit"}));
  EXPECT_EQ(faults(texts[1][0], true), (std::vector<std::string>{"a plain space after \"«\"",
                                                                 "a plain space before \"»\"",
                                                                 "a plain space before \";\""}));
  EXPECT_EQ(faults(texts[1][3], false), (std::vector<std::string>{"a plain space before a unit"}));
  EXPECT_TRUE(faults(texts[2][0], true).empty());
  EXPECT_EQ(faults(texts[2][3], false), (std::vector<std::string>{"a plain space before a unit"}));
}

}  // namespace
