#include "app/actions/messages.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text/text.hpp"

namespace app::actions {
namespace {

constexpr std::string_view NBSP = "\u00a0";

std::string with_separator(std::string text, char separator) {
  std::replace_if(text.begin(), text.end(), [](char c) { return c == '.' || c == ','; }, separator);
  return text;
}

// Joins one text per item, per language.
template <class Items, class Text>
std::array<std::string, 4> joined(const Items& items, Text text) {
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

i18n::Message formatted(const std::array<std::string_view, 4>& patterns, const std::array<std::string, 4>& values) {
  return {fmt::format(fmt::runtime(patterns[0]), values[0]), fmt::format(fmt::runtime(patterns[1]), values[1]),
          fmt::format(fmt::runtime(patterns[2]), values[2]), fmt::format(fmt::runtime(patterns[3]), values[3])};
}

std::string_view side_name(speaker_system::Side side, std::size_t lang) {
  static constexpr std::array<std::array<std::string_view, 4>, 3> NAMES{{
      {"gauche", "left", "links", "venstre"},
      {"droite", "right", "rechts", "høyre"},
      {"les deux côtés", "both sides", "beide Seiten", "begge sider"},
  }};
  return NAMES[std::min<std::size_t>(static_cast<std::size_t>(side), 2)][lang];
}

// "+1,0 dB" with a no-break space before the unit.
std::string db_text(double db, std::size_t lang) { return fmt::format("{}{}dB", number_texts(1, true, db)[lang], NBSP); }

}  // namespace

std::array<std::string, 4> number_texts(unsigned decimals, bool plus, double value) {
  const std::string n = text::number(decimals, plus, value);
  return {with_separator(n, ','), with_separator(n, '.'), with_separator(n, ','), with_separator(n, ',')};
}

i18n::Message only_admin_names() {
  return {"Seul le mode administrateur nomme les amplis.", "Only the administrator mode names the amplifiers.",
          "Nur der Administratormodus benennt die Verstärker.", "Bare administratormodus kan gi forsterkerne navn."};
}

i18n::Message measured_in_another_preset(double then_hz, double now_hz) {
  const auto a = number_texts(0, false, then_hz);
  const auto b = number_texts(0, false, now_hz);
  return {fmt::format("Mesuré avec le sub jusqu'à {}\u00a0Hz, dans un autre preset\u00a0: mesurez de nouveau dans "
                      "celui-ci ({}\u00a0Hz).",
                      a[0], b[0]),
          fmt::format("Measured with the sub up to {} Hz, in another preset: measure again in this one ({} Hz).", a[1],
                      b[1]),
          fmt::format("Gemessen mit dem Sub bis {} Hz, in einem anderen Preset: Messen Sie in diesem erneut ({} Hz).",
                      a[2], b[2]),
          fmt::format("Målt med suben opp til {}\u00a0Hz, i et annet preset: mål på nytt i dette ({}\u00a0Hz).", a[3],
                      b[3])};
}

i18n::Message delay_out_of_range() {
  return {"Alignement impossible\u00a0: le délai trouvé dépasse ce que les amplis permettent. Vérifier la mesure "
          "(bruit, micro) et la refaire.",
          "No alignment: the delay found is beyond what the amplifiers allow. Check the measurement (noise, "
          "microphone) and measure again.",
          "Keine Ausrichtung: Die gefundene Verzögerung übersteigt, was die Verstärker erlauben. Messung prüfen "
          "(Rauschen, Mikrofon) und wiederholen.",
          "Kan ikke tidsjustere: forsinkelsen som ble funnet, er større enn forsterkerne tillater. Kontroller "
          "målingen (støy, mikrofon) og ta en ny måling."};
}

i18n::Message no_delay_found() {
  return {"Alignement impossible\u00a0: il faut le sub et la tête mesurés ensemble, avec une bande commune.",
          "No alignment: the sub and the head must be measured together, with a common band.",
          "Keine Ausrichtung: Sub und Topteil müssen zusammen gemessen sein, mit einem gemeinsamen Band.",
          "Kan ikke tidsjustere: suben og høyttaleren må måles sammen, med et felles frekvensområde."};
}

i18n::Message no_common_range() {
  return {"Alignement impossible\u00a0: les délais de sub que permettent les amplis n'ont aucune plage commune.",
          "No alignment: the sub delays the amplifiers allow have no common range.",
          "Keine Ausrichtung: Die Sub-Verzögerungen, die die Verstärker erlauben, haben keinen gemeinsamen Bereich.",
          "Kan ikke tidsjustere: forsinkelsene for suben som forsterkerne tillater, har ikke noe felles område."};
}

i18n::Message delay_set(std::span<const std::pair<i18n::Message, std::int64_t>> pairs) {
  const auto list = joined(pairs, [](const auto& pair, std::size_t lang) {
    const double ms = static_cast<double>(pair.second) * 1000.0 / 93'750.0;
    const std::array<const std::string*, 4> labels{&pair.first.fr, &pair.first.en, &pair.first.de, &pair.first.nb};
    return fmt::format("{} {}{}ms", *labels[lang], number_texts(2, true, ms)[lang], NBSP);
  });
  return formatted({"Délai du sub aligné\u00a0: {}.", "Sub delay aligned: {}.", "Sub-Verzögerung ausgerichtet: {}.",
                    "Subens forsinkelse er tidsjustert: {}."},
                   list);
}

i18n::Message level_set(double gain_db) {
  std::array<std::string, 4> value;
  for (std::size_t lang = 0; lang < 4; ++lang) value[lang] = db_text(gain_db, lang);
  return formatted({"Niveau du sub ajusté sur la cible\u00a0: {}.", "Sub level fitted to the target: {}.",
                    "Sub-Pegel an das Ziel angepasst: {}.", "Subens nivå tilpasset målkurven: {}."},
                   value);
}

i18n::Message no_level() {
  return {"Niveau automatique impossible\u00a0: il faut le sub et la tête mesurés ensemble.",
          "No automatic level: the sub and the head must be measured together.",
          "Kein automatischer Pegel: Sub und Topteil müssen zusammen gemessen sein.",
          "Automatisk nivå ikke mulig: suben og høyttaleren må måles sammen."};
}

i18n::Message knobs_apart(std::span<const std::pair<speaker_system::Side, double>> knobs) {
  const auto list = joined(knobs, [](const auto& knob, std::size_t lang) {
    return fmt::format("{} {}", side_name(knob.first, lang), db_text(knob.second, lang));
  });
  return formatted({"Les boutons de niveau à l'arrière des subs ne sont pas au même réglage ({})\u00a0: mettez-les "
                    "au même avant de mesurer.",
                    "The level knobs on the back of the subwoofers are not set alike ({}): set them to the same "
                    "position before measuring.",
                    "Die Pegelregler auf der Rückseite der Subwoofer stehen nicht gleich ({}): Stellen Sie sie vor "
                    "dem Messen gleich ein.",
                    "Nivåknappene bak på subwooferne står ikke likt ({}): sett dem likt før du måler."},
                   list);
}

}  // namespace app::actions
