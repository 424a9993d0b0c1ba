/*
 * Holds the message that `Args::checked_base_file` returns when a base file is given outside
 * administrator mode, in French, English, German and Norwegian.
 */
#include "process/args_texts.hpp"

namespace app::args_texts {

// Each translation keeps one placeholder, filled with the path as it was given.
const i18n::Texts BASE_FILE_IGNORED = {
    "Fichier de configuration «\u00A0{}\u00A0» ignoré\u00A0: seul le mode "
    "administrateur importe une configuration de base.",
    "Configuration file \"{}\" ignored: only the administrator mode imports a base "
    "configuration.",
    "Konfigurationsdatei „{}“ ignoriert: Nur der Administratormodus importiert eine "
    "Grundkonfiguration.",
    "Konfigurasjonsfilen «{}» ble ignorert: bare administratormodus kan importere "
    "en grunnkonfigurasjon."};

}  // namespace app::args_texts
