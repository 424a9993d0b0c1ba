/*
 * Holds the wording of the actions' messages as constant tables, each with its entries in the
 * order French, English, German, Norwegian, which is also the index order used when numbers and
 * lists are written per language. The header's `extern` declarations must be seen here, since a
 * namespace constant is otherwise local to its own source file and `messages.cpp` could not link
 * to it.
 */
#include "app/actions/messages_texts.hpp"

namespace app::actions::messages_texts {

// Indexed by the numeric value of the side, so the rows must follow the enumeration; the last one
// also serves for values out of range.
const std::array<i18n::Texts, 3> SIDE_NAMES{{
    {"gauche", "left", "links", "venstre"},
    {"droite", "right", "rechts", "høyre"},
    {"les deux côtés", "both sides", "beide Seiten", "begge sider"},
}};
const i18n::Texts ONLY_ADMIN_NAMES{
    "Seul le mode administrateur nomme les amplis.", "Only the administrator mode names the amplifiers.",
    "Nur der Administratormodus benennt die Verstärker.", "Bare administratormodus kan gi forsterkerne navn."};
// Both placeholders look alike, so each translation must name the measured frequency first and the
// present preset's second; swapped, the sentence would still read well but mislead.
const i18n::Texts MEASURED_IN_ANOTHER_PRESET{
    "Mesuré avec le sub jusqu'à {}\u00a0Hz, dans un autre preset\u00a0: mesurez de nouveau dans "
    "celui-ci ({}\u00a0Hz).",
    "Measured with the sub up to {} Hz, in another preset: measure again in this one ({} Hz).",
    "Gemessen mit dem Sub bis {} Hz, in einem anderen Preset: Messen Sie in diesem erneut ({} Hz).",
    "Målt med suben opp til {}\u00a0Hz, i et annet preset: mål på nytt i dette ({}\u00a0Hz)."};
// Here a delay was found but cannot be set, so the text sends the user back to the measurement.
const i18n::Texts DELAY_OUT_OF_RANGE{
    "Alignement impossible\u00a0: le délai trouvé dépasse ce que les amplis permettent. Vérifier la mesure "
    "(bruit, micro) et la refaire.",
    "No alignment: the delay found is beyond what the amplifiers allow. Check the measurement (noise, "
    "microphone) and measure again.",
    "Keine Ausrichtung: Die gefundene Verzögerung übersteigt, was die Verstärker erlauben. Messung prüfen "
    "(Rauschen, Mikrofon) und wiederholen.",
    "Kan ikke tidsjustere: forsinkelsen som ble funnet, er større enn forsterkerne tillater. Kontroller "
    "målingen (støy, mikrofon) og ta en ny måling."};
// Asks for a common band as well as a joint measurement, unlike the level's refusal below.
const i18n::Texts NO_DELAY_FOUND{
    "Alignement impossible\u00a0: il faut le sub et la tête mesurés ensemble, avec une bande commune.",
    "No alignment: the sub and the head must be measured together, with a common band.",
    "Keine Ausrichtung: Sub und Topteil müssen zusammen gemessen sein, mit einem gemeinsamen Band.",
    "Kan ikke tidsjustere: suben og høyttaleren må måles sammen, med et felles frekvensområde."};
// Does not ask for a new measurement, as none would change the ranges the amplifiers allow.
const i18n::Texts NO_COMMON_RANGE{
    "Alignement impossible\u00a0: les délais de sub que permettent les amplis n'ont aucune plage commune.",
    "No alignment: the sub delays the amplifiers allow have no common range.",
    "Keine Ausrichtung: Die Sub-Verzögerungen, die die Verstärker erlauben, haben keinen gemeinsamen Bereich.",
    "Kan ikke tidsjustere: forsinkelsene for suben som forsterkerne tillater, har ikke noe felles område."};
// The placeholder takes the whole list, units included, such as "+4.00 ms" after each place's
// label.
const i18n::Texts DELAY_SET{"Délai du sub aligné\u00a0: {}.", "Sub delay aligned: {}.",
                            "Sub-Verzögerung ausgerichtet: {}.", "Subens forsinkelse er tidsjustert: {}."};
// The value arrives with its sign and "dB", so no unit belongs in the text.
const i18n::Texts LEVEL_SET{"Niveau du sub ajusté sur la cible\u00a0: {}.", "Sub level fitted to the target: {}.",
                            "Sub-Pegel an das Ziel angepasst: {}.", "Subens nivå tilpasset målkurven: {}."};
const i18n::Texts NO_LEVEL{"Niveau automatique impossible\u00a0: il faut le sub et la tête mesurés ensemble.",
                           "No automatic level: the sub and the head must be measured together.",
                           "Kein automatischer Pegel: Sub und Topteil müssen zusammen gemessen sein.",
                           "Automatisk nivå ikke mulig: suben og høyttaleren må måles sammen."};
// Filled with sides and values, such as "left +1.0 dB, right +2.0 dB" in English.
const i18n::Texts KNOBS_APART{
    "Les boutons de niveau à l'arrière des subs ne sont pas au même réglage ({})\u00a0: mettez-les "
    "au même avant de mesurer.",
    "The level knobs on the back of the subwoofers are not set alike ({}): set them to the same "
    "position before measuring.",
    "Die Pegelregler auf der Rückseite der Subwoofer stehen nicht gleich ({}): Stellen Sie sie vor "
    "dem Messen gleich ein.",
    "Nivåknappene bak på subwooferne står ikke likt ({}): sett dem likt før du måler."};

}  // namespace app::actions::messages_texts
