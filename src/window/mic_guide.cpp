/*
 * Turns a zero-based position index into a numbered name and a placement sentence, both in the
 * current language.
 */
#include "window/mic_guide.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "window/mic_guide_texts.hpp"

namespace app::mic_guide {

using namespace mic_guide_texts;

std::string position_name(std::size_t index) {
  const auto word = i18n::current() == static_cast<std::uint8_t>(i18n::Lang::Nb) ? "Posisjon" : "Position";
  return fmt::format("{} {}", word, index + 1);
}

std::string position_text(std::size_t index) {
  // Index 7 reads entry 4, inside the array.
  return std::string(i18n::pick(TEXTS[std::min(index, POSITIONS - 1)]));
}

}  // namespace app::mic_guide
