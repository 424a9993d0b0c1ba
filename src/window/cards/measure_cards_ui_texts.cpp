/*
 * Holds the wording of the measurement cards: button labels, hover sentences, the confirmation of
 * a deletion and the export messages, with no logic of its own. Each message gives its text in a
 * fixed order, French, English, German, Norwegian, and as all four are plain strings the compiler
 * cannot notice two that are swapped. A {} is a slot that the caller fills, so a translation must
 * keep the same slots as the other three. The header included here declares the messages extern;
 * without it these const objects would be local to this source file and the cards could not link
 * to them.
 */
#include "window/cards/measure_cards_ui_texts.hpp"

namespace app::measure_view::measure_cards_ui_texts {

// The hover texts for kept measurements quote this label as the name of the button ("Measure asks
// whether…", "Messen fragt…"). Rewording it in one language means rewording those sentences too.
const i18n::Message MEASURE("Mesurer", "Measure", "Messen", "Mål");
// The hover of "Measure", in three sentences: what a run does, that it adds a position (left out
// where it replaces them, which the card then says), and how to stop it.
const i18n::Message MEASURE_HOVER(
    "Mesure chaque enceinte égaliseur coupé (≈\u00a030\u00a0s par enceinte, les autres muettes), puis remet vos "
    "réglages\u00a0: la proposition de l'égaliseur automatique suit.",
    "Measures each speaker with the equaliser off (≈\u00a030\u00a0s per speaker, the others muted), then puts your "
    "settings back: the automatic equaliser's proposal follows.",
    "Misst jeden Lautsprecher mit ausgeschaltetem Equalizer (≈\u00a030\u00a0s pro Lautsprecher, die anderen stumm) "
    "und stellt dann Ihre Einstellungen wieder her: Der Vorschlag des automatischen Equalizers folgt.",
    "Måler hver høyttaler med equalizeren av (≈\u00a030\u00a0s per høyttaler, de andre dempet), og setter så innstillingene dine "
    "tilbake: forslaget fra den automatiske equalizeren følger.");
// The limit of 5 is written out in each language here, while the hover of the positions takes its
// number through a slot. If the number of positions changes, these four strings have to be edited
// by hand.
const i18n::Message MEASURE_HOVER_ADDS(
    "Chaque mesure ajoute une position du micro (5 par enceinte au plus), moyennées.",
    "Each measurement adds a position of the microphone (5 per speaker at most), averaged.",
    "Jede Messung fügt eine Mikrofonposition hinzu (höchstens 5 pro Lautsprecher), gemittelt.",
    "Hver måling legger til en mikrofonposisjon (høyst 5 per høyttaler), midlet.");
// Names the keys as printed on the keyboards of each language (Échap, Leertaste, mellomrom). The
// sentence is true only as long as both keys stop a run.
const i18n::Message MEASURE_HOVER_STOP("Échap ou Espace arrête tout.", "Esc or Space stops everything.",
                                       "Esc oder Leertaste stoppt alles.", "Esc eller mellomrom stopper alt.");
const i18n::Message MIC_HINT("Micro à la place d'écoute, à hauteur d'oreille\u00a0; un volume d'écoute normal.",
                             "Microphone at the listening position, at ear height; a normal listening volume.",
                             "Mikrofon am Hörplatz, in Ohrhöhe; eine normale Abhörlautstärke.",
                             "Mikrofon i lytteposisjonen, i ørehøyde; et normalt lyttevolum.");
const i18n::Message POSITIONS("Positions du micro", "Microphone positions", "Mikrofonpositionen", "Mikrofonposisjoner");
// The slot takes the highest number of positions. It opens the sentence in French and English but
// follows "Höchstens" and "Høyst" in the other two, so the whole sentence is formatted at once
// rather than glued to a number: 5 gives "5 per speaker at most." and "Höchstens 5 pro
// Lautsprecher."
const i18n::Message POSITIONS_HOVER(
    "{} par enceinte au plus. Chaque enceinte est leur moyenne\u00a0; survolez-en une pour la voir seule.",
    "{} per speaker at most. Each speaker is their average; hover one to see it alone.",
    "Höchstens {} pro Lautsprecher. Jeder Lautsprecher ist ihr Mittelwert; zeigen Sie auf eine, um sie allein zu sehen.",
    "Høyst {} per høyttaler. Hver høyttaler er gjennomsnittet av dem; hold over en for å se den alene.");
// A fragment, without capital or full stop, to be read inside a longer line. The German "vom"
// already contains the article, so the text put in the slot must not bring its own.
const i18n::Message KEPT_OF("du {}", "of {}", "vom {}", "fra {}");
// First of three variants for kept positions, which differ in what pressing the button leads to.
// This one promises a question with two answers, start over or add, so it fits only while adding
// is possible.
const i18n::Message KEPT_HOVER(
    "Gardées de la dernière fois\u00a0: Mesurer demande s'il faut recommencer ou les compléter.",
    "Kept from last time: Measure asks whether to start over or add to them.",
    "Vom letzten Mal behalten: Messen fragt, ob neu begonnen oder ergänzt werden soll.",
    "Beholdt fra forrige gang: Mål spør om du vil begynne på nytt eller legge til.");
// The variant for when the question is still asked but adding is ruled out at the moment. "Now"
// matters: the kept positions are not said to be unusable for good.
const i18n::Message KEPT_HOVER_START_OVER(
    "Gardées de la dernière fois\u00a0: Mesurer demande s'il faut recommencer\u00a0; la mesure ne peut pas les "
    "compléter maintenant.",
    "Kept from last time: Measure asks whether to start over; the measurement cannot add to them now.",
    "Vom letzten Mal behalten: Messen fragt, ob neu begonnen werden soll; ergänzt werden können sie jetzt nicht.",
    "Beholdt fra forrige gang: Mål spør om du vil begynne på nytt; målingen kan ikke legges til dem nå.");
// The variant for when no question comes at all and the new measurement takes the place of the
// kept ones. It is the only warning of the three that the old positions go without a confirmation,
// so it must not be softened into one of the others.
const i18n::Message KEPT_HOVER_REPLACES(
    "Gardées de la dernière fois\u00a0: Mesurer recommence sans demander\u00a0; la nouvelle mesure les remplace.",
    "Kept from last time: Measure starts over without asking; the new measurement replaces them.",
    "Vom letzten Mal behalten: Messen beginnt ohne Rückfrage neu; die neue Messung ersetzt sie.",
    "Beholdt fra forrige gang: Mål begynner på nytt uten å spørre; den nye målingen erstatter dem.");
const i18n::Message DELETE_HOVER("Supprimer cette mesure", "Delete this measurement", "Diese Messung löschen",
                                 "Slett denne målingen");
// The slot names the measurement to be deleted, so that the user can check it before confirming.
// The French question mark is preceded by a no-break space, the other languages have none.
const i18n::Message DELETE_TITLE("Supprimer la mesure {}\u00a0?", "Delete the measurement {}?", "Die Messung {} löschen?",
                                 "Slette målingen {}?");
// Tells both consequences, the loss of the recording and the change of the average, since the
// speaker's curve is the mean of its positions. It also states that there is no undo.
const i18n::Message DELETE_TEXT(
    "Elle est retirée des mesures gardées et de la moyenne\u00a0; elle ne peut pas être récupérée, seulement mesurée à "
    "nouveau.",
    "It is removed from the kept measurements and from the average; it cannot be brought back, only measured again.",
    "Sie wird aus den behaltenen Messungen und dem Mittelwert entfernt; sie kann nicht zurückgeholt, nur neu gemessen "
    "werden.",
    "Den fjernes fra de lagrede målingene og fra gjennomsnittet; den kan ikke hentes tilbake, bare måles på nytt.");
// Repeats the verb of the title's question, so that the answer can be understood without reading
// the text above it.
const i18n::Message DELETE("Supprimer", "Delete", "Löschen", "Slett");
const i18n::Message CANCEL_DELETE("Annuler", "Cancel", "Abbrechen", "Avbryt");
const i18n::Message MEASURE_RESULT("Mesurer le résultat", "Measure the result", "Das Ergebnis messen", "Mål resultatet");
// The curve is named as the graphs' legend names it.
const i18n::Message MEASURE_RESULT_HOVER(
    "L'enceinte entière avec tous ses réglages (sub, égaliseur)\u00a0: sa courbe «\u00a0{}\u00a0» se compare à la "
    "somme prédite avec l'égaliseur.",
    "The whole speaker with every setting (sub, equaliser): its \u201c{}\u201d curve compares with the sum predicted "
    "with the EQ.",
    "Der ganze Lautsprecher mit allen Einstellungen (Sub, Equalizer): Seine Kurve \u201e{}\u201c wird mit der mit "
    "dem EQ vorhergesagten Summe verglichen.",
    "Hele høyttaleren med alle innstillinger (sub, equalizer): kurven \u00ab{}\u00bb sammenlignes med summen som "
    "er forutsagt med EQ.");
// The ellipsis tells that a further choice comes before anything is written, here the folder.
const i18n::Message EXPORT("Exporter…", "Export…", "Exportieren…", "Eksporter…");
// Lists what an export contains, by kind and file format. The format names are the same in the
// four languages, and the list has to follow any change in the files written.
const i18n::Message EXPORT_HOVER(
    "L'enregistrement, les réponses impulsionnelles (WAV), les réponses (FRD, pour REW ou Tavrel) et le résumé (JSON).",
    "The recording, the impulse responses (WAV), the responses (FRD, for REW or Tavrel) and the summary (JSON).",
    "Die Aufnahme, die Impulsantworten (WAV), die Frequenzgänge (FRD, für REW oder Tavrel) und die Zusammenfassung "
    "(JSON).",
    "Opptaket, impulsresponsene (WAV), responsene (FRD, for REW eller Tavrel) og sammendraget (JSON).");
const i18n::Message EXPORT_TITLE("Dossier de l'export", "Export folder", "Exportordner", "Eksportmappe");
// The slot takes the place the files went to. It comes last in each language, so a long path does
// not push the words out of sight.
const i18n::Message WRITTEN("Fichiers écrits dans {}", "Files written to {}", "Dateien geschrieben nach {}",
                            "Filer skrevet til {}");

}  // namespace app::measure_view::measure_cards_ui_texts
