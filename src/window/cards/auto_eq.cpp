/*
 * Turns the figures of an automatic equaliser proposal into the sentences shown before, during and
 * after its acceptance, in the current language. Figures become text first and are then set into
 * translated messages, and a level change of exactly 0 is left out rather than printed. The
 * applied sentence builds on the balance wording, and the deviation text on the band bounds. No
 * state is kept between calls.
 */
#include "window/cards/auto_eq.hpp"
#include "window/cards/words.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"
#include "window/cards/auto_eq_texts.hpp"

namespace app::measure_view {
namespace {

using namespace auto_eq_texts;

}  // namespace

// Speakers come before subs, and left before right within each pair. An absent pair adds nothing,
// and a side at 0 is skipped by itself: speakers at (0, -1.5) with no sub pair give only the right
// speaker's part.
std::optional<std::string> balance_text(const SidePair& monitors_db, const SidePair& subs_db, bool capitalise) {
  std::vector<std::string> parts;
  const auto add = [&](const SidePair& pair, const i18n::Message& left, const i18n::Message& right) {
    if (!pair) return;
    if (pair->first != 0) parts.push_back(fmt::format("{} {}", left.text(), signed_db(pair->first)));
    if (pair->second != 0) parts.push_back(fmt::format("{} {}", right.text(), signed_db(pair->second)));
  };
  add(monitors_db, LEFT_SPEAKER, RIGHT_SPEAKER);
  add(subs_db, LEFT_SUB, RIGHT_SUB);
  if (parts.empty()) return std::nullopt;
  auto joined = fmt::format("{}", fmt::join(parts, ", "));
  return capitalise ? text::capitalised(joined) : joined;
}

// The balance is asked for without a capital because it lands in the middle of a sentence, after
// the comma of APPLIED_WITH. With a sub level of 0 and no balance, the plain APPLIED sentence is
// used, so no comma is left dangling.
std::string applied_text(double sub_level_db, const SidePair& monitors_db, const SidePair& subs_db) {
  std::vector<std::string> parts;
  if (sub_level_db != 0) parts.push_back(i18n::format_current(SUB, signed_db(sub_level_db)));
  if (auto balance = balance_text(monitors_db, subs_db, false)) parts.push_back(std::move(*balance));
  if (parts.empty()) return std::string(APPLIED.text());
  return i18n::format_current(APPLIED_WITH, fmt::join(parts, ", "));
}

// The target phrase is built first, then set into the sentence for one or both speakers. Step 3 is
// printed as 3, with no offset added.
std::string start_hover(bool per_side, std::optional<std::size_t> target_step) {
  const std::string towards =
      target_step ? i18n::format_current(TOWARDS_STEP, *target_step) : std::string(TOWARDS.text());
  return i18n::format_current(per_side ? ONE_PER_SPEAKER : ONE_FOR_BOTH, towards);
}

// A side without `several` is ignored, so a lone proposal keeps the bare title.
std::string draft_title(const DraftShown& shown) {
  if (shown.several && shown.side) return fmt::format("{} · {}", TITLE.text(), *shown.side);
  return std::string(TITLE.text());
}

std::string deviation_text(const DraftShown& shown) {
  const auto figure = [](double db) { return text::number(1, false, db) + "\u00a0dB"; };
  return fmt::format("{}\n\n{}",
                     i18n::format_current(DEVIATION, band_bound(shown.band_hz.first),
                                          band_bound(shown.band_hz.second),
                                          figure(shown.rms_before_db), figure(shown.rms_after_db)),
                     NOTHING_SENT.text());
}

// The switch to kilohertz is at 1000 itself, and neither branch prints decimals: 999 gives "999
// Hz", 1000 gives "1 kHz" and 20000 gives "20 kHz".
std::string band_bound(double hz) {
  if (hz < 1000) return text::number(0, false, hz) + "\u00a0Hz";
  return text::number(0, false, hz / 1000) + "\u00a0kHz";
}

}  // namespace app::measure_view
