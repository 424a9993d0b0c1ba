/*
 * Turns steps, sides and times into the words shown or written, and tells which side the connected
 * units stand on. The presence tests share one path: each connected unit's key goes through
 * `placed_side`, which finds its place and reads the side from it. Side labels depend on the
 * shared `NAMING`, read afresh at each call, so a label built earlier keeps the wording of the
 * mode it was built in.
 */
#include "app/measure/steps.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "app/measure/steps_texts.hpp"
#include "products/product.hpp"
#include "text/i18n_format.hpp"

namespace app::measurement {

using namespace steps_texts;

i18n::Message short_label(Step step) {
  switch (step) {
    case Step::Identify:
      return i18n::format(STEP_IDENTIFY);
    case Step::Connection:
      return i18n::format(STEP_CONNECTION);
    case Step::Raw:
      return i18n::format(STEP_RAW);
    case Step::Target:
      return i18n::format(STEP_TARGET);
    case Step::Sub: return i18n::Message::same("Sub");
    case Step::Equaliser:
      return i18n::format(STEP_EQUALISER);
    case Step::Final:
      return i18n::format(STEP_FINAL);
  }
  return {};
}

// The list fixes the order and the conditions only leave steps out: without units to identify,
// with an own target and in placement mode, the result is Connection, Raw, Target, Equaliser,
// Final.
std::vector<Step> shown(bool identify, bool own_target, bool placement) {
  std::vector<Step> out;
  for (const auto step : {Step::Identify, Step::Connection, Step::Raw, Step::Target, Step::Sub, Step::Equaliser,
                          Step::Final}) {
    if (step == Step::Identify && !identify) continue;
    if (step == Step::Target && !own_target) continue;
    if (step == Step::Sub && placement) continue;
    out.push_back(step);
  }
  return out;
}

i18n::Message speaker(Side side) {
  const bool left = side == Side::Left;
  // Relaxed order is enough because the mode stands alone: no other data is read on the strength
  // of it.
  switch (NAMING.load(std::memory_order_relaxed)) {
    case Naming::SidedSubs:
      return left ? i18n::format(LEFT_SUBS) : i18n::format(RIGHT_SUBS);
    case Naming::OneSub: return i18n::Message::same("Subwoofer");
    case Naming::Subs:
      return i18n::format(SUBWOOFERS);
    default:
      return left ? i18n::format(LEFT_SPEAKER) : i18n::format(RIGHT_SPEAKER);
  }
}

std::string_view debug_name(Side side) { return side == Side::Left ? "Left" : "Right"; }

bool all_subs(const speaker_system::System& system) {
  // `all_of` is true for an empty range, hence the separate test for places. A place without a
  // product makes the answer false.
  return !system.slots.empty() && std::all_of(system.slots.begin(), system.slots.end(), [](const auto& slot) {
    return slot.product && slot.product->role == product::Role::Sub;
  });
}

std::optional<Side> placed_side(const Amps& amps, std::string_view key) {
  const auto slot = amps.slot_of(key);
  const auto& system = amps.system();
  // The place number is checked against the current system before it is used as an index.
  if (!slot || *slot >= system.slots.size()) return std::nullopt;
  const auto side = system.slots[*slot].side();
  if (side == speaker_system::Side::Left) return Side::Left;
  if (side == speaker_system::Side::Right) return Side::Right;
  if (all_subs(system)) return Side::Left;
  return std::nullopt;
}

namespace {
bool present_where(const Amps& amps, Side side, bool read) {
  return std::any_of(amps.connected().begin(), amps.connected().end(), [&](const auto& snapshot) {
    const auto& key = snapshot.descriptor.path;
    const auto* unit = amps.unit(key);
    // A unit without a side gives nullopt, which equals neither side, so it never counts as
    // present.
    return (read ? !device::unread(unit) : unit != nullptr) && placed_side(amps, key) == side;
  });
}
}  // namespace

bool present(const Amps& amps, Side side) { return present_where(amps, side, false); }

bool both_ready(std::span<const Side> sides, const Amps& amps) {
  // An empty list of sides gives true.
  return std::all_of(sides.begin(), sides.end(), [&](Side side) { return present_where(amps, side, true); });
}

namespace {
// The cast to unsigned char is needed: `tolower` is undefined for negative values, which bytes
// above 127 become where char is signed.
std::string lower(std::string text) {
  // The labels' capitals are all ASCII; bytes of other characters are left alone.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

i18n::Message missing_reference(Side side) {
  const auto label = speaker(side);
  // The label lands in the middle of a sentence, so its capitals are lowered in each language
  // separately.
  return i18n::format(REFERENCE_MISSING,
                      i18n::per_language([&](i18n::Lang lang) { return lower(std::string(label.in(lang))); }));
}

i18n::Message nothing_to_measure() { return i18n::format(NOTHING_TO_MEASURE); }

std::string stamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto seconds = floor<std::chrono::seconds>(when).time_since_epoch();
  // Flooring first turns even a fraction of a second before 1970 into -1, which this then raises
  // to zero.
  if (seconds.count() < 0) seconds = std::chrono::seconds(0);
  const sys_seconds at(seconds);
  const auto day = floor<days>(at);
  const year_month_day date(day);
  // What is left after the whole days is the time since midnight: 90061 seconds are one day and
  // 3661 seconds, stamped 1970-01-02_01-01-01.
  const hh_mm_ss time(at - day);
  return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

}  // namespace app::measurement
