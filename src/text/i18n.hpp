// The four interface languages and the user-facing text type. Every text the window shows exists
// in French, English, German and Norwegian Bokmål; `Message` is also the error and refusal type of
// nearly every operation of the application. Terminal and log texts are English and bypass this.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace notation {
struct Value;
}

namespace i18n {

// The interface language, stored in one byte in this order.
enum class Lang : std::uint8_t { Fr = 0, En = 1, De = 2, Nb = 3 };

// The current interface language of the process, as its number. Any value above 3 reads as
// French. Written only from the UI thread; read from any thread as a whole byte, so a text being
// built while the user switches language may come out in either language.
inline std::atomic<std::uint8_t> CURRENT{0};

// The current language number, with values above 3 read as French (0).
inline std::uint8_t current() {
  const auto v = CURRENT.load(std::memory_order_relaxed);
  return v > 3 ? 0 : v;
}
inline void set_current(Lang lang) {
  CURRENT.store(static_cast<std::uint8_t>(lang), std::memory_order_relaxed);
}

// The language of a locale name: "fr…" French, "de…" German, "nb…"/"no…"/"nn…" Norwegian,
// anything else (a one-letter or empty name too) English. Case does not matter.
Lang of_locale(std::string_view locale);
// The language of the user's system locale; English when there is none. Also the default Lang.
Lang system();

// The settings-text name of a language: "Fr", "En", "De", "Nb".
std::string_view name(Lang lang);

// A static four-language text picked by the language number (above 3 picks French). Tables of
// these always hold four texts, so the Norwegian fallback of Message does not apply.
using Texts = std::array<std::string_view, 4>;
inline std::string_view pick(const Texts& texts) { return texts[current()]; }

// A user-facing text in French, English, German and Norwegian. An empty Norwegian text shows the
// English one; no other fallback exists.
class Message {
 public:
  Message() = default;
  Message(std::string_view french, std::string_view english, std::string_view german,
          std::string_view norwegian)
      : fr(french), en(english), de(german), nb(norwegian) {}
  // The same text in all four languages (a text that exists in one form only).
  static Message same(std::string text) { return Message(text, text, text, text); }

  // The text in a language: the only place where an empty Norwegian text gives the English one.
  std::string_view in(Lang lang) const;
  // The text in the current language.
  std::string_view text() const;
  // The field-by-field debug form: Message { fr: "…", en: "…", de: "…", nb: "…" }.
  std::string debug() const;

  friend bool operator==(const Message&, const Message&) = default;

  std::string fr;
  std::string en;
  std::string de;
  std::string nb;
};

// The settings-text forms. A Lang is a bare variant name; a Message a record of the four string
// fields. Readers give the error text of the settings reader on refusal.
std::string to_notation(Lang lang);
std::string to_notation(const Message& message);
std::expected<Lang, std::string> lang_from_notation(const notation::Value& value);
std::expected<Message, std::string> message_from_notation(const notation::Value& value);

}  // namespace i18n
