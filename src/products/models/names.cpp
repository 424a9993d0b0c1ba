/*
 * Turns a project name into a speaker, variant and version, then sets that reading against the
 * catalogue. parse_name lower-cases the name, finds a model's pattern in it, cuts the rest into
 * number and word tokens and splits those into the two dotted numbers; identify picks the fullest
 * reading of several names. The SpeakerName queries build on model(), the exact match: closest
 * falls back from it, refusal words why it fails, and misfit asks refusal first, then compares
 * models. No state is kept between calls; where several models fit, catalogue order decides.
 */
#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "products/models/names.hpp"
#include "products/models/names_texts.hpp"
#include "products/upgrade.hpp"
#include "text/i18n_format.hpp"

namespace models {

namespace {

using namespace names_texts;

// The characters a project name may carry between the letters of a pattern.
bool separator(char32_t c) { return c == U' ' || c == U',' || c == U'-' || c == U'.' || c == U'_'; }

std::u32string code_points(std::string_view text) {
  const icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  std::u32string out;
  // ICU strings are UTF-16, so the index moves by whole code points; stepping by one would read a
  // surrogate pair twice.
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(static_cast<char32_t>(u.char32At(i)));
  return out;
}

// Where the pattern ends in the name: the position after its last character, matched from the
// first start where the pattern's characters follow one another, separators skipped between them.
std::optional<std::size_t> pattern_end(std::u32string_view name, std::u32string_view pattern) {
  if (name.empty()) return std::nullopt;
  if (pattern.empty()) return 0;
  for (std::size_t start = 0; start < name.size(); ++start) {
    if (name[start] != pattern[0]) continue;
    std::size_t matched = 1;
    std::size_t i = start + 1;
    while (matched < pattern.size() && i < name.size()) {
      // The pattern is tested before the separators, and a separator in the name uses up no
      // pattern character: "breval" in "bre-val 2" matches and gives 7, the position of the space.
      // Any other character ends this try, and the search resumes one character after its start.
      if (name[i] == pattern[matched]) {
        ++matched;
      } else if (!separator(name[i])) {
        break;
      }
      ++i;
    }
    if (matched == pattern.size()) return i;
  }
  return std::nullopt;
}

std::vector<Token> tokens(std::u32string_view rest) {
  std::vector<Token> out;
  const auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  const auto letter = [](char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC) != 0; };
  const auto utf8 = [](std::u32string_view run) {
    std::string text;
    icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(run.data()), static_cast<std::int32_t>(run.size()))
        .toUTF8String(text);
    return text;
  };
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t end = i;
    if (digit(rest[i])) {
      while (end < rest.size() && digit(rest[end])) ++end;
      const std::string digits = utf8(rest.substr(i, end - i));
      std::uint32_t value = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // A digit run too large for 32 bits becomes a word, so it ends the run of numbers in
      // read_numbers instead of giving a wrapped value.
      if (ec == std::errc{} && ptr == digits.data() + digits.size())
        out.push_back({Token::Number{value}});
      else
        out.push_back({Token::Word{digits}});
    } else if (letter(rest[i])) {
      while (end < rest.size() && letter(rest[end])) ++end;
      out.push_back({Token::Word{utf8(rest.substr(i, end - i))}});
    } else {
      // Anything else is dropped and only parts its neighbours, so "2.2" and "2_2" both give the
      // numbers 2 and 2.
      end = i + 1;
    }
    i = end;
  }
  return out;
}

const std::uint32_t* number_of(const Token& token) {
  const auto* n = std::get_if<Token::Number>(&token.value);
  return n ? &n->value : nullptr;
}

// The words are compared in lower case, which holds because parse_name lower-cases the name first.
// "v1.0" fits since a letter run stops at the digit; "subv1" gives the word "subv" and does not.
bool version_word(const Token& token) {
  const auto* w = std::get_if<Token::Word>(&token.value);
  return w && (w->text == "version" || w->text == "ver" || w->text == "v");
}

// An empty list must become nothing here: as Numbers it would equal 0 and could match a model
// whose variant is "0".
std::optional<Numbers> numbers(std::vector<std::uint32_t> values) {
  if (values.empty()) return std::nullopt;
  return Numbers{std::move(values)};
}

// The variant and version the tokens after the pattern say.
SpeakerName read_numbers(std::string speaker, const std::vector<Token>& tokens) {
  std::vector<std::uint32_t> leading;
  std::size_t i = 0;
  for (; i < tokens.size() && number_of(tokens[i]); ++i) leading.push_back(*number_of(tokens[i]));
  SpeakerName name{std::move(speaker), std::nullopt, std::nullopt};
  // With a version word, all the numbers before it are the variant and those right after it the
  // version: "_2.2_v1.0_subr" gives 2.2 and 1.0. Numbers behind a later word are ignored.
  if (i < tokens.size() && version_word(tokens[i])) {
    std::vector<std::uint32_t> version;
    for (++i; i < tokens.size() && number_of(tokens[i]); ++i) version.push_back(*number_of(tokens[i]));
    name.variant = numbers(std::move(leading));
    name.version = numbers(std::move(version));
  } else {
    const std::size_t split = std::min<std::size_t>(leading.size(), 2);
    name.variant = numbers({leading.begin(), leading.begin() + static_cast<std::ptrdiff_t>(split)});
    name.version = numbers({leading.begin() + static_cast<std::ptrdiff_t>(split), leading.end()});
  }
  return name;
}

// A version without a variant scores 0, like a bare speaker name, because model() cannot use it.
int score(const SpeakerName& name) {
  if (!name.variant) return 0;
  return name.version ? 2 : 1;
}

// Catalogue text is parsed before comparing, so "2.2.0" matches 2.2; text that does not parse
// matches nothing.
bool same_numbers(std::string_view text, const Numbers& numbers) {
  const auto parsed = Numbers::parse(text);
  return parsed && *parsed == numbers;
}

// The values without the zeros at their end.
std::span<const std::uint32_t> significant(const Numbers& n) {
  // The result is a view into n, which must outlive it.
  std::size_t size = n.values.size();
  while (size > 0 && n.values[size - 1] == 0) --size;
  return std::span(n.values).first(size);
}

}  // namespace

// ---- numbers -----------------------------------------------------------------------------

std::optional<Numbers> Numbers::parse(std::string_view text) {
  Numbers out;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    // The digit check comes after one "+" is removed, so "+1" passes and "++1" does not. A
    // trailing dot leaves an empty last piece and refuses the whole text.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    std::uint32_t value = 0;
    const auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (ec != std::errc{} || ptr != piece.data() + piece.size()) return std::nullopt;
    out.values.push_back(value);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

std::string Numbers::text() const { return fmt::format("{}", fmt::join(values, ".")); }

std::string Numbers::debug() const { return fmt::format("Numbers([{}])", fmt::join(values, ", ")); }

bool operator==(const Numbers& a, const Numbers& b) { return std::ranges::equal(significant(a), significant(b)); }

std::strong_ordering operator<=>(const Numbers& a, const Numbers& b) {
  const std::size_t n = std::max(a.values.size(), b.values.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Filling with zeros keeps this order in step with operator==: 1.0 and 1 compare equal, and
    // 1.0.3 is below 1.1.
    const std::uint32_t x = i < a.values.size() ? a.values[i] : 0;
    const std::uint32_t y = i < b.values.size() ? b.values[i] : 0;
    if (x != y) return x <=> y;
  }
  return std::strong_ordering::equal;
}

// ---- names -------------------------------------------------------------------------------

std::optional<SpeakerName> parse_name(std::string_view project_name, Models models) {
  const std::u32string name = code_points(product::lower_case_each(project_name));
  for (const ModelRef& model : models)
    for (const std::string& written : model->name_patterns) {
      // Patterns are compared as written: only lower-case ones can match a lower-cased name.
      std::u32string pattern = code_points(written);
      // pattern_end skips separators in the name only; one left in the pattern would have to
      // appear in the name too.
      std::erase_if(pattern, separator);
      if (const auto end = pattern_end(name, pattern))
        return read_numbers(model->name, tokens(std::u32string_view(name).substr(*end)));
    }
  return std::nullopt;
}

std::optional<SpeakerName> identify(std::span<const std::string> names, Models models) {
  std::optional<SpeakerName> best;
  for (const std::string& name : names) {
    auto reading = parse_name(name, models);
    // The strict comparison keeps the earlier name when scores tie.
    if (reading && (!best || score(*reading) > score(*best))) best = std::move(reading);
  }
  return best;
}

bool SpeakerName::is_decisive(Models models) const {
  if (!variant) return false;
  if (version) return true;
  return std::none_of(models.begin(), models.end(), [&](const ModelRef& m) {
    return m->name == speaker && same_numbers(m->variant, *variant);
  });
}

std::string SpeakerName::label() const {
  std::string out = speaker;
  if (variant) out += " " + variant->text();
  if (version) out += " v" + version->text();
  return out;
}

ModelRef SpeakerName::model(Models models) const {
  if (!variant || !version) return nullptr;
  for (const ModelRef& m : models)
    if (m->name == speaker && same_numbers(m->variant, *variant) && same_numbers(m->version, *version)) return m;
  return nullptr;
}

ModelRef SpeakerName::closest(Models models) const {
  if (ModelRef exact = model(models)) return exact;
  ModelRef first;
  for (const ModelRef& m : models) {
    // Names are compared exactly; speaker was copied from a model's name by parse_name, not from
    // the project name.
    if (m->name != speaker) continue;
    // Without a variant the first model of the name is returned at once; with one, that first
    // model is only remembered while a matching variant is sought. The result is null when no
    // model has the name.
    if (!variant || same_numbers(m->variant, *variant)) return m;
    if (!first) first = m;
  }
  return first;
}

std::optional<i18n::Message> SpeakerName::refusal(Models models) const {
  // Nothing is refused without a variant, or when the exact model is known. Past this point either
  // the variant is unknown, or the version is unknown or absent.
  if (!variant || model(models)) return std::nullopt;
  const auto held = std::find_if(models.begin(), models.end(), [&](const ModelRef& m) {
    return m->name == speaker && same_numbers(m->variant, *variant);
  });
  const std::string me = label();
  if (held == models.end()) {
    std::vector<std::string> known;
    for (const ModelRef& m : models)
      if (m->name == speaker) known.push_back(m->label());
    const std::string list = fmt::format("{}", fmt::join(known, ", "));
    return i18n::format(UNKNOWN_MODEL, me, list);
  }
  if (!version) return std::nullopt;
  const ModelRef newest = upgrade::newest(*held, models);
  const auto newest_version = Numbers::parse(newest->version);
  // Only a version above the newest known one calls for a newer application. One below it, such as
  // 1.1 where 1.0 and 1.2 are known, gets the text about updating the amplifiers, as does a newest
  // version that does not parse.
  if (newest_version && *version > *newest_version) return i18n::format(NEWER_VERSION, me, newest->version);
  return i18n::format(UNKNOWN_UPDATE, me, newest->version);
}

std::optional<i18n::Message> misfit(const ModelRef& in_use, const std::optional<SpeakerName>& name, Models models) {
  if (!in_use || !name) return std::nullopt;
  if (auto refused = name->refusal(models)) return refused;
  const ModelRef held = name->model(models);
  // A name that was not refused may still lack its variant or version; model() is then null and
  // there is nothing to compare.
  if (!held || held == in_use) return std::nullopt;
  return i18n::format(OTHER_MODEL, held->label(), in_use->label());
}

}  // namespace models
