// The typography of the four-language texts, read from the sources themselves so that a text
// added anywhere (a texts file or a table of shared words) is held to it: French puts a no-break
// space before ":", ";", "!" and "?" and inside guillemets; French and Norwegian put one between a
// number and its unit, whatever the unit (samples too: "éch.", "échantillons" and "samples"), and after "≈" and
// "ca."; a field's unit suffix keeps to its number the same way. Every language of a text takes the
// same placeholders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

// Whether the word that ends just before `at` is a number (so that a quote there separates its
// digits rather than opening a character).
bool number_before(std::string_view s, std::size_t at) {
  std::size_t start = at;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(s[start - 1])) || s[start - 1] == '\'' ||
                       s[start - 1] == '.' || s[start - 1] == '_'))
    --start;
  return std::isdigit(static_cast<unsigned char>(s[start]));
}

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
    if (c == '\'' && i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1])) && number_before(s, i)) {
      // A digit separator: 20'000.
      ++i;
    } else if (c == '\'') {
      i = s.find('\'', i + (s[i + 1] == '\\' ? 3 : 2));
      i = i == std::string_view::npos ? s.size() : i + 1;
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

// The units a number can carry in the texts, each written after a space.
constexpr std::string_view UNITS[] = {"dBFS", "dB",  "kHz", "Hz", "ms",    "\u00b5s", "s",    "min",   "h",
                                      "mm",   "cm",  "m",   "%",  "ppm",   "Mo",      "Ko",   "Go",    "MB",
                                      "kB",   "KB",  "GB",  "octets", "octet", "bytes", "byte", "Bytes", "Byte",
                                      "bytene"};

// The counts of samples, in the abbreviations or the words each language writes after a number.
constexpr std::string_view FRENCH_SAMPLES[] = {"\u00e9ch.", "\u00e9chantillons"};
constexpr std::string_view NORWEGIAN_SAMPLES[] = {"samples"};

// Whether a letter starts at `at`, so that what comes before it is the start of a word rather
// than a unit: ASCII letters, the Latin letters from U+00C0 on and apostrophes.
bool letter_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const auto c = static_cast<unsigned char>(text[at]);
  return std::isalpha(c) || c == '\'' || (c >= 0xC3 && c <= 0xC9) || text.substr(at).starts_with("\u2019");
}

// Whether a number or a placeholder ends just before `at`.
bool number_ends_at(std::string_view text, std::size_t at) {
  return at > 0 && (std::isdigit(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '}');
}

// The faults of one text in its language, as short descriptions.
std::vector<std::string> faults(const std::string& text, bool french) {
  std::vector<std::string> out;
  // In text order, one fault per place.
  for (std::size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at + 1)) {
    if (french) {
      for (const std::string_view mark : {":", ";", "!", "?", "\u00bb"}) {
        if (text.compare(at + 1, mark.size(), mark) == 0) out.push_back("a plain space before \"" + std::string(mark) + "\"");
      }
      if (at >= 2 && text.compare(at - 2, 2, "\u00ab") == 0) out.push_back("a plain space after \"\u00ab\"");
    }
    for (const std::string_view about : {std::string_view("\u2248"), std::string_view("ca.")}) {
      if (at >= about.size() && text.compare(at - about.size(), about.size(), about) == 0 &&
          (at == about.size() || !letter_at(text, at - about.size() - 1)))
        out.push_back("a plain space after \"" + std::string(about) + "\"");
    }
    if (!number_ends_at(text, at)) continue;
    const std::span<const std::string_view> samples_words =
        french ? std::span<const std::string_view>(FRENCH_SAMPLES) : std::span<const std::string_view>(NORWEGIAN_SAMPLES);
    for (const auto unit : UNITS) {
      if (text.compare(at + 1, unit.size(), unit) == 0 && !letter_at(text, at + 1 + unit.size())) {
        out.push_back("a plain space before a unit");
        break;
      }
    }
    for (const auto samples : samples_words) {
      if (text.compare(at + 1, samples.size(), samples) == 0 && !letter_at(text, at + 1 + samples.size()))
        out.push_back("a plain space before a unit");
    }
  }
  return out;
}

// The placeholders of a template as (argument, format) pairs, in argument order: "{}" counts
// arguments up, "{2}" names one; "{{" and "}}" are plain braces.
std::multiset<std::pair<std::size_t, std::string>> placeholders(std::string_view text) {
  std::multiset<std::pair<std::size_t, std::string>> out;
  std::size_t next = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "{{") == 0 || text.compare(at, 2, "}}") == 0) {
      ++at;
      continue;
    }
    if (text[at] != '{') continue;
    const auto end = text.find('}', at);
    if (end == std::string_view::npos) break;
    const auto inside = text.substr(at + 1, end - at - 1);
    const auto colon = inside.find(':');
    const auto index = inside.substr(0, colon);
    const auto format = colon == std::string_view::npos ? std::string_view{} : inside.substr(colon);
    out.emplace(index.empty() ? next++ : std::stoul(std::string(index)), std::string(format));
    at = end;
  }
  return out;
}

// Each language's template takes the same arguments in the same formats as the French one; an
// empty template (a language left to its fallback) takes none.
bool same_placeholders(const std::vector<std::string>& text) {
  const auto first = placeholders(text[0]);
  return std::ranges::all_of(text, [&](const std::string& t) { return t.empty() || placeholders(t) == first; });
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

// The suffixes of number fields that begin with an ordinary space: the unit would wrap away from
// its number, in every language alike.
std::vector<std::string> spaced_suffixes(const std::string& source) {
  static const std::regex SUFFIX(R"re(\.suffix\(\s*"( [^"]*)")re");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), SUFFIX); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

// Every four-language text of the sources, with the file it is in.
struct SourceText {
  fs::path file;
  std::vector<std::string> text;
};

std::vector<SourceText> source_texts() {
  std::vector<SourceText> out;
  for (const auto& entry : fs::recursive_directory_iterator(SOURCES / "src")) {
    const auto extension = entry.path().extension();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto& text : four_language_texts(tokens_of(source))) {
      out.push_back({fs::relative(entry.path(), SOURCES), std::move(text)});
    }
  }
  return out;
}

TEST(Typography, FrenchAndNorwegianTextsKeepTheirNoBreakSpaces) {
  const auto texts = source_texts();
  std::set<fs::path> files;
  for (const auto& [file, text] : texts) {
    files.insert(file);
    for (const std::size_t language : {std::size_t{0}, std::size_t{3}}) {
      for (const auto& fault : faults(text[language], language == 0)) {
        ADD_FAILURE() << file.string() << ": " << fault << " in \"" << shown(text[language]) << "\"";
      }
    }
  }
  // The reader found the texts at all, the shared words' tables among them.
  EXPECT_GT(files.size(), 50u);
  EXPECT_GT(texts.size(), 500u);
  EXPECT_TRUE(files.contains(fs::path("src/products/speaker_system/words.hpp")));
  EXPECT_TRUE(files.contains(fs::path("src/window/dialogs/texts.hpp")));
}

TEST(Typography, FieldUnitsKeepToTheirNumbers) {
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(SOURCES / "src")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (source.find(".suffix(") != std::string::npos) ++files;
    for (const auto& suffix : spaced_suffixes(source))
      ADD_FAILURE() << fs::relative(entry.path(), SOURCES).string() << ": the suffix \"" << suffix
                    << "\" begins with a plain space";
  }
  EXPECT_GT(files, 3u);
  EXPECT_EQ(spaced_suffixes(R"(x.suffix(" min"), y.suffix("\u00a0dB"), z.suffix(  " Hz"))"),
            (std::vector<std::string>{" min", " Hz"}));
}

TEST(Typography, EveryLanguageOfATextTakesTheSameArguments) {
  for (const auto& [file, text] : source_texts()) {
    if (same_placeholders(text)) continue;
    ADD_FAILURE() << file.string() << ": the placeholders differ between \"" << text[0] << "\", \"" << text[1]
                  << "\", \"" << text[2] << "\" and \"" << text[3] << "\"";
  }
}

TEST(Typography, TheCheckFindsEachFault) {
  const std::string source = R"(
    // A comment's "text", "not", "one", "of them".
    const i18n::Texts A = {"Réglage : {} dB", "Setting: {} dB", "Einstellung: {} dB", "Innstilling: {} dB"};
    const i18n::Message B("« Accepter » ; 3\u00a0Hz", "\"Accept\"; 3 Hz", "„Annehmen“; 3 Hz", "«Godta» 3 Hz");
    constexpr double rate = 93'750.0, hex = 0xff'ff;
    const std::array<i18n::Texts, 1> C = {{{"Bien\u00a0: 2\u00a0ms", "Fine: 2 ms", "Gut: 2 ms",
                                           "Bra: {:.1f} ms"}}};
    const i18n::Texts D = {"{}\u00a0µs, 20 µs, 100 %, 4 Mo, {} octets, 1 s, −1 dBFS, 2 m'a dit, 3 mètres, 12 échantillons",
                           "", "", "100 %, {} byte, 30 s (≈ 1,1 m), 5 ppm, 2 sider"};
    const i18n::Texts E = {"{} éch., {}\u00a0éch. ; ≈ {}, ≈\u00a03, 4 samples", "{} samples, ca. {}", "{} Samples",
                           "{} samples, {}\u00a0samples, ca. {}, ca.\u00a03, {} éch., sirka 2"};
  )";
  const auto texts = four_language_texts(tokens_of(source));
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(faults(texts[0][0], true),
            (std::vector<std::string>{"a plain space before \":\"", "a plain space before a unit"}));
  EXPECT_EQ(faults(texts[1][0], true), (std::vector<std::string>{"a plain space after \"«\"",
                                                                 "a plain space before \"»\"",
                                                                 "a plain space before \";\""}));
  EXPECT_EQ(faults(texts[1][3], false), (std::vector<std::string>{"a plain space before a unit"}));
  EXPECT_TRUE(faults(texts[2][0], true).empty());
  EXPECT_EQ(faults(texts[2][3], false), (std::vector<std::string>{"a plain space before a unit"}));
  // Every unit, and words that only begin like one.
  EXPECT_EQ(faults(texts[3][0], true), std::vector<std::string>(7, "a plain space before a unit"));
  EXPECT_EQ(faults(texts[3][3], false),
            (std::vector<std::string>{"a plain space before a unit", "a plain space before a unit",
                                      "a plain space before a unit", "a plain space after \"≈\"",
                                      "a plain space before a unit", "a plain space before a unit"}));
  // Samples in each language's word, and the spaces after "≈" and "ca.".
  EXPECT_EQ(faults(texts[4][0], true), (std::vector<std::string>{"a plain space before a unit",
                                                                 "a plain space before \";\"",
                                                                 "a plain space after \"≈\""}));
  EXPECT_EQ(faults(texts[4][3], false),
            (std::vector<std::string>{"a plain space before a unit", "a plain space after \"ca.\""}));
}

TEST(Typography, TheCheckFindsDifferentArguments) {
  struct Case {
    std::vector<std::string> text;
    bool same;
  };
  const Case cases[] = {
      {{"{}\u00a0dB à {}\u00a0Hz", "{} dB at {} Hz", "bei {1} Hz um {0} dB", "{} dB ved {} Hz"}, true},
      {{"{} et {{}}", "{} and {{}}", "{0} und {{x}}", ""}, true},
      {{"{:.1f}\u00a0dB", "{:.1f} dB", "{:.1f} dB", "{:.0f} dB"}, false},
      {{"{}", "{} {}", "{}", "{}"}, false},
      {{"{} à {}", "{} at {}", "{1} bei {1}", "{} ved {}"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_placeholders(c.text), c.same) << c.text[0] << " / " << c.text[2];
}

}  // namespace
