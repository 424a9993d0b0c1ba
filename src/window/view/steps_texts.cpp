/*
 * Holds the status and lock wording that step_states picks from, each entry in French, English,
 * German and Norwegian order.
 */
#include "window/view/steps_texts.hpp"

namespace app::view::steps_texts {

const i18n::Texts ONE_POSITION = {"1 position", "1 position", "1 Position", "1 posisjon"};
// Used for any count but 1, which has its own text above.
const i18n::Texts N_POSITIONS = {"{} positions", "{} positions", "{} Positionen", "{} posisjoner"};
const i18n::Texts DEMO = {"Démo", "Demo", "Demo", "Demo"};
// Stands in for an output or input left unset; with neither set the status reads "default ·
// default".
const i18n::Texts DEFAULT_DEVICE = {"par défaut", "default", "Standard", "standard"};
const i18n::Texts EQ_APPLIED = {"EQ automatique appliquée", "Automatic EQ applied", "Automatische EQ angewendet",
                                "Automatisk EQ brukt"};
const i18n::Texts PROPOSAL_TO_REVIEW = {"Proposition à examiner", "Proposal to review", "Vorschlag zu prüfen",
                                        "Forslag å se over"};
const i18n::Texts DONE = {"Fait", "Done", "Erledigt", "Ferdig"};
const i18n::Texts IDENTIFY_FIRST = {"Identifiez d’abord les produits.", "Identify the products first.",
                                    "Zuerst die Produkte erkennen.", "Identifiser produktene først."};

}  // namespace app::view::steps_texts
