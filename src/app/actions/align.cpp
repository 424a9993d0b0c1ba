// The subwoofers' delay and level set from the raw measurement, the range of delays the
// amplifiers allow, and the warning about rear level knobs set apart.
#include <algorithm>
#include <cmath>
#include <limits>

#include "align/alignment.hpp"
#include "app/actions/messages.hpp"
#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "text/text.hpp"

namespace app {
namespace {

// The same range as align::SUB_LEVEL_MIN_DB and SUB_LEVEL_MAX_DB; the two pairs have to change
// together.
constexpr double SUB_GAIN_MIN_DB = -15.0;
constexpr double SUB_GAIN_MAX_DB = 6.0;
constexpr double KNOBS_APART_DB = 0.5;

// The place as the subwoofer card labels it (its name with a capital), in every language: the
// note outlives a change of language.
i18n::Message slot_label(const speaker_system::System& system, std::size_t slot) {
  auto label = system.slot_names(slot);
  for (auto* text : {&label.fr, &label.en, &label.de, &label.nb}) *text = text::capitalised(*text);
  return label;
}

}  // namespace

// Clamps first, then rounds to 0.1 dB: −3.27 becomes −3.3 and 9 becomes 6. NaN would pass through
// both steps, so it is turned into 0 beforehand.
double App::limit_sub_gain(double db) {
  if (std::isnan(db)) return 0.0;
  const double rounded = std::round(std::clamp(db, SUB_GAIN_MIN_DB, SUB_GAIN_MAX_DB) * 10.0) / 10.0;
  // Rounding −0.04 gives −0.0, which compares equal to 0.0; returning a plain 0.0 drops the sign.
  return rounded == 0.0 ? 0.0 : rounded;
}

// Intersects the delay ranges of the connected units, each with the preset it is playing. The
// result has three states: nothing without a base, an error when an encoder is refused or the
// ranges do not meet, else the lowest and highest delay, both included.
App::DelayRange App::delay_range() {
  const auto& reported = devices_.link_state().devices;
  std::uint8_t preset = 1;
  if (!reported.empty()) {
    const auto master = std::find_if(reported.begin(), reported.end(),
                                     [](const auto& d) { return (d.status.options.value & 4) == 0; });
    preset = device::current_preset(master != reported.end() ? master->status : reported.front().status);
  }
  std::vector<std::pair<std::optional<std::size_t>, std::uint8_t>> entries;
  for (const auto& d : reported) {
    if (const auto slot = devices_.slot_of(d.descriptor.path)) entries.emplace_back(*slot, device::current_preset(d.status));
  }
  // With no unit matched to a place, one entry without a place stands in, using the preset found
  // above, or 1 when no unit is reported.
  if (entries.empty()) entries.emplace_back(std::nullopt, preset);
  if (!base_) return std::nullopt;

  // The widest bounds, so the first entry replaces both. Ranges of −100 to 300 and −50 to 400
  // leave −50 to 300.
  std::int64_t lo = std::numeric_limits<std::int64_t>::min();
  std::int64_t hi = std::numeric_limits<std::int64_t>::max();
  for (const auto& [slot, played] : entries) {
    auto encoder = base_->encoder(slot, played);
    if (!encoder) return std::unexpected(encoder.error());
    const align::Encoder& e = encoder->get();
    const auto [low, high] = align::layout_range(e.layout(), e.base_delays());
    lo = std::max(lo, low);
    hi = std::min(hi, high);
  }
  // Ranges that do not meet allow no delay at all: that is the amplifiers' limit, not the
  // measurement's, and no clamp may be made with reversed bounds.
  if (lo > hi) return std::unexpected(actions::no_common_range());
  return std::pair{lo, hi};
}

// Looks for a delay for each recording that has a place, keeps those within the common range and
// gives them to every place of the same speaker. Wanted values change only if at least one delay
// is kept.
void App::auto_align() {
  if (refused(Work::SubCard, "the automatic delay")) return;
  const auto range = delay_range();
  if (!range) return;
  if (!*range) {
    // The one refusal that this action itself must explain: nothing measured is at fault.
    if (range->error() == actions::no_common_range()) sub_note_ = SubNote{false, range->error()};
    return;
  }
  const auto [lo, hi] = **range;
  if (!assistant_.raw()) return;
  const auto& results = *assistant_.raw();
  const auto& system = *devices_.system();

  std::vector<std::pair<std::size_t, std::int64_t>> kept;
  bool out_of_range = false;
  for (std::size_t i = 0; i < results.recordings.size(); ++i) {
    const auto slot = slot_of_recording(i);
    if (!slot) continue;
    const auto own = wanted_.of(*slot).adjustments;  // per unit where linked so, else shared
    const std::int64_t delay = own.sub_delay_samples;
    const double gain = own.sub_gain_db;
    const auto found = auto_delay(i, delay, gain);
    if (!found) continue;
    // A delay outside the range is dropped rather than clamped, since the limit is not the delay
    // that was found.
    if (*found >= lo && *found <= hi)
      kept.emplace_back(*slot, *found);
    else
      out_of_range = true;
  }

  // The range is blamed if at least one delay was found but fell outside it; otherwise nothing was
  // found.
  if (kept.empty()) {
    sub_note_ = SubNote{false, out_of_range ? actions::delay_out_of_range() : actions::no_delay_found()};
    return;
  }
  std::vector<std::pair<i18n::Message, std::int64_t>> named;
  for (const auto& [slot, d] : kept) named.emplace_back(slot_label(system, slot), d);
  sub_note_ = SubNote{true, actions::delay_set(named)};

  // A place already filled keeps its first delay, so the order of the recordings decides between
  // two results for one speaker.
  std::vector<std::pair<std::size_t, std::int64_t>> spread;
  for (const auto& [slot, d] : kept) {
    for (const auto s : system.speaker_of(slot)) {
      if (std::none_of(spread.begin(), spread.end(), [&](const auto& e) { return e.first == s; }))
        spread.emplace_back(s, d);
    }
  }
  wanted_.set_delays(spread, system.slots.size());
  const Instant at = arm_sub_write();
  if (!before_raw_) follow_sub(at);
}

// Works out a single change in dB from all the placed recordings and adds it to the wanted levels,
// instead of setting each place on its own.
void App::auto_level() {
  if (refused(Work::SubCard, "the automatic level")) return;
  if (!assistant_.raw()) return;
  std::vector<std::pair<std::size_t, model::Adjustments>> pairs;
  for (std::size_t i = 0; i < assistant_.raw()->recordings.size(); ++i) {
    if (const auto slot = slot_of_recording(i)) pairs.emplace_back(i, wanted_.of(*slot).adjustments);
  }
  const auto change = auto_level_change(pairs, eq_target());
  if (!change) {
    sub_note_ = SubNote{false, actions::no_level()};
    return;
  }
  // The limit applies after the change: with +2 dB, a level of 5 stops at 6 while −3 becomes −1.
  wanted_.change_sub_levels([&](double db) { return limit_sub_gain(db + *change); });
  sub_note_ = SubNote{true, actions::level_set(wanted_.adjustments().sub_gain_db)};
  const Instant at = arm_sub_write();
  if (!before_raw_) follow_sub(at);
}

std::optional<i18n::Message> App::knobs_apart() const {
  const auto knobs = devices_.subs_knob_db();
  if (knobs.size() < 2) return std::nullopt;
  // fmin and fmax return the other operand when one is NaN, so the first real reading sets both
  // bounds and NaN readings are skipped.
  double low = std::numeric_limits<double>::quiet_NaN();
  double high = low;
  for (const auto& knob : knobs) {
    low = std::fmin(low, knob.second);
    high = std::fmax(high, knob.second);
  }
  // Written as a negated >= so that a NaN difference, when no knob gave a reading, also ends here
  // without a warning.
  if (!(high - low >= KNOBS_APART_DB)) return std::nullopt;
  return actions::knobs_apart(knobs);
}

// Follows recording to target to place, checking each index. The last check is against the present
// system, which may have fewer places than the targets refer to.
std::optional<std::size_t> App::slot_of_recording(std::size_t index) const {
  if (!assistant_.raw() || index >= assistant_.raw()->recordings.size()) return std::nullopt;
  const auto& recording = assistant_.raw()->recordings[index];
  if (!recording || recording->target >= assistant_.raw()->targets.size()) return std::nullopt;
  const auto slot = assistant_.raw()->targets[recording->target].slot;
  if (!slot || *slot >= devices_.system()->slots.size()) return std::nullopt;
  return slot;
}

// Unlike the automatic delay, a request outside the range is clamped: 500 in a range of 0 to 300
// gives 300. If that is already the shared wanted delay, nothing is stored or sent.
void App::set_sub_delay(std::int64_t samples) {
  if (refused(Work::SubCard, "a subwoofer delay")) return;
  const auto range = delay_range();
  if (!range || !*range) return;
  const auto [lowest, highest] = **range;
  const std::int64_t delay = std::clamp(samples, lowest, highest);
  if (delay == wanted_.adjustments().sub_delay_samples) return;
  wanted_.set_sub_delay(delay);
  wanted_.store();
  wanted_.mark_sub_chosen();
  // The write and the follow-up share one time, a debounce from now.
  const auto at = devices_.now() + device::SUB_DEBOUNCE;
  devices_.send_sub_at(at);
  if (!before_raw_) follow_sub(at);
}

}  // namespace app
