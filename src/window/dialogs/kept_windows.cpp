#include "window/dialogs/kept_windows.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "app/systems/record.hpp"
#include "text/i18n_format.hpp"

namespace app::view {

std::string kept_measurements_text(bool start_over, std::optional<std::chrono::system_clock::time_point> taken) {
  if (!start_over) {
    static constexpr i18n::Texts FULL{
        "Toutes les positions du micro sont mesurées. Recommencez\u00a0: la nouvelle mesure les remplace.",
        "Every microphone position is measured. Start over: the new measurement replaces them.",
        "Alle Mikrofonpositionen sind gemessen. Beginnen Sie neu: Die neue Messung ersetzt sie.",
        "Alle mikrofonposisjoner er målt. Start på nytt: den nye målingen erstatter dem."};
    return std::string(i18n::pick(FULL));
  }
  static constexpr i18n::Texts KEPT{
      "Les mesures du {} sont conservées. Si le micro ou les enceintes ont bougé depuis, recommencez\u00a0: la "
      "nouvelle mesure les remplace. Sinon, elle peut s'y ajouter comme une position de plus du micro, moyennée "
      "avec elles.",
      "The measurements of {} are kept. If the microphone or the speakers have moved since, start over: the new "
      "measurement replaces them. Otherwise it can be added to them as one more position of the microphone, "
      "averaged with them.",
      "Die Messungen vom {} sind gespeichert. Wenn Mikrofon oder Lautsprecher seitdem bewegt wurden, beginnen Sie "
      "neu: Die neue Messung ersetzt sie. Andernfalls kann sie als weitere Mikrofonposition hinzugefügt und mit "
      "ihnen gemittelt werden.",
      "Målingene fra {} er lagret. Hvis mikrofonen eller høyttalerne er flyttet siden, start på nytt: den nye "
      "målingen erstatter dem. Ellers kan den legges til som én mikrofonposisjon til, midlet med dem."};
  std::uint64_t seconds = 0;
  if (taken) {
    const auto since = std::chrono::duration_cast<std::chrono::seconds>(taken->time_since_epoch()).count();
    seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(since, 0));
  }
  return i18n::format_current(KEPT, systems::date(seconds));
}

}  // namespace app::view
