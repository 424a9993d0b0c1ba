/*
 * Defines the one message that puts a listening change off while settings are still on their way
 * to the amplifiers.
 */
#include "app/device/listen_texts.hpp"

namespace app::device::listen_texts {

const i18n::Texts STILL_SENDING{"Les réglages sont encore envoyés aux amplis\u00a0: réessayez dans un instant.",
                                "The settings are still being sent to the amplifiers: try again in a moment.",
                                "Die Einstellungen werden noch übertragen: Versuchen Sie es gleich noch einmal.",
                                "Innstillingene sendes fortsatt til forsterkerne: prøv igjen om et øyeblikk."};

}  // namespace app::device::listen_texts
