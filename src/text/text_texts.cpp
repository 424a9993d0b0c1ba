/*
 * Holds constants and no logic. In each entry the languages stand in the order French, English,
 * German, Norwegian, which a new text must keep.
 */
#include "text/text_texts.hpp"

namespace app::text::text_texts {

const i18n::Texts LATER = {
    "Sub retardé de {}\u00a0ms (≈\u00a0{}\u00a0cm plus loin)",
    "Sub delayed by {} ms (≈ {} cm further away)",
    "Sub um {} ms verzögert (≈ {} cm weiter weg)",
    "Sub forsinket med {}\u00a0ms (ca.\u00a0{}\u00a0cm lenger unna)",
};
const i18n::Texts EARLIER = {
    "Sub avancé de {}\u00a0ms (≈\u00a0{}\u00a0cm plus près)",
    "Sub advanced by {} ms (≈ {} cm closer)",
    "Sub um {} ms vorgezogen (≈ {} cm näher)",
    "Sub {}\u00a0ms tidligere (ca.\u00a0{}\u00a0cm nærmere)",
};
const i18n::Texts ORIGINAL = {
    "Délai d'origine",
    "Original delay",
    "Ursprüngliche Verzögerung",
    "Opprinnelig forsinkelse",
};
// A row carries no identifier, so its position names the source: 0 is automatic, 6 optical.
const std::array<i18n::Texts, 7> SOURCE_NAMES = {{
    {"Automatique", "Automatic", "Automatisch", "Automatisk"},
    {"XLR (analogique)", "XLR (analogue)", "XLR (analog)", "XLR (analog)"},
    {"RCA (analogique)", "RCA (analogue)", "Cinch (analog)", "RCA (analog)"},
    {"Entrée SUB", "SUB input", "SUB-Eingang", "SUB-inngang"},
    {"S/PDIF", "S/PDIF", "S/PDIF", "S/PDIF"},
    {"AES/EBU", "AES/EBU", "AES/EBU", "AES/EBU"},
    {"Optique", "Optical", "Optisch", "Optisk"},
}};

}  // namespace app::text::text_texts
