/*
 * Defines the two fixed warnings that Warning::message shows beside a unit, in French, English,
 * German and Norwegian, in that order. They are formatted without arguments, so a {} placed in one
 * would have no value to take. Each text is built from adjacent literals that the compiler joins,
 * so the space at the end of a piece is needed to keep words apart.
 */
#include "app/device/results_texts.hpp"

namespace app::device::results_texts {

// Raised when the analysed sector turns out to be temporary and the unit has neither a journal nor
// another warning.
const i18n::Texts TEMPORARY_WITHOUT_JOURNAL{
    "elle joue un programme de mesure temporaire (sub sans passe-bas ou inversé) et aucun journal ne permet "
    "de rétablir le sien\u00a0: reprogrammez l'ampli avec Hypex Filter Design, ou modifiez le réglage du sub.",
    "it plays a temporary measurement program (sub without low-pass, or inverted) and no journal can put its "
    "own program back: program the amplifier again with Hypex Filter Design, or change the sub setting.",
    "Er spielt ein temporäres Messprogramm (Sub ohne Tiefpass oder invertiert), und kein Protokoll kann sein "
    "eigenes Programm wiederherstellen: Programmieren Sie den Verstärker mit Hypex Filter Design neu oder "
    "ändern Sie die Sub-Einstellung.",
    "den spiller et midlertidig måleprogram (sub uten lavpass, eller invertert), og ingen journal kan "
    "gjenopprette det opprinnelige programmet: programmer forsterkeren på nytt med Hypex Filter Design, "
    "eller endre sub-innstillingen."};
// Has to keep both facts: nothing was restored, and the outputs may still be muted.
const i18n::Texts REPROGRAMMED_SINCE{
    "la dernière mesure a été interrompue, mais l'ampli a été reprogrammé depuis\u00a0: rien n'a été "
    "rétabli, et ses sorties sont peut-être restées coupées. Vérifiez ses réglages.",
    "the last measurement was interrupted, but the amplifier has been reprogrammed since: nothing was "
    "restored, and its outputs may still be muted. Check its settings.",
    "Die letzte Messung wurde unterbrochen, der Verstärker wurde seitdem aber neu programmiert: Nichts wurde "
    "wiederhergestellt, und seine Ausgänge sind womöglich noch stummgeschaltet. Prüfen Sie seine "
    "Einstellungen.",
    "den siste målingen ble avbrutt, men forsterkeren er omprogrammert siden: ingenting ble gjenopprettet, "
    "og utgangene kan fortsatt være dempet. Kontroller innstillingene."};

}  // namespace app::device::results_texts
