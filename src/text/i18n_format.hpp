// Texts built from four-language templates. Each language's template is filled with the
// arguments; an argument is either one value for every language or one per language (a Message,
// a table of four, `each(…)`), so that a sentence can hold a reason, a name or a number written
// the way each language writes it. The templates are the program's own; the arguments are plain
// values put in their places, never read as templates.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "text/i18n.hpp"

namespace i18n {

// A text built for each language in turn, French first (braces keep that order).
template <class F>
  requires std::invocable<F&, Lang>
Message per_language(F&& build) {
  return Message{build(Lang::Fr), build(Lang::En), build(Lang::De), build(Lang::Nb)};
}

// One argument written differently in each language, French first.
template <class T>
std::array<T, 4> each(T fr, T en, T de, T nb) {
  return {std::move(fr), std::move(en), std::move(de), std::move(nb)};
}

// A number with `decimals` decimals as each language writes it: a decimal comma, a point in
// English, the minus of `app::text::number` and no sign on a value that rounds to zero.
std::array<std::string, 4> decimal(std::size_t decimals, double value);

namespace detail {

inline std::size_t index(Lang lang) { return static_cast<std::size_t>(lang); }

// An argument as the given language's template takes it: a Message by its text in that language
// (its own fallback included), a table of four by its entry, anything else as it is.
template <class T>
const T& in(const T& value, Lang) {
  return value;
}
inline std::string_view in(const Message& message, Lang lang) { return message.in(lang); }
template <class T>
const T& in(const std::array<T, 4>& values, Lang lang) {
  return values[index(lang)];
}

template <class... Args>
std::string fill(std::string_view pattern, [[maybe_unused]] Lang lang, const Args&... args) {
  return fmt::format(fmt::runtime(pattern), in(args, lang)...);
}

}  // namespace detail

// Each language's template filled with the arguments.
template <class... Args>
Message format(const Texts& templates, const Args&... args) {
  return per_language([&](Lang lang) { return detail::fill(templates[detail::index(lang)], lang, args...); });
}

// The same for templates held as a Message. An empty Norwegian template stays empty, so the
// result still shows its English text. A template parameter, so that a braced list of four
// literals picks the Texts form above rather than being ambiguous between the two.
template <std::same_as<Message> M, class... Args>
Message format(const M& templates, const Args&... args) {
  return per_language([&](Lang lang) {
    if (lang == Lang::Nb && templates.nb.empty()) return std::string();
    return detail::fill(templates.in(lang), lang, args...);
  });
}

// Only the current language's template filled: a text shown at once, with the language the
// plain `pick` and `Message::text` choose.
template <class... Args>
std::string format_current(const Texts& templates, const Args&... args) {
  const auto lang = static_cast<Lang>(current());
  return detail::fill(templates[detail::index(lang)], lang, args...);
}

// A text whose Norwegian template is empty is English throughout, its arguments too.
template <std::same_as<Message> M, class... Args>
std::string format_current(const M& templates, const Args&... args) {
  auto lang = static_cast<Lang>(current());
  if (lang == Lang::Nb && templates.nb.empty()) lang = Lang::En;
  return detail::fill(templates.in(lang), lang, args...);
}

}  // namespace i18n
