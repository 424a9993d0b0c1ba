/*
 * Holds the wording for equaliser writes that are refused, in the same language order throughout:
 * French, English, German, Norwegian.
 */
#include "app/device/eq_writes_texts.hpp"

namespace app::device::eq_writes_texts {

// The text supplies the full stop after {}, so the reason put there must come without one.
const i18n::Texts EQ_NOT_SENT{"Égaliseur non envoyé\u00a0: {}.", "Equaliser not sent: {}.",
                              "Equalizer nicht gesendet: {}.", "Equalizeren ble ikke sendt: {}."};
// Used when tone and bass shelf share a band and a preset other than the one playing has no block
// read; that preset is skipped and the others still go out.
const i18n::Texts BASS_NOT_KEPT{"le preset {} n'a pas été lu\u00a0: son grave ne peut pas être conservé",
                                "preset {} has not been read: its bass cannot be kept",
                                "Preset {} wurde nicht gelesen: Sein Bass kann nicht beibehalten werden",
                                "preset {} er ikke lest: bassen i det kan ikke beholdes"};
const i18n::Texts RESERVED_NOT_KEPT{
    "le preset {} n'a pas été lu\u00a0: ses bandes réservées ne peuvent pas être conservées",
    "preset {} has not been read: its reserved bands cannot be kept",
    "Preset {} wurde nicht gelesen: Seine reservierten Bänder können nicht beibehalten werden",
    "preset {} er ikke lest: de reserverte båndene i det kan ikke beholdes"};

}  // namespace app::device::eq_writes_texts
