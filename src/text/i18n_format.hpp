// Texts built from four-language templates: every `{}` of a template takes the same arguments in
// each language. The templates are the program's own; the arguments are plain values put in their
// places, never read as templates.
#pragma once

#include <concepts>
#include <string>

#include <fmt/format.h>

#include "text/i18n.hpp"

namespace i18n {

// Each language's template filled with the arguments. An empty template stays empty, so a
// Message whose Norwegian template is empty still shows the English text.
template <class... Args>
Message format(const Texts& templates, const Args&... args) {
  return Message(fmt::format(fmt::runtime(templates[0]), args...), fmt::format(fmt::runtime(templates[1]), args...),
                 fmt::format(fmt::runtime(templates[2]), args...), fmt::format(fmt::runtime(templates[3]), args...));
}

// The same for templates held as a Message. A template parameter, so that a braced list of four
// literals picks the Texts form above rather than being ambiguous between the two.
template <std::same_as<Message> M, class... Args>
Message format(const M& templates, const Args&... args) {
  return Message(fmt::format(fmt::runtime(templates.fr), args...), fmt::format(fmt::runtime(templates.en), args...),
                 fmt::format(fmt::runtime(templates.de), args...), fmt::format(fmt::runtime(templates.nb), args...));
}

// Only the current language's template filled: a text shown at once, with the language the
// plain `pick` and `Message::text` choose.
template <class... Args>
std::string format_current(const Texts& templates, const Args&... args) {
  return fmt::format(fmt::runtime(pick(templates)), args...);
}

template <std::same_as<Message> M, class... Args>
std::string format_current(const M& templates, const Args&... args) {
  return fmt::format(fmt::runtime(templates.text()), args...);
}

}  // namespace i18n
