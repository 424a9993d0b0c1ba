#include "window/view/placement.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"

namespace app::view {
namespace {

std::string counted(std::size_t n, const i18n::Texts& one, const i18n::Texts& many) {
  return n == 1 ? std::string(i18n::pick(one)) : i18n::format_current(many, n);
}

}  // namespace

std::string detected(std::size_t speakers, std::size_t subs) {
  const std::string speaker_part =
      speakers == 0 ? std::string()
                    : counted(speakers, {"1 enceinte", "1 speaker", "1 Lautsprecher", "1 høyttaler"},
                              {"{} enceintes", "{} speakers", "{} Lautsprecher", "{} høyttalere"});
  const std::string sub_part =
      subs == 0 ? std::string()
                : counted(subs, {"1 subwoofer", "1 subwoofer", "1 Subwoofer", "1 subwoofer"},
                          {"{} subwoofers", "{} subwoofers", "{} Subwoofer", "{} subwoofere"});
  if (!speaker_part.empty() && !sub_part.empty()) {
    return i18n::format_current(
        {"{} et {} détectés", "{} and {} detected", "{} und {} erkannt", "{} og {} funnet"},
        speaker_part, sub_part);
  }
  const std::string& part = speaker_part.empty() ? sub_part : speaker_part;
  if (part.empty()) return {};
  if (i18n::current() == 0) {
    // French agrees the participle with the part: feminine for speakers, plural from two units.
    return fmt::format("{} détecté{}{}", part, speaker_part.empty() ? "" : "e", speakers + subs >= 2 ? "s" : "");
  }
  return i18n::format_current({"{}", "{} detected", "{} erkannt", "{} funnet"}, part);
}

bool silent(const amplink::DeviceSnapshot& unit) {
  using ampwire::model::FirmwareVersion;
  const FirmwareVersion bundle = unit.identity.info.bundle;
  if (unit.identity.model == ampwire::model::Model::Zev3_224) return bundle < FirmwareVersion{1, 21};
  return unit.identity.info.protocol.app < 5 || bundle < FirmwareVersion{5, 81};
}

bool subs_for_both_sides(const speaker_system::System& system) {
  const bool one_sided = std::any_of(system.slots.begin(), system.slots.end(), [](const auto& slot) {
    return !slot.outputs.empty() && slot.sided();
  });
  return one_sided && !system.shared_subs().empty();
}

std::string placed_text(std::size_t speakers, std::size_t subs, const speaker_system::System& system) {
  if (speakers == 0) {
    return counted(subs,
                   {"✔ 1 sub seul identifié : seul le grave est mesuré et corrigé",
                    "✔ 1 sub alone identified: only the bass is measured and corrected",
                    "✔ 1 Sub allein erkannt: nur der Bass wird gemessen und korrigiert",
                    "✔ 1 sub alene identifisert: bare bassen måles og korrigeres"},
                   {"✔ {} subs seuls identifiés : seul le grave est mesuré et corrigé",
                    "✔ {} subs alone identified: only the bass is measured and corrected",
                    "✔ {} Subs allein erkannt: nur der Bass wird gemessen und korrigiert",
                    "✔ {} suber alene identifisert: bare bassen måles og korrigeres"});
  }
  const auto plain = [&] {
    return i18n::format_current(
        {"✔ {} enceinte(s) et {} sub(s) identifiés", "✔ {} speaker(s) and {} sub(s) identified",
         "✔ {} Lautsprecher und {} Sub(s) erkannt", "✔ {} høyttaler(e) og {} sub(er) identifisert"},
        speakers, subs);
  };
  if (speakers == 1) return plain();
  if (subs == 1) {
    return i18n::format_current({"✔ {} enceintes et 1 sub pour les deux côtés identifiés",
                                 "✔ {} speakers and 1 sub for both sides identified",
                                 "✔ {} Lautsprecher und 1 Sub für beide Seiten erkannt",
                                 "✔ {} høyttalere og 1 sub for begge sider identifisert"},
                                speakers);
  }
  if (subs_for_both_sides(system)) {
    return i18n::format_current({"✔ {} enceintes et {} subs pour les deux côtés identifiés",
                                 "✔ {} speakers and {} subs for both sides identified",
                                 "✔ {} Lautsprecher und {} Subs für beide Seiten erkannt",
                                 "✔ {} høyttalere og {} suber for begge sider identifisert"},
                                speakers, subs);
  }
  return plain();
}

}  // namespace app::view
