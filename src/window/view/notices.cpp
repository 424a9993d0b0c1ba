/*
 * Turns the state of the connected units into notices by walking the link's list and taking the
 * first cause that applies to each. An interrupted, locked restore comes before an unrecognised
 * unit, and both come before ordinary messages. Nothing is stored between calls, so a notice
 * disappears once its cause does.
 */
#include "window/view/notices.hpp"

#include <fmt/format.h>

#include "link/gate.hpp"
#include "products/models/models.hpp"
#include "text/i18n_format.hpp"
#include "window/dialogs/unknown_unit.hpp"
#include "window/view/labels.hpp"
#include "window/view/notices_texts.hpp"

namespace app::view {
namespace {

using namespace notices_texts;

std::string unit_message(std::string_view label, std::string_view text) {
  return i18n::format_current(SPEAKER_MESSAGE, label, text);
}

}  // namespace

bool demo_base_warning(const device::Devices& devices, const std::optional<BaseInfo>& base) {
  // A SHA-256 digest in hexadecimal has 64 characters; the length test keeps an empty or partial
  // digest from ever counting as a match.
  return !devices.link_state().devices.empty() && base && base->digest.size() == 64 &&
         base->digest == device::DEMO_BASE_SHA256 && !devices.demo();
}

std::vector<UnitNotice> unit_notices(const device::Devices& devices, const device::Devices::Base& base) {
  std::vector<UnitNotice> out;
  const auto listed = devices.link_state().devices;  // a copy: the chain reads the manager meanwhile
  const auto assignment = devices.assignment();
  for (const auto& s : listed) {
    const auto it = devices.units().find(s.descriptor.path);
    // A listed path may have no unit entry; it is skipped, since everything below reads that
    // entry.
    if (it == devices.units().end()) continue;
    const device::Unit& unit = it->second;
    const std::string label = unit_label(devices, s);
    const std::string serial = amplink::trimmed_serial(s.identity.serial);
    if (unit.restore && unit.restore->locked) {
      out.push_back({UnitNotice::Kind::Password, s.descriptor.path, i18n::format_current(INTERRUPTED_LOCKED, label),
                     std::nullopt});
      continue;
    }
    if (!unit.recognised) {
      UnitNotice n{UnitNotice::Kind::Unknown, s.descriptor.path,
                   unknown_unit_text(s, serial, s.identity.variant.name()), std::nullopt};
      // The naming refusal travels beside the main text instead of replacing it, so both can be
      // shown.
      if (auto refused = amplink::naming_refusal(s.identity)) n.naming = unit_message(label, refused->text());
      out.push_back(std::move(n));
      continue;
    }
    std::optional<std::string> text;
    // A write refusal settles the text at once: placement, warning, misfit and problem are not
    // looked at.
    if (auto refused = amplink::write_refusal_for(s.identity, s.declared)) {
      text = std::string(refused->text());
    } else {
      const auto place = assignment.find(s.descriptor.path);
      // A unit whose assignment holds a message instead of a place gets no notice here, even if it
      // has a warning or a problem.
      if (place != assignment.end() && std::holds_alternative<i18n::Message>(place->second)) continue;
      if (unit.warning) {
        text = std::string(unit.warning->message().text());
      } else if (base) {
        // The loaded base is compared with the unit's name only when there is no warning.
        if (auto misfit = models::misfit(base->speaker_model(), unit.named)) text = std::string(misfit->text());
      }
      // The problem ranks last and only fills a text still missing, so it never hides a warning or
      // misfit.
      if (!text && unit.problem) text = std::string(unit.problem->text());
    }
    if (text) out.push_back({UnitNotice::Kind::Message, s.descriptor.path, unit_message(label, *text), std::nullopt});
  }
  return out;
}

}  // namespace app::view
