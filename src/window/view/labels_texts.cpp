/*
 * Holds the wording that the label functions pick or format, in French, English, German, Norwegian
 * order. Counts have one constant for a single unit and another with a `{}` for the rest, since
 * the words around the number change with it.
 */
#include "window/view/labels_texts.hpp"

namespace app::view::labels_texts {

const i18n::Texts DEMO_ONE_AMPLIFIER = {"Démo · 1 ampli simulé", "Demo · 1 simulated amplifier",
                                        "Demo · 1 simulierter Verstärker", "Demo · 1 simulert forsterker"};
// Also serves a demo without units: a count of 0 gives "Demo · 0 simulated speakers".
const i18n::Texts DEMO_SPEAKERS = {"Démo · {} enceintes simulées", "Demo · {} simulated speakers",
                                   "Demo · {} simulierte Lautsprecher", "Demo · {} simulerte høyttalere"};
const i18n::Texts DEMO_READING = {"Démo · {}", "Demo · {}", "Demo · {}", "Demo · {}"};
const i18n::Texts NONE_CONNECTED = {"Aucune enceinte", "No speaker", "Kein Lautsprecher", "Ingen høyttaler"};
const i18n::Texts ONE_SPEAKER_CONNECTED = {"1 enceinte connectée", "1 speaker connected", "1 Lautsprecher verbunden",
                                           "1 høyttaler tilkoblet"};
const i18n::Texts SPEAKERS_CONNECTED = {"{} enceintes connectées", "{} speakers connected", "{} Lautsprecher verbunden",
                                        "{} høyttalere tilkoblet"};
const i18n::Texts PLUG_IN_USB = {"Branchez le câble USB de l’enceinte.", "Plug in the speaker's USB cable.",
                                 "Schließen Sie das USB-Kabel des Lautsprechers an.",
                                 "Koble til høyttalerens USB-kabel."};
// Lower case because unit_label puts it in brackets after the product name, as in "(left)".
const i18n::Texts SIDE_LEFT = {"gauche", "left", "links", "venstre"};
const i18n::Texts SIDE_RIGHT = {"droite", "right", "rechts", "høyre"};
const i18n::Texts SIDE_BOTH = {"les deux côtés", "both sides", "beide Seiten", "begge sider"};
const i18n::Texts BUILT_IN_CONFIGURATION = {"Configuration intégrée", "Built-in configuration",
                                            "Eingebaute Konfiguration", "Innebygd konfigurasjon"};
// The gap moves with the language: Basso.xml gives "Basso.xml configuration" in English and
// "Konfiguration Basso.xml" in German.
const i18n::Texts CONFIGURATION = {"Configuration {}", "{} configuration", "Konfiguration {}", "Konfigurasjon {}"};

}  // namespace app::view::labels_texts
