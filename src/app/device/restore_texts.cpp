#include "app/device/restore_texts.hpp"

namespace app::device::restore_texts {

const i18n::Texts JOURNAL_INCOMPLETE{"le programme du journal est incomplet", "the journal's program is incomplete",
                                     "das Programm des Protokolls ist unvollständig",
                                     "programmet i journalen er ufullstendig"};
const i18n::Texts INTERRUPTED_RESTORED{
    "La dernière mesure a été interrompue\u00a0: vos réglages ont été rétablis.",
    "The last measurement was interrupted: your settings have been restored.",
    "Die letzte Messung wurde unterbrochen: Ihre Einstellungen wurden wiederhergestellt.",
    "Den siste målingen ble avbrutt: innstillingene dine er gjenopprettet."};
// The {} takes one argument, the cause of the failure, and has to stay in all four languages.
const i18n::Texts PUT_BACK_FAILED{
    "le rétablissement après la mesure a échoué ({})\u00a0; il sera retenté à sa prochaine connexion.",
    "putting it back after the measurement failed ({}); it will be tried again at its next connection.",
    "Die Wiederherstellung nach der Messung ist fehlgeschlagen ({}); sie wird beim nächsten Verbinden "
    "erneut versucht.",
    "gjenopprettingen etter målingen mislyktes ({}); den forsøkes igjen ved neste tilkobling."};

}  // namespace app::device::restore_texts
