/*
 * Decides whether a speaker system can be handled side by side, and words the outcome of an
 * equalisation in the interface language. The sentence is built in layers: applied_text puts the
 * sub level first, then whatever balance_text reports for the monitors and subs, and falls back to
 * a bare confirmation when every level is zero or absent. Nothing here keeps state between calls.
 */
#include "app/cards/auto_eq.hpp"
#include "app/cards/words.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "app/text.hpp"
#include "i18n.hpp"

namespace app::measure_view {
namespace {

const i18n::Message LEFT_SPEAKER("enceinte gauche", "left speaker", "linker Lautsprecher", "venstre høyttaler");
const i18n::Message RIGHT_SPEAKER("enceinte droite", "right speaker", "rechter Lautsprecher", "høyre høyttaler");
const i18n::Message LEFT_SUB("sub gauche", "left sub", "linker Sub", "venstre sub");
const i18n::Message RIGHT_SUB("sub droit", "right sub", "rechter Sub", "høyre sub");
const i18n::Message APPLIED("Égaliseur appliqué.", "Equaliser applied.", "Equalizer angewendet.", "Equalizer brukt.");
const i18n::Message APPLIED_WITH("Égaliseur appliqué, {}.", "Equaliser applied, {}.", "Equalizer angewendet, {}.",
                                 "Equalizer brukt, {}.");
const i18n::Message SUB("sub {}", "sub {}", "Sub {}", "sub {}");

// The first letter in capitals: every side name of the four languages starts with a plain one.
std::string capitalised(std::string s) {
  // Only ASCII a to z is changed, so a name starting with a multi-byte UTF-8 letter passes through
  // intact.
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

}  // namespace

bool per_side(const speaker_system::System& system, bool per_unit) {
  const bool some_sided = std::any_of(system.slots.begin(), system.slots.end(), [](const auto& s) { return s.sided(); });
  // A sub shared by sided speakers belongs to neither side, which rules out separate handling
  // whatever per_unit says.
  if (some_sided && !system.shared_subs().empty()) return false;
  if (measure::all_subs(system) && !some_sided) return false;
  for (const auto& coupling : system.couplings()) {
    if (coupling.outputs.empty()) continue;
    const auto first = system.speaker_of(coupling.outputs.front().slot);
    for (const auto& member : coupling.outputs) {
      // One coupling whose outputs reach two different speakers ties them together, so they cannot
      // be treated apart.
      if (system.speaker_of(member.slot) != first) return false;
    }
  }
  return per_unit && system.slots.size() > 1;
}

std::optional<std::string> balance_text(const SidePair& monitors_db, const SidePair& subs_db, bool capitalise) {
  std::vector<std::string> parts;
  const auto add = [&](const SidePair& pair, const i18n::Message& left, const i18n::Message& right) {
    if (!pair) return;
    // Zero sides are left out: with monitors at (-2, 0) and no sub pair, only the left speaker is
    // named.
    if (pair->first != 0) parts.push_back(fmt::format("{} {}", left.text(), signed_db(pair->first)));
    if (pair->second != 0) parts.push_back(fmt::format("{} {}", right.text(), signed_db(pair->second)));
  };
  add(monitors_db, LEFT_SPEAKER, RIGHT_SPEAKER);
  add(subs_db, LEFT_SUB, RIGHT_SUB);
  if (parts.empty()) return std::nullopt;
  auto joined = fmt::format("{}", fmt::join(parts, ", "));
  return capitalise ? capitalised(std::move(joined)) : joined;
}

std::string applied_text(double sub_level_db, const SidePair& monitors_db, const SidePair& subs_db) {
  std::vector<std::string> parts;
  if (sub_level_db != 0) parts.push_back(fmt::format(fmt::runtime(SUB.text()), signed_db(sub_level_db)));
  // Not capitalised, since the balance lands mid-sentence, after the comma in APPLIED_WITH.
  if (auto balance = balance_text(monitors_db, subs_db, false)) parts.push_back(std::move(*balance));
  if (parts.empty()) return std::string(APPLIED.text());
  return fmt::format(fmt::runtime(APPLIED_WITH.text()), fmt::join(parts, ", "));
}

// The switch is at exactly 1000, which is shown as 1 kHz; the no-break space keeps number and unit
// on one line.
std::string band_bound(double hz) {
  if (hz < 1000) return text::number(0, false, hz) + "\u00a0Hz";
  return text::number(0, false, hz / 1000) + "\u00a0kHz";
}

}  // namespace app::measure_view
