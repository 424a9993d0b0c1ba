/*
 * Gives the words for the whole course of an equaliser proposal: computing it, waiting for the
 * user's answer, sending it, and what is said when a save fails after the amplifiers have taken
 * it. Each message holds its texts in the order French, English, German, Norwegian; two swapped
 * texts would still compile and show the wrong language. A {} is filled in when the message is
 * formatted, so the four texts need the same number of them, meaning the same things in the same
 * order. The included header declares the constants extern: without it, a const at namespace scope
 * stays private to its file and its users would not link.
 */
#include "window/cards/auto_eq_ui_texts.hpp"

namespace app::measure_view::auto_eq_ui_texts {

const i18n::Message COMPUTING("Calcul de l'égaliseur…", "Computing the equaliser…", "Der Equalizer wird berechnet…",
                              "Beregner equalizeren…");
const i18n::Message CANCEL("Annuler", "Cancel", "Abbrechen", "Avbryt");
// The no-break space ties the French colon to the word before it, so that a wrapped line cannot
// start with the colon.
const i18n::Message WAITING("Proposition sous les graphiques\u00a0: acceptez-la ou rejetez-la.",
                            "Proposal under the graphs: accept or reject it.",
                            "Vorschlag unter den Diagrammen: Nehmen Sie ihn an oder lehnen Sie ihn ab.",
                            "Forslag under grafene: godta eller avvis det.");
// The filters are those of the proposal that WAITING speaks of: the German "seine" follows "der
// Vorschlag", so a new noun there needs a new possessive here.
const i18n::Message WAITING_HOVER("Retouchez d'abord ses filtres sur la courbe de l'égaliseur, si besoin.",
                                  "Retouch its filters on the equaliser's curve first, if needed.",
                                  "Korrigieren Sie bei Bedarf zuerst seine Filter an der Kurve des Equalizers.",
                                  "Juster filtrene på equalizerkurven først, om nødvendig.");
const i18n::Message AGAIN("Calculer à nouveau", "Compute again", "Neu berechnen", "Beregn på nytt");
// The pronoun now stands for the equaliser, no longer for the proposal: "le", "ihn" and "den" take
// its gender.
const i18n::Message APPLIED_HOVER("Ajustez-le si besoin dans la carte Égaliseur.", "Adjust it if needed in the Equaliser card.",
                                  "Passen Sie ihn bei Bedarf in der Karte Equalizer an.",
                                  "Juster den om nødvendig i Equalizer-kortet.");
// A half success: the amplifiers already hold the equaliser and only the saving of the system
// failed, so the text must not read as if nothing had been sent. The {} stands in parentheses and
// has to read as an aside there, as in "could not be saved (disk full)".
const i18n::Message NOT_KEPT(
    "Les amplis ont reçu l'égaliseur, mais le système n'a pas pu être enregistré ({})\u00a0: le prochain démarrage "
    "ne le connaîtra pas.",
    "The amplifiers hold the equaliser, but the system could not be saved ({}): the next start will not know it.",
    "Die Verstärker haben den Equalizer, aber das System konnte nicht gespeichert werden ({}): Beim nächsten Start "
    "ist er unbekannt.",
    "Forsterkerne har equalizeren, men systemet kunne ikke lagres ({}): neste oppstart vil ikke kjenne den.");
// Unlike NOT_KEPT, what is lost here is the measurements behind the equaliser: the next start does
// not show it as accepted, which is not the same as not knowing it.
const i18n::Message MEASUREMENTS_NOT_KEPT(
    "Les amplis ont reçu l'égaliseur, mais les mesures à partir desquelles il a été calculé n'ont pas pu "
    "être enregistrées ({})\u00a0: le prochain démarrage ne le montrera pas comme accepté.",
    "The amplifiers hold the equaliser, but the measurements it was computed from could not be saved ({}): the "
    "next start will not show it as accepted.",
    "Die Verstärker haben den Equalizer, aber die Messungen, aus denen er berechnet wurde, konnten nicht "
    "gespeichert werden ({}): Beim nächsten Start wird er nicht als angenommen angezeigt.",
    "Forsterkerne har equalizeren, men målingene den ble beregnet fra kunne ikke lagres ({}): neste oppstart vil "
    "ikke vise den som godtatt.");
const i18n::Message START("Égaliser automatiquement", "Equalise automatically", "Automatisch entzerren",
                          "Utjevn automatisk");
const i18n::Message SUB_LABEL("Sub {}", "Sub {}", "Sub {}", "Sub {}");
// The closing "with it" means the proposal ("elle", "ihm", "det"), while the one before it means
// the sub's level: the level goes out together with the filters computed for it.
const i18n::Message SUB_HOVER(
    "Le niveau du sub dans cette proposition\u00a0: le décalage de volume de son préréglage, pour que le grave atteigne "
    "la cible\u00a0; l'égaliseur est calculé avec. Envoyé avec elle.",
    "The sub's level in this proposal: the volume offset of its preset, so that the bass reaches the target; the "
    "equaliser is computed with it. Sent with it.",
    "Der Pegel des Subs in diesem Vorschlag: der Lautstärkeversatz seines Presets, damit der Bass das Ziel erreicht; "
    "der Equalizer wird damit berechnet. Wird mit ihm gesendet.",
    "Subens nivå i dette forslaget: volumforskyvningen i forhåndsinnstillingen, slik at bassen når målet; "
    "equalizeren beregnes med den. Sendes med det.");
const i18n::Message BALANCE_HOVER(
    "L'équilibre des côtés dans cette proposition\u00a0: le côté le plus fort est baissé au niveau de l'autre, "
    "enceintes et subs chacun de leur côté, par le décalage de volume de leurs préréglages, par pas de 0,5\u00a0dB, "
    "6\u00a0dB au plus\u00a0; l'égaliseur est calculé avec. Envoyé avec elle.",
    "The balance of the sides in this proposal: the louder side is lowered to the level of the other, speakers and "
    "subs each on their own, through the volume offset of their presets, in 0.5 dB steps, 6 dB at most; the "
    "equaliser is computed with it. Sent with it.",
    "Die Balance der Seiten in diesem Vorschlag: Die lautere Seite wird auf den Pegel der anderen abgesenkt, "
    "Lautsprecher und Subs jeweils für sich, über den Lautstärkeversatz ihrer Presets, in Schritten von 0,5 dB, "
    "höchstens 6 dB; der Equalizer wird damit berechnet. Wird mit ihm gesendet.",
    "Balansen mellom sidene i dette forslaget: den sterkeste siden senkes til nivået til den andre, høyttalere og "
    "suber hver for seg, gjennom volumforskyvningen i forhåndsinnstillingene, i trinn på 0,5\u00a0dB, høyst 6\u00a0dB; "
    "equalizeren beregnes med den. Sendes med det.");
const i18n::Message ACCEPT("Accepter", "Accept", "Annehmen", "Godta");
const i18n::Message ACCEPT_BOTH("Accepter (les deux enceintes)", "Accept (both speakers)",
                                "Annehmen (beide Lautsprecher)", "Godta (begge høyttalerne)");
// Names two conditions, and both must hold before anything is sent: the amplifiers read, and no
// measurement running.
const i18n::Message ACCEPT_LATER(
    "Envoyé une fois les amplificateurs lus et aucune mesure en cours.",
    "To be sent once the amplifiers are read and no measurement runs.",
    "Wird gesendet, sobald die Verstärker gelesen sind und keine Messung läuft.",
    "Sendes når forsterkerne er lest og ingen måling pågår.");
const i18n::Message REJECT("Rejeter", "Reject", "Ablehnen", "Avvis");
const i18n::Message DEVIATION_SHORT("Écart à la cible\u00a0: {}, {} avec la proposition",
                                    "Deviation from the target: {}, {} with the proposal",
                                    "Abweichung vom Ziel: {}, {} mit dem Vorschlag", "Avvik fra målet: {}, {} med forslaget");
// Left and Right are quoted as the names of controls, so they have to stay the words shown there;
// they are the same as LEFT and RIGHT of the measurement cards in each language.
const i18n::Message PER_SPEAKER("Une proposition par enceinte\u00a0: voyez l'autre avec Gauche ou Droite, au-dessus des "
                                "graphiques.",
                                "One proposal per speaker: see the other with Left or Right, over the graphs.",
                                "Ein Vorschlag pro Lautsprecher: Sehen Sie den anderen mit Links oder Rechts über den "
                                "Diagrammen.",
                                "Ett forslag per høyttaler: se det andre med Venstre eller Høyre over grafene.");
// The {} is the largest gap between the curve as designed and the curve with the filters rounded
// to the amplifier's steps. It needs its unit too: "0.4 dB" reads "by up to 0.4 dB from the
// design".
const i18n::Message STEP_SHIFT(
    "L'amplificateur prend ses filtres par pas\u00a0: ils déplacent la courbe prédite jusqu'à {} par rapport au calcul "
    "(les graphiques montrent ce qu'il jouera).",
    "The amplifier takes its filters in steps: they move the predicted curve by up to {} from the design (the graphs "
    "show what it will play).",
    "Der Verstärker übernimmt seine Filter in Stufen: Sie verschieben die vorhergesagte Kurve um bis zu {} gegenüber "
    "dem Entwurf (die Diagramme zeigen, was er spielen wird).",
    "Forsterkeren tar filtrene i trinn: de flytter den forutsagte kurven med opptil {} fra beregningen (grafene viser "
    "hva den vil spille).");

}  // namespace app::measure_view::auto_eq_ui_texts
