/*
 * Turns the state of the link, the measurement and the configuration into the texts and bounds
 * that the card draws. sub_refusals counts the units and gathers their refusals, sub_shown folds
 * those with the delay range into one SubShown, and the three lock functions read only that
 * result. Delays are held in whole samples and become milliseconds only through the two
 * conversions.
 */
#include "window/cards/sub_card.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "base/numbers.hpp"
#include "text/text.hpp"
#include "window/cards/sub_card_texts.hpp"

namespace app::measure_view {
namespace {

using namespace sub_card_texts;

// Samples in a second, shared by both conversions: 1 ms is 93.75 samples, and 10 samples are about
// 0.107 ms.
constexpr double DSP_RATE_HZ = 93'750.0;

// A refusal, a clause made to follow a unit's name, as a sentence of its own: capitalised and
// ended.
std::string sentence(std::string_view clause) {
  auto text = text::capitalised(clause);
  const bool ended = text.ends_with('.') || text.ends_with('!') || text.ends_with('?') || text.ends_with("\u2026");
  if (!text.empty() && !ended) text += '.';
  return text;
}

}  // namespace

bool has_subs(const speaker_system::System& system) {
  return std::ranges::any_of(system.slots, [](const speaker_system::Slot& slot) {
    return std::ranges::any_of(slot.outputs, [](const auto& o) { return o.way == speaker_system::Way::Sub; });
  });
}

SubRefusals sub_refusals(const device::Devices& devices,
                         const std::function<device::Refusal(const amplink::DeviceSnapshot&)>& refusal) {
  SubRefusals out;
  for (const auto& snapshot : devices.link_state().devices) {
    ++out.connected;
    // Equal refusals from two units both stay, because sub_shown compares the length of this list
    // with the number of units.
    if (auto refused = refusal(snapshot)) out.each.push_back(std::move(*refused));
  }
  return out;
}

SubShown sub_shown(const SubRefusals& refusals, const SubDelayRange& range, std::int64_t delay, bool measured,
                   const std::optional<std::pair<bool, i18n::Message>>& note) {
  SubShown shown;
  for (const auto& refusal : refusals.each) {
    auto text = sentence(refusal.text());
    // Compared as finished sentences, so units that refuse in the same words give one line, at the
    // place of the first.
    if (std::ranges::find(shown.refusals, text) == shown.refusals.end()) shown.refusals.push_back(std::move(text));
  }
  // Must come before the comparison of the two counts: without units both are 0 and equal, and
  // front() would be called on an empty list.
  if (refusals.connected == 0) {
    shown.lock = std::string(NO_UNIT.text());
  } else if (refusals.each.size() == refusals.connected) {
    // Every unit refuses: whatever the card set would stay on screen and never reach them.
    shown.lock = shown.refusals.front();
  } else if (!range) {
    shown.lock = std::string(NO_BASE.text());
  }
  if (!measured) shown.unmeasured = std::string(UNMEASURED.text());
  // Two layers: the outer optional is empty without a base configuration, and then neither bounds
  // nor refusal is set; the inner one holds either the bounds or the refusal.
  if (range && *range) {
    shown.range = **range;
  } else if (range) {
    shown.range_refusal = std::string(range->error().text());
  }
  shown.delay = delay;
  if (note) shown.note = SubShown::Note{note->first, std::string(note->second.text())};
  return shown;
}

std::optional<std::string> level_lock(const SubShown& shown) {
  // The lock of the whole card comes first, so a missing measurement is named only once the
  // settings could reach a unit.
  if (shown.lock) return shown.lock;
  return shown.unmeasured;
}

std::optional<std::string> align_lock(const SubShown& shown) {
  if (auto why = level_lock(shown)) return why;
  return shown.range_refusal;
}

std::optional<std::string> delay_lock(const SubShown& shown) {
  // A missing measurement does not count here: the delay can be set by hand before measuring.
  if (shown.lock) return shown.lock;
  return shown.range_refusal;
}

double delay_ms(double samples) { return samples * 1000.0 / DSP_RATE_HZ; }

double delay_samples(double ms) { return ms * DSP_RATE_HZ / 1000.0; }

std::optional<std::int64_t> settled_delay(double samples, std::pair<std::int64_t, std::int64_t> range) {
  // NaN has no place in an ordering, so it is turned away before the clamp. With the range 0 to
  // 1000, 140.6 settles at 141 and 1003.6 at 1000; the lower bound must not exceed the upper.
  if (std::isnan(samples)) return std::nullopt;
  return std::clamp(base::round_saturate<std::int64_t>(samples), range.first, range.second);
}

}  // namespace app::measure_view
