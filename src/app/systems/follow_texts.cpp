#include "app/systems/follow_texts.hpp"

namespace app::systems::follow_texts {

const i18n::Texts NOT_SET_ASIDE{
    "Les mesures n'ont pas pu être mises de côté\u00a0: {}", "The measurements could not be set aside: {}",
    "Die Messungen konnten nicht beiseitegelegt werden: {}", "Målingene kunne ikke legges til side: {}"};

}  // namespace app::systems::follow_texts
