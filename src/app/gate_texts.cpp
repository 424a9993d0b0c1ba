#include "app/gate_texts.hpp"

namespace app::gate_texts {

const i18n::Texts MODAL_FIRST{"Fermez d'abord la fenêtre ouverte.", "Close the window above first.",
                              "Schließen Sie zuerst das geöffnete Fenster.", "Lukk først vinduet som er åpent."};
// The original settings are set back in the amplifiers: with none there, nothing would be.
const i18n::Texts NO_AMPLIFIER{"Aucun ampli connecté\u00a0: rien à remettre.",
                               "No amplifier connected: nothing to set back.",
                               "Kein Verstärker verbunden: nichts zurückzusetzen.",
                               "Ingen forsterker tilkoblet: ingenting å tilbakestille."};

}  // namespace app::gate_texts
