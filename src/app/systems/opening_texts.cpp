/*
 * Defines the refusal `open_offline` returns while an amplifier is linked, in French, English,
 * German and Norwegian, with no placeholder to fill.
 */
#include "app/systems/opening_texts.hpp"

namespace app::systems::opening_texts {

const i18n::Texts DISCONNECT_FIRST{"Déconnectez d'abord les amplis\u00a0: un système s'ouvre sans eux.",
                                   "Disconnect the amplifiers first: a system opens without them.",
                                   "Trennen Sie zuerst die Verstärker: Ein System öffnet sich ohne sie.",
                                   "Koble fra forsterkerne først: et system åpnes uten dem."};

}  // namespace app::systems::opening_texts
