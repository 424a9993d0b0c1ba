/*
 * Holds the display names of the graph curves, plus variants for a proposal, the last position and
 * free field, as constants in French, English, German and Norwegian. The included header declares
 * them extern, which gives these const objects external linkage.
 */
#include "window/graphs/graph_area_texts.hpp"

namespace app::measure_view::graph_area_texts {

// Nothing but its position tells an entry apart, so a moved line would put a name on another
// curve.
const std::array<i18n::Texts, CURVES> CURVE_NAMES = {
    i18n::Texts{"Sub", "Sub", "Sub", "Sub"},
    i18n::Texts{"Enceinte", "Speaker", "Lautsprecher", "Høyttaler"},
    i18n::Texts{"Ensemble, brut", "Whole, raw", "Gesamt, roh", "Helhet, rå"},
    i18n::Texts{"Somme prévue", "Predicted sum", "Vorhergesagte Summe", "Forventet sum"},
    i18n::Texts{"Cible", "Target", "Ziel", "Mål"},
    i18n::Texts{"Prévu avec l’égaliseur", "Predicted with the EQ", "Vorhersage mit dem EQ", "Forventet med EQ"},
    i18n::Texts{"Finale, mesurée", "Final, measured", "Abschluss, gemessen", "Slutt, målt"}};
const i18n::Texts PROPOSAL = {"Prévu avec la proposition", "Predicted with the proposal",
                              "Vorhersage mit dem Vorschlag", "Forventet med forslaget"};
const i18n::Texts LAST = {"Prévu avec l’égaliseur, dernière position", "Predicted with the EQ, last position",
                          "Vorhersage mit dem EQ, letzte Position", "Forventet med EQ, siste posisjon"};
// The {} stands for a curve's name and must stay in each language.
const i18n::Texts ANECHOIC_NAME = {"{} (anéchoïque)", "{} (anechoic)", "{} (schalltot)", "{} (ekkofri)"};

}  // namespace app::measure_view::graph_area_texts
