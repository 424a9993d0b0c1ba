#include "app/systems/record_texts.hpp"

namespace app::systems::record_texts {

const i18n::Texts UNKNOWN_SYSTEM{"Système inconnu.", "Unknown system.", "Unbekanntes System.", "Ukjent system."};

}  // namespace app::systems::record_texts
