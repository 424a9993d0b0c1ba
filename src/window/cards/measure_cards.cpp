#include "window/cards/measure_cards.hpp"

#include <fmt/format.h>

#include "app/measure/steps.hpp"

namespace app::measure_view {
namespace {

const i18n::Message LEFT("Gauche", "Left", "Links", "Venstre");
const i18n::Message RIGHT("Droite", "Right", "Rechts", "Høyre");
const i18n::Message SUBS("Subs", "Subs", "Subs", "Subwoofere");

// The advice sentences. The first names no setting of one desktop: each calls its sound
// effects differently.
const i18n::Message PLACE_1(
    "Volume de l'ordinateur à 100\u00a0%, sons et effets sonores du système désactivés.",
    "Computer volume at 100 %, system sounds and sound effects off.",
    "Computerlautstärke auf 100 %, Systemklänge und Klangeffekte aus.",
    "Datamaskinens volum på 100 %, systemlyder og lydeffekter av.");
const i18n::Message PLACE_2(
    "Le micro sur un pied, à la place d'écoute, à hauteur d'oreille assis (≈\u00a01,1\u00a0m), pointé vers "
    "l'enceinte mesurée.",
    "The microphone on a stand, at the listening position, at seated ear height (≈ 1.1 m), pointing at the speaker "
    "measured.",
    "Das Mikrofon auf einem Stativ, am Hörplatz, in sitzender Ohrhöhe (≈ 1,1 m), auf den gemessenen Lautsprecher "
    "gerichtet.",
    "Mikrofonen på et stativ, i lytteposisjonen, i sittende ørehøyde (≈ 1,1 m), rettet mot høyttaleren som måles.");
const i18n::Message PLACE_3(
    "Un volume d'écoute normal (l'application n'y touche pas), sans saturer le micro\u00a0; ventilateurs et appareils "
    "bruyants éteints.",
    "A normal listening volume (the application does not touch it), without clipping the microphone; fans and noisy "
    "appliances off.",
    "Eine normale Abhörlautstärke (die Anwendung ändert sie nicht), ohne das Mikrofon zu übersteuern; Lüfter und "
    "laute Geräte aus.",
    "Et normalt lyttevolum (programmet rører det ikke), uten å overstyre mikrofonen; vifter og støyende apparater av.");
const i18n::Message PLACE_4(
    "Pendant les balayages, à plus d'un mètre du micro, hors de l'axe, en silence.",
    "During the sweeps, more than a metre from the microphone, off axis, silent.",
    "Während der Sweeps mehr als einen Meter vom Mikrofon entfernt, außerhalb der Achse, still.",
    "Under sveipene, mer enn en meter fra mikrofonen, utenfor aksen, stille.");

}  // namespace

bool one_side_mode(const measurement::MeasureSettings& settings, bool expert_or_admin) {
  return expert_or_admin && settings.sync == measurement::Sync::LoopbackOneSide;
}

std::string side_word(measurement::Side side) {
  switch (measurement::NAMING.load(std::memory_order_relaxed)) {
    case measurement::Naming::OneSub: return "Sub";
    case measurement::Naming::Subs: return std::string(SUBS.text());
    default: return std::string((side == measurement::Side::Left ? LEFT : RIGHT).text());
  }
}

std::vector<std::size_t> positions_of(const measurement::Results& results, std::optional<measurement::Side> side) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < results.recordings.size(); ++i) {
    if (results.side_of(*results.recordings[i]) == side) found.push_back(i);
  }
  return found;
}

std::string position_label(const measurement::Results& results, std::size_t recording) {
  if (recording >= results.recordings.size()) return {};
  const auto side = results.side_of(*results.recordings[recording]);
  std::size_t n = 0;
  for (std::size_t i = 0; i <= recording; ++i) n += results.side_of(*results.recordings[i]) == side ? 1 : 0;
  return fmt::format("{} {}", side ? side_word(*side) : std::string(), n);
}

std::string place_text() {
  return fmt::format("{}\n{}\n{}\n{}", PLACE_1.text(), PLACE_2.text(), PLACE_3.text(), PLACE_4.text());
}

std::string measure_first(std::size_t raw_step) {
  return fmt::format(fmt::runtime(i18n::pick({"Mesurez d’abord (étape {}).", "Measure first (step {}).",
                                              "Zuerst messen (Schritt {}).", "Mål først (steg {})."})),
                     raw_step);
}

std::vector<measurement::Side> offered_sides(const measurement::Amps& amps) {
  const auto& system = amps.system();
  const bool subs_for_both = measurement::all_subs(system) &&
                             std::none_of(system.slots.begin(), system.slots.end(), [](const auto& s) { return s.sided(); });
  std::vector<measurement::Side> sides;
  for (const auto side : {measurement::Side::Left, measurement::Side::Right}) {
    if (!subs_for_both || measurement::present(amps, side)) sides.push_back(side);
  }
  return sides;
}

}  // namespace app::measure_view
