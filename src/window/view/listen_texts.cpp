/*
 * Supplies the wording of the volume and noise controls, each entry in the order French, English,
 * German, Norwegian; a translation put out of order would appear under the wrong language.
 */
#include "window/view/listen_texts.hpp"

namespace app::view::listen_texts {

const i18n::Texts KEEPS_DIFFERENCE = {"Chaque ampli garde son écart\u00a0: le curseur les déplace ensemble.",
                                      "Each amplifier keeps its difference: the slider moves them together.",
                                      "Jeder Verstärker behält seinen Abstand: Der Regler bewegt sie gemeinsam.",
                                      "Hver forsterker beholder sin forskjell: glidebryteren flytter dem sammen."};
// Placeholders are filled by position, so each translation keeps two; the no-break space stops a
// line from ending between the number and dB.
const i18n::Texts UNIT_VOLUME = {"{}\u00a0: {}\u00a0dB", "{}: {}\u00a0dB", "{}: {}\u00a0dB", "{}: {}\u00a0dB"};
const i18n::Texts SOUND_BACK = {"Remettre le son", "Sound back", "Ton zurück", "Lyd tilbake"};
const i18n::Texts STOP_NOISE = {"Arrêter le bruit", "Stop the noise", "Rauschen stoppen", "Stopp støyen"};
const i18n::Texts SILENCE_IT = {"Le faire taire", "Silence it", "Stummschalten", "Demp den"};
const i18n::Texts PLAY_NOISE = {"Jouer un bruit", "Play noise", "Rauschen abspielen", "Spill støy"};

}  // namespace app::view::listen_texts
