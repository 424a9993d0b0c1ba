/*
 * Builds the actions' notes and refusals by filling the templates of `messages_texts` through
 * `i18n::format`. Fixed refusals pass no argument; the others first write their numbers once per
 * language, so that separator, side name and unit fit the sentence around them. Lists go through
 * `joined`, whose result fills a single placeholder.
 */
#include "app/actions/messages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/actions/messages_texts.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace app::actions {
namespace {

using namespace messages_texts;

// Keeps a number and its unit on one line when the text wraps.
constexpr std::string_view NBSP = "\u00a0";

std::string with_separator(std::string text, char separator) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ','; }, separator);
  return text;
}

// Joins one text per item, per language.
template <class Items, class Text>
std::array<std::string, 4> joined(const Items& items, Text text) {
  // Indexed in the order of the texts: French, English, German, Norwegian. No items leave four
  // empty strings.
  std::array<std::string, 4> out;
  for (std::size_t lang = 0; lang < 4; ++lang) {
    bool first = true;
    for (const auto& item : items) {
      if (!first) out[lang] += ", ";
      first = false;
      out[lang] += text(item, lang);
    }
  }
  return out;
}

std::string_view side_name(speaker_system::Side side, std::size_t lang) {
  // A value beyond the table reads as its last entry, both sides, rather than past the end.
  return SIDE_NAMES[std::min<std::size_t>(static_cast<std::size_t>(side), 2)][lang];
}

// "+1,0 dB" with a no-break space before the unit.
std::string db_text(double db, std::size_t lang) { return fmt::format("{}{}dB", number_texts(1, true, db)[lang], NBSP); }

}  // namespace

std::array<std::string, 4> number_texts(unsigned decimals, bool plus, double value) {
  const std::string n = text::number(decimals, plus, value);
  // English, second in the order, is the one with a point.
  return {with_separator(n, ','), with_separator(n, '.'), with_separator(n, ','), with_separator(n, ',')};
}

i18n::Message only_admin_names() { return i18n::format(ONLY_ADMIN_NAMES); }

i18n::Message measured_in_another_preset(double then_hz, double now_hz) {
  // The order matters: the measured frequency fills the first placeholder, the present one the
  // second.
  return i18n::format(MEASURED_IN_ANOTHER_PRESET, number_texts(0, false, then_hz), number_texts(0, false, now_hz));
}

i18n::Message delay_out_of_range() { return i18n::format(DELAY_OUT_OF_RANGE); }

i18n::Message no_delay_found() { return i18n::format(NO_DELAY_FOUND); }

i18n::Message no_common_range() { return i18n::format(NO_COMMON_RANGE); }

i18n::Message delay_set(std::span<const std::pair<i18n::Message, std::int64_t>> pairs) {
  const auto list = joined(pairs, [](const auto& pair, std::size_t lang) {
    // Samples to milliseconds at 93,750 samples a second: 375 samples give 375 * 1000 / 93,750 = 4
    // ms, written with two decimals and a sign.
    const double ms = static_cast<double>(pair.second) * 1000.0 / 93'750.0;
    return fmt::format("{} {}{}ms", pair.first.in(static_cast<i18n::Lang>(lang)), number_texts(2, true, ms)[lang], NBSP);
  });
  return i18n::format(DELAY_SET, list);
}

i18n::Message level_set(double gain_db) {
  std::array<std::string, 4> value;
  for (std::size_t lang = 0; lang < 4; ++lang) value[lang] = db_text(gain_db, lang);
  return i18n::format(LEVEL_SET, value);
}

i18n::Message no_level() { return i18n::format(NO_LEVEL); }

i18n::Message knobs_apart(std::span<const std::pair<speaker_system::Side, double>> knobs) {
  const auto list = joined(knobs, [](const auto& knob, std::size_t lang) {
    return fmt::format("{} {}", side_name(knob.first, lang), db_text(knob.second, lang));
  });
  return i18n::format(KNOBS_APART, list);
}

}  // namespace app::actions
