/*
 * Words the counts of speakers and subwoofers, and decides from firmware and system layout which
 * units are silent and which sentence fits a placement. Singular and plural are separate texts,
 * chosen before any sentence is put together, because the languages inflect differently.
 */
#include "window/view/placement.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "window/view/placement_texts.hpp"

namespace app::view {
namespace {

using namespace placement_texts;

// Only 1 takes the singular, which is used without formatting; 0 takes the plural, so callers that
// want nothing for zero test for it first.
std::string counted(std::size_t n, const i18n::Texts& one, const i18n::Texts& many) {
  return n == 1 ? std::string(i18n::pick(one)) : i18n::format_current(many, n);
}

}  // namespace

std::string detected(std::size_t speakers, std::size_t subs) {
  const std::string speaker_part = speakers == 0 ? std::string() : counted(speakers, ONE_SPEAKER, SPEAKERS);
  const std::string sub_part = subs == 0 ? std::string() : counted(subs, ONE_SUBWOOFER, SUBWOOFERS);
  if (!speaker_part.empty() && !sub_part.empty()) {
    return i18n::format_current(BOTH_DETECTED, speaker_part, sub_part);
  }
  // At most one part is filled here, so the sum of both counts is that part's own count. In
  // French, 1 speaker gives "détectée", 2 speakers "détectées" and 2 subwoofers "détectés".
  const std::string& part = speaker_part.empty() ? sub_part : speaker_part;
  if (part.empty()) return {};
  if (i18n::current() == 0) {
    // French agrees the participle with the part: feminine for speakers, plural from two units.
    return fmt::format("{} détecté{}{}", part, speaker_part.empty() ? "" : "e", speakers + subs >= 2 ? "s" : "");
  }
  return i18n::format_current(DETECTED, part);
}

bool silent(const amplink::DeviceSnapshot& unit) {
  using ampwire::model::FirmwareVersion;
  const FirmwareVersion bundle = unit.identity.info.bundle;
  // This model is judged by its bundle alone and must return here, before the protocol test and
  // the different threshold used for the others.
  if (unit.identity.model == ampwire::model::Model::Zev3_224) return bundle < FirmwareVersion{1, 21};
  // Either condition is enough: protocol app 4 means silent whatever the bundle.
  return unit.identity.info.protocol.app < 5 || bundle < FirmwareVersion{5, 81};
}

bool subs_for_both_sides(const speaker_system::System& system) {
  const bool one_sided = std::any_of(system.slots.begin(), system.slots.end(), [](const auto& slot) {
    // A slot without outputs does not count, even when it is sided.
    return !slot.outputs.empty() && slot.sided();
  });
  return one_sided && !system.shared_subs().empty();
}

std::string placed_text(std::size_t speakers, std::size_t subs, const speaker_system::System& system) {
  if (speakers == 0) {
    return counted(subs, ONE_SUB_ALONE, SUBS_ALONE);
  }
  const auto plain = [&] { return i18n::format_current(IDENTIFIED, speakers, subs); };
  if (speakers == 1) return plain();
  // A single subwoofer beside two or more speakers gets the both-sides wording without consulting
  // the system; only other counts depend on its layout.
  if (subs == 1) {
    return i18n::format_current(SPEAKERS_ONE_SUB_BOTH_SIDES, speakers);
  }
  if (subs_for_both_sides(system)) {
    return i18n::format_current(SPEAKERS_SUBS_BOTH_SIDES, speakers, subs);
  }
  return plain();
}

}  // namespace app::view
