/*
 * Holds the labels, help texts and captions of the graph area as constants in French, English,
 * German and Norwegian, in that order. The drawing code picks the current language on each pass,
 * and some texts carry a {} that it fills in. Neighbouring string literals without a comma between
 * them join into one text, so a stray comma would shift the languages that follow.
 */
#include "window/graphs/graph_area_ui_texts.hpp"

namespace app::measure_view::graph_area_ui_texts {

const i18n::Texts BOTH = {
    "Gauche et droite",
    "Left and right",
    "Links und rechts",
    "Venstre og høyre"};
// The {} receives the name of what was measured alone, and each language places it where its
// grammar needs it.
const i18n::Texts ALONE = {
    "{} seule",
    "{} alone",
    "{} allein",
    "{} alene"};
const i18n::Texts ANECHOIC = {
    "Anéchoïque",
    "Anechoic",
    "Schalltot",
    "Ekkofri"};
const i18n::Texts ANECHOIC_HELP = {
    "Le caisson et l’enceinte en champ libre, tels que Tavrel les prévoit pour ce modèle (en " "tirets, dans leurs " "couleurs)\u00a0: l’enceinte calée sur celle mesurée entre 300\u00a0Hz et 2\u00a0kHz, le caisson au niveau " "réglé.",
    "The sub and the speaker in free field, as Tavrel predicts them for this model (dashed, in " "their colours): the " "speaker set on the one measured between 300 Hz and 2 kHz, the sub at the level set.",
    "Sub und Lautsprecher im Freifeld, wie Tavrel sie für dieses Modell vorhersagt (gestrichelt, " "in ihren Farben): " "der Lautsprecher auf den zwischen 300 Hz und 2 kHz gemessenen gesetzt, der Sub auf dem " "eingestellten Pegel.",
    "Suben og høyttaleren i fritt felt, slik Tavrel forutsier dem for denne modellen (stiplet, i " "sine farger): " "høyttaleren lagt på den målte mellom 300\u00a0Hz og 2\u00a0kHz, suben på innstilt nivå."};
// This and the next two label toggles that combine freely, one for each plot.
const i18n::Texts RESPONSE = {
    "Réponse",
    "Response",
    "Frequenzgang",
    "Respons"};
const i18n::Texts PHASES = {
    "Phases",
    "Phases",
    "Phasen",
    "Faser"};
const i18n::Texts TIME = {
    "Temps",
    "Time",
    "Zeit",
    "Tid"};
// Impulse and step exclude each other: they choose what the time plot shows.
const i18n::Texts IMPULSE = {
    "Impulsion",
    "Impulse",
    "Impuls",
    "Impuls"};
const i18n::Texts STEP = {
    "Échelon",
    "Step",
    "Sprung",
    "Sprang"};
const i18n::Texts ZOOM = {
    "Zoom sur le grave",
    "Zoom in on bass",
    "Bass vergrößern",
    "Zoom inn på bassen"};
// Describes the mouse gestures of the plots as well as the button, so it has to follow any change
// in how the plots respond to dragging, the wheel or a double-click.
const i18n::Texts ZOOM_HELP = {
    "Le grave, des deux côtés du raccord du caisson et de l’enceinte, et le début des réponses " "temporelles. " "Glisser\u00a0: déplacer\u00a0; molette\u00a0: niveaux (Maj\u00a0: fréquences)\u00a0; Ctrl + molette ou pincement\u00a0: " "zoom\u00a0; glisser avec " "le bouton droit\u00a0: zoom sur un cadre\u00a0; double-clic\u00a0: le cadrage de départ. De nouveau\u00a0: " "tout.",
    "The bass, both sides of the crossover of the sub and the speaker, and the start of the time " "responses. Drag: " "move; wheel: levels (Shift: frequencies); Ctrl + wheel or pinch: zoom; right drag: zoom on " "a box; " "double-click: the starting framing. Pressed again: everything.",
    "Der Bass, beiderseits der Übergabe von Sub und Lautsprecher, und der Beginn der " "Zeitantworten. Ziehen: " "verschieben; Mausrad: Pegel (Umschalt: Frequenzen); Strg + Mausrad oder Zwei-Finger-Geste: " "Zoom; mit der " "rechten Taste ziehen: Zoom auf einen Rahmen; Doppelklick: die Ausgangsansicht. Erneut " "gedrückt: alles.",
    "Bassen, på begge sider av delefrekvensen mellom sub og høyttaler, og starten av " "tidsresponsene. Dra: flytt; " "hjul: nivåer (Shift: frekvenser); Ctrl + hjul eller knip: zoom; dra med høyre knapp: zoom " "på et utsnitt; " "dobbeltklikk: startutsnittet. Trykt igjen: alt."};
// Points to a card by its title and position, so it must change along with either. It is shown
// when there are no recordings but the cards are on screen.
const i18n::Texts EMPTY = {
    "Les graphiques apparaissent après une mesure (carte Mesure brute, à gauche).",
    "The graphs appear after a measurement (Raw measurement card, on the left).",
    "Die Diagramme erscheinen nach einer Messung (Karte Rohmessung, links).",
    "Grafene vises etter en måling (kortet Rå måling, til venstre)."};
// The 1/6 octave is fixed text, not a value filled in from the data.
const i18n::Texts RESPONSE_CAPTION = {
    "Réponse (lissée sur 1/6 d’octave)",
    "Response (smoothed over 1/6 octave)",
    "Frequenzgang (über 1/6 Oktave geglättet)",
    "Respons (glattet over 1/6 oktav)"};
// The {} receives the time of flight in milliseconds, already formatted with two decimals; an
// unknown flight appears as zero.
const i18n::Texts PHASE_CAPTION = {
    "Phases relatives (temps de vol de la somme retiré\u00a0: {}\u00a0ms)",
    "Relative phases (time of flight of the sum removed: {} ms)",
    "Relative Phasen (Laufzeit der Summe abgezogen: {} ms)",
    "Relative faser (gangtid for summen fjernet: {}\u00a0ms)"};
// The three responses are named in the order in which the time plot receives them: sub, speaker,
// sum. The caption also states the scale, since the curves are drawn relative to the sum's peak
// rather than in a physical unit.
const i18n::Texts IMPULSE_CAPTION = {
    "Réponses impulsionnelles (caisson tel que réglé, tête ou enceinte, somme\u00a0; pic de la " "somme à 1)",
    "Impulse responses (sub as set, head or speaker, sum; the sum's peak at 1)",
    "Impulsantworten (Sub wie eingestellt, Topteil oder Lautsprecher, Summe; Spitze der Summe bei " "1)",
    "Impulsresponser (sub som innstilt, topp eller høyttaler, sum; summens topp ved 1)"};
// The counterpart of the impulse caption, chosen when time_step is not 0. A caption suffix, if
// there is one, is added after it.
const i18n::Texts STEP_CAPTION = {
    "Réponses indicielles (caisson tel que réglé, tête ou enceinte, somme\u00a0; pic de la somme " "à 1)",
    "Step responses (sub as set, head or speaker, sum; the sum's peak at 1)",
    "Sprungantworten (Sub wie eingestellt, Topteil oder Lautsprecher, Summe; Spitze der Summe bei " "1)",
    "Sprangresponser (sub som innstilt, topp eller høyttaler, sum; summens topp ved 1)"};
// Before the amplifiers are identified the measurement cards are not there to point to.
const i18n::Texts EMPTY_UNTIL_IDENTIFIED = {
    "Les graphiques apparaissent après une mesure, une fois les amplis identifiés (à gauche).",
    "The graphs appear after a measurement, once the amplifiers are identified (on the left).",
    "Die Diagramme erscheinen nach einer Messung, sobald die Verstärker erkannt sind (links).",
    "Grafene vises etter en måling, når forsterkerne er identifisert (til venstre)."};

}  // namespace app::measure_view::graph_area_ui_texts
