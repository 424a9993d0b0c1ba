/*
 * Turns a locale name into one of the four languages and picks a message's text for the chosen
 * one. The process-wide language number passes through current(), which limits it to 0 to 3, into
 * Message::text and from there to Message::in, where the Norwegian fallback sits. The to_notation
 * functions write a Lang or Message as settings text, and the from_notation readers take it back
 * from a parsed value, passing on the first error they meet.
 */
#include "text/i18n.hpp"

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "platform/locale.hpp"
#include "text/notation.hpp"

namespace i18n {

Lang of_locale(std::string_view locale) {
  // Only the first two bytes decide; lower-casing them is enough, because every language code
  // we recognise is ASCII and a non-ASCII first character can never match one.
  if (locale.size() < 2) return Lang::En;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  const char a = lower(locale[0]);
  const char b = lower(locale[1]);
  if (a == 'f' && b == 'r') return Lang::Fr;
  if (a == 'd' && b == 'e') return Lang::De;
  if (a == 'n' && (b == 'b' || b == 'o' || b == 'n')) return Lang::Nb;
  return Lang::En;
}

// A missing locale becomes an empty name, which is under two bytes long and so gives English.
Lang system() { return of_locale(platform::locale::preferred().value_or("")); }

std::string_view name(Lang lang) {
  switch (lang) {
    case Lang::Fr: return "Fr";
    case Lang::En: return "En";
    case Lang::De: return "De";
    case Lang::Nb: return "Nb";
  }
  return "Fr";
}

// The view points into this message's own strings, so it must not outlive the message or a change
// to it.
std::string_view Message::in(Lang lang) const {
  switch (lang) {
    case Lang::Fr: return fr;
    case Lang::En: return en;
    case Lang::De: return de;
    case Lang::Nb: return nb.empty() ? std::string_view(en) : std::string_view(nb);
  }
  return fr;
}

std::string_view Message::text() const { return in(static_cast<Lang>(current())); }

std::string Message::debug() const {
  return fmt::format("Message {{ fr: {}, en: {}, de: {}, nb: {} }}", base::debug(fr),
                     base::debug(en), base::debug(de), base::debug(nb));
}

std::string to_notation(Lang lang) { return std::string(name(lang)); }

std::string to_notation(const Message& message) {
  return notation::RecordWriter()
      .field("fr", notation::quoted(message.fr))
      .field("en", notation::quoted(message.en))
      .field("de", notation::quoted(message.de))
      .field("nb", notation::quoted(message.nb))
      .finish();
}

std::expected<Lang, std::string> lang_from_notation(const notation::Value& value) {
  // Refuses names outside these four, so the last return below can only stand for "Nb".
  auto v = notation::as_variant(value, "Lang", {"Fr", "En", "De", "Nb"});
  if (!v) return std::unexpected(v.error());
  if (*v == "Fr") return Lang::Fr;
  if (*v == "En") return Lang::En;
  if (*v == "De") return Lang::De;
  return Lang::Nb;
}

std::expected<Message, std::string> message_from_notation(const notation::Value& value) {
  auto record = notation::RecordReader::open(value, "Message");
  if (!record) return std::unexpected(record.error());
  Message m;
  struct Field {
    std::string_view name;
    std::string* text;
    bool required;
  };
  // Only nb may be missing: it then stays empty and shows the English text.
  for (const Field& f : {Field{"fr", &m.fr, true}, Field{"en", &m.en, true},
                         Field{"de", &m.de, true}, Field{"nb", &m.nb, false}}) {
    auto v = f.required ? record->require(f.name) : record->take(f.name);
    if (!v) return std::unexpected(v.error());
    // A null pointer means an absent field; require has already made that an error for the other
    // three.
    if (!*v) continue;
    auto text = notation::as_string(**v);
    if (!text) return std::unexpected(text.error());
    *f.text = std::move(*text);
  }
  return m;
}

}  // namespace i18n
