/*
 * Works out what the measurement cards say and offer, from the settings, the results and the
 * units, and keeps no state of its own. The raw card asks first whether one-side mode holds, then
 * which side is chosen, and only then names its cable; the positions list takes its indices from
 * `positions_of` and its labels from `position_label`. The naming mode is read anew on each call,
 * so a change shows the next time a text is built.
 */
#include "window/cards/measure_cards.hpp"

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "text/i18n_format.hpp"
#include "window/cards/measure_cards_texts.hpp"

namespace app::measure_view {
namespace {

using namespace measure_cards_texts;

}  // namespace

bool one_side_mode(const measurement::MeasureSettings& settings, bool expert_or_admin) {
  return expert_or_admin && settings.sync == measurement::Sync::LoopbackOneSide;
}

std::optional<measurement::Side> one_side_chosen(const std::array<bool, 2>& sides) {
  if (sides[0] == sides[1]) return std::nullopt;
  return sides[0] ? measurement::Side::Left : measurement::Side::Right;
}

// The place goes in as a whole message, so each language gets its own grammatical form; channel 0
// reads "Output 1".
i18n::Message cable_hint(measurement::Side side, std::uint64_t channel) {
  const bool left = side == measurement::Side::Left;
  const auto& place = [&]() -> const i18n::Message& {
    switch (measurement::NAMING.load(std::memory_order_relaxed)) {
      case measurement::Naming::SidedSubs: return left ? OF_LEFT_SUBS : OF_RIGHT_SUBS;
      case measurement::Naming::OneSub: return OF_SUBWOOFER;
      case measurement::Naming::Subs: return OF_SUBWOOFERS;
      default: return left ? OF_LEFT_SPEAKER : OF_RIGHT_SPEAKER;
    }
  }();
  return i18n::format(OUTPUT_HINT, channel + 1, place);
}

i18n::Message final_side_hint(measurement::Side side, std::uint64_t channel, std::size_t raw_step) {
  return i18n::format(FINAL_SIDE_HINT, measurement::speaker(side), channel + 1, raw_step);
}

// Sided subs fall under the default and read "Left" or "Right", unlike in `cable_hint`.
std::string side_word(measurement::Side side) {
  switch (measurement::NAMING.load(std::memory_order_relaxed)) {
    case measurement::Naming::OneSub: return "Sub";
    case measurement::Naming::Subs: return std::string(SUBS.text());
    default: return std::string((side == measurement::Side::Left ? LEFT : RIGHT).text());
  }
}

// Two empty optionals compare equal, which is how no side finds the recordings of unknown target.
// The indices hold only until the recordings change.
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
  // Counts up to and including this recording: with targets left, right, left, index 2 gives "Left
  // 2".
  for (std::size_t i = 0; i <= recording; ++i) n += results.side_of(*results.recordings[i]) == side ? 1 : 0;
  return fmt::format("{} {}", side ? side_word(*side) : std::string(), n);
}

std::string place_text() {
  return fmt::format("{}\n{}\n{}\n{}", PLACE_1.text(), PLACE_2.text(), PLACE_3.text(), PLACE_4.text());
}

std::string measure_first(std::size_t raw_step) {
  return i18n::format_current(MEASURE_FIRST, raw_step);
}

std::vector<measurement::Side> offered_sides(const measurement::Amps& amps) {
  const auto& system = amps.system();
  const bool subs_for_both = measurement::all_subs(system) &&
                             std::none_of(system.slots.begin(), system.slots.end(), [](const auto& s) { return s.sided(); });
  std::vector<measurement::Side> sides;
  for (const auto side : {measurement::Side::Left, measurement::Side::Right}) {
    // Speakers are listed even when absent, and the choice then greys them out; an absent side of
    // unsided subs is dropped.
    if (!subs_for_both || measurement::present(amps, side)) sides.push_back(side);
  }
  return sides;
}

}  // namespace app::measure_view
