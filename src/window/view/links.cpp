/*
 * Orders places and speakers from left to right and chooses their labels. Both rest on one test,
 * whether all outputs of a slot share a side that is left or right: side_key turns its answer into
 * the number the two sorts compare, and units_label uses it to choose between a side name and a
 * slot name.
 */
#include "window/view/links.hpp"

#include <algorithm>
#include <numeric>

#include "text/i18n.hpp"
#include "text/text.hpp"
#include "window/view/links_texts.hpp"

namespace app::view {
namespace {

using namespace links_texts;

using speaker_system::Side;

// The side every output of the slot lies on, when they share one that is left or right.
std::optional<Side> one_side(const speaker_system::Slot& slot) {
  if (slot.outputs.empty()) return std::nullopt;
  const Side s = slot.outputs.front().side;
  if (s == Side::Both) return std::nullopt;
  for (const auto& o : slot.outputs) {
    if (o.side != s) return std::nullopt;
  }
  return s;
}

}  // namespace

int side_key(const speaker_system::Slot& slot) {
  const auto s = one_side(slot);
  // No single side covers three cases: no outputs, a first output on both sides, or differing
  // sides.
  if (!s) return 1;
  return *s == Side::Left ? 0 : 2;
}

std::string slot_label(const speaker_system::System& system, std::size_t slot) {
  return text::capitalised(system.slot_names(slot).text());
}

std::string units_label(const speaker_system::System& system, std::span<const std::size_t> slots) {
  if (slots.empty()) return {};
  const auto first = one_side(system.slots.at(slots.front()));
  if (!first) return slot_label(system, slots.front());
  // A lone left slot keeps its own label; two left slots give "Left", and a left with a right
  // gives the first slot's label.
  const bool all_same = slots.size() >= 2 && std::all_of(slots.begin(), slots.end(), [&](std::size_t s) {
                          return one_side(system.slots.at(s)) == first;
                        });
  if (!all_same) return slot_label(system, slots.front());
  return std::string(*first == Side::Left ? i18n::pick(LEFT_UNITS) : i18n::pick(RIGHT_UNITS));
}

std::vector<std::size_t> ordered_slots(const speaker_system::System& system) {
  std::vector<std::size_t> out(system.slots.size());
  std::iota(out.begin(), out.end(), std::size_t{0});
  std::stable_sort(out.begin(), out.end(),
                   [&](std::size_t a, std::size_t b) { return side_key(system.slots[a]) < side_key(system.slots[b]); });
  return out;
}

std::vector<std::vector<std::size_t>> ordered_speakers(const speaker_system::System& system) {
  auto speakers = system.speakers();
  // Only the first slot counts, so a speaker whose slots lie right, then left sorts with key 2; an
  // empty one goes in the middle.
  const auto key = [&](const std::vector<std::size_t>& s) { return s.empty() ? 1 : side_key(system.slots.at(s.front())); };
  std::stable_sort(speakers.begin(), speakers.end(), [&](const auto& a, const auto& b) { return key(a) < key(b); });
  return speakers;
}

}  // namespace app::view
