/*
 * Holds the sentences and sentence fragments from which the automatic equaliser's texts are
 * assembled, each in French, English, German and Norwegian, in that order. Some messages are
 * complete, while others are set into a larger one, so their case, punctuation and word order must
 * suit the place they land in. Arguments are matched to placeholders by position.
 */
#include "window/cards/auto_eq_texts.hpp"

namespace app::measure_view::auto_eq_texts {

// The four side names start in lower case because they can stand mid-sentence. Where a balance
// stands alone, balance_text raises the first letter of the joined result.
const i18n::Message LEFT_SPEAKER("enceinte gauche", "left speaker", "linker Lautsprecher", "venstre høyttaler");
const i18n::Message RIGHT_SPEAKER("enceinte droite", "right speaker", "rechter Lautsprecher", "høyre høyttaler");
const i18n::Message LEFT_SUB("sub gauche", "left sub", "linker Sub", "venstre sub");
const i18n::Message RIGHT_SUB("sub droit", "right sub", "rechter Sub", "høyre sub");
const i18n::Message APPLIED("Égaliseur appliqué.", "Equaliser applied.", "Equalizer angewendet.", "Equalizer brukt.");
// The {} takes the whole list, already joined with commas, and the full stop belongs to this
// message. A part such as SUB must therefore bring no closing punctuation.
const i18n::Message APPLIED_WITH("Égaliseur appliqué, {}.", "Equaliser applied, {}.", "Equalizer angewendet, {}.",
                                 "Equalizer brukt, {}.");
const i18n::Message SUB("sub {}", "sub {}", "Sub {}", "sub {}");
const i18n::Message TITLE("Proposition d'égalisation automatique", "Automatic equalisation proposal",
                          "Vorschlag der automatischen Entzerrung", "Forslag til automatisk utjevning");
// A fragment for the {} of ONE_FOR_BOTH or ONE_PER_SPEAKER, hence no capital and no full stop. The
// German wraps its words around the step number, which is why the phrase is translated whole
// rather than joined from pieces.
const i18n::Message TOWARDS_STEP("vers la cible de l'étape {}", "towards the target of step {}",
                                 "auf das Ziel aus Schritt {} hin", "mot målet fra trinn {}");
const i18n::Message TOWARDS("vers la cible", "towards the target", "auf das Ziel hin", "mot målet");
// With step 3 as target, the English opens "One equaliser for both speakers (their average),
// towards the target of step 3." The quoted word names a button whose label is a separate message,
// so the two need to be changed together.
const i18n::Message ONE_FOR_BOTH(
    "Un égaliseur pour les deux enceintes (leur moyenne), {}. Une proposition : rien n'est envoyé avant « "
    "Accepter ».",
    "One equaliser for both speakers (their average), {}. A proposal: nothing is sent before \"Accept\".",
    "Ein Equalizer für beide Lautsprecher (ihr Mittelwert), {}. Ein Vorschlag: Vor „Annehmen“ wird nichts "
    "gesendet.",
    "Én equalizer for begge høyttalerne (gjennomsnittet), {}. Et forslag: ingenting sendes før «Godta».");
const i18n::Message ONE_PER_SPEAKER(
    "Un égaliseur par enceinte, {}. Une proposition : rien n'est envoyé avant « Accepter ».",
    "One equaliser per speaker, {}. A proposal: nothing is sent before \"Accept\".",
    "Ein Equalizer pro Lautsprecher, {}. Ein Vorschlag: Vor „Annehmen“ wird nichts gesendet.",
    "Én equalizer per høyttaler, {}. Et forslag: ingenting sendes før «Godta».");
// Takes four arguments: lower bound, upper bound, deviation without the equaliser, deviation with
// the proposal. Each arrives with its unit, so none is written here. A translation that turned the
// last two round would swap the figures without any error.
const i18n::Message DEVIATION(
    "Écart à la cible de {} à {} (RMS) : {} sans égaliseur, {} avec cette proposition. Plus bas, c'est mieux.",
    "Deviation from the target from {} to {} (RMS): {} without equaliser, {} with this proposal. Lower is better.",
    "Abweichung vom Ziel von {} bis {} (RMS): {} ohne Equalizer, {} mit diesem Vorschlag. Niedriger ist besser.",
    "Avvik fra målet fra {} til {} (RMS): {} uten equalizer, {} med dette forslaget. Lavere er bedre.");
// Second paragraph below DEVIATION. It is read as plain text without formatting, so a placeholder
// added here would not be filled.
const i18n::Message NOTHING_SENT(
    "Rien n'est envoyé aux amplificateurs avant « Accepter ». Retouchez les filtres sur la courbe ; en "
    "pointillés, l'égaliseur actuel. Les graphiques prédisent la réponse avec la proposition.",
    "Nothing is sent to the amplifiers before \"Accept\". Retouch the filters on the curve; dotted, the "
    "equaliser now. The graphs predict the response with the proposal.",
    "Vor „Annehmen“ wird nichts an die Verstärker gesendet. Korrigieren Sie die Filter an der Kurve; "
    "gepunktet der jetzige Equalizer. Die Diagramme sagen den Frequenzgang mit dem Vorschlag voraus.",
    "Ingenting sendes til forsterkerne før «Godta». Juster filtrene på kurven; prikket, equalizeren nå. "
    "Grafene forutsier responsen med forslaget.");

}  // namespace app::measure_view::auto_eq_texts
