/*
 * Turns a wanted sub offset into absolute delays for the three outputs, moving the heads only when
 * the sub alone would leave 0 to the maximum. align_layout takes the permitted offsets from
 * layout_range, clamps the wanted one, places the outputs and has check_aligned recompute the
 * result before returning it. align is the same path for three delays in role order, and
 * coupled_delays runs it once per speaker to find one sub delay that suits them together. Sums are
 * done in signed 64-bit, since a sub delay may be negative until the heads have moved.
 */
#include "align/alignment.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "align/alignment_texts.hpp"
#include "ampwire/iir.hpp"
#include "text/i18n_format.hpp"

namespace align {

using namespace alignment_texts;

namespace {

// Large enough to act as no limit, yet adding a 32-bit delay to it or negating it cannot overflow
// std::int64_t.
constexpr std::int64_t kOpen = (std::int64_t{1} << 61) - 1;
constexpr double kSamplesPerSecond = 93750.0;

// Widen before subtracting: the difference of two std::uint32_t delays would wrap instead of going
// negative.
std::int64_t i64(std::uint32_t v) { return static_cast<std::int64_t>(v); }

i18n::Message base_delay_too_long(std::size_t index, std::uint32_t delay, std::uint32_t max) {
  const double ms = samples_ms(max);
  const auto out = index + 1;
  return i18n::format(BASE_DELAY_TOO_LONG, out, delay, max, i18n::decimal(2, ms));
}

// The outputs an alignment moves, subs first.
std::vector<std::size_t> moved(const Layout& layout) {
  std::vector<std::size_t> out = layout.subs;
  out.insert(out.end(), layout.heads.begin(), layout.heads.end());
  return out;
}

}  // namespace

// For example, 3000 samples give 3000 * 1000 / 93750 = 32 ms.
double samples_ms(double samples) { return samples * 1000.0 / kSamplesPerSecond; }

Layout Layout::sub_and_head(std::uint32_t base_delay, std::uint32_t max_delay) {
  return Layout{{0}, {1, 2}, base_delay, max_delay};
}

Layout Layout::of_firmware(const model::BasePreset& base, bool global_delay) {
  Layout out;
  out.subs = base.subs();
  out.heads = base.heads();
  out.base_delay = out.subs.empty() ? 0 : base.channels[out.subs.front()].delay_samples;
  out.max_delay = global_delay ? 1000 : (base.outputs == 3 ? 3000 : 4500);
  return out;
}

// With heads, the limits are where a head runs out of room. A sub that would land at s < 0 delays
// the heads by -s, so the latest head needs hi - s <= m; one that would land beyond m advances
// them by s - m, so the earliest head needs lo + m - s >= 0. With base_delay 100, heads at 200 and
// 250 and a maximum of 1000, the range is -850 to 1100.
std::pair<std::int64_t, std::int64_t> layout_range(const Layout& layout, const Delays& base) {
  if (layout.heads.empty()) return {-kOpen, kOpen};
  std::int64_t lo = std::numeric_limits<std::int64_t>::max();
  std::int64_t hi = std::numeric_limits<std::int64_t>::min();
  for (auto h : layout.heads) {
    lo = std::min(lo, i64(base[h]));
    hi = std::max(hi, i64(base[h]));
  }
  const auto b = i64(layout.base_delay);
  const auto m = i64(layout.max_delay);
  return {hi - b - m, m - b + lo};
}

std::expected<Aligned, i18n::Message> align_layout(const Layout& layout, const Delays& base, std::int64_t wanted) {
  const auto m = i64(layout.max_delay);
  // Must come before the clamp: with the head delays within 0 to m, lo cannot exceed hi, which
  // std::clamp requires.
  for (auto i : moved(layout)) {
    if (base[i] > layout.max_delay) return std::unexpected(base_delay_too_long(i, base[i], layout.max_delay));
  }
  const auto [lo, hi] = layout_range(layout, base);
  Aligned out;
  out.wanted = wanted;
  out.applied = std::clamp(wanted, lo, hi);
  out.limit = wanted < lo ? Limit::Advance : (wanted > hi ? Limit::PushBack : Limit::None);

  // Where the sub would land if the heads stayed put; it may be negative or above m.
  const auto s = i64(layout.base_delay) + out.applied;
  if (layout.heads.empty() && !layout.subs.empty()) {
    // No head here to make room: the sub stops at 0 or the maximum, and the offset reported is
    // the one its delay realises, so that reading the amplifier back gives the same value.
    if (s < 0 || s > m) {
      out.limit = s < 0 ? Limit::Advance : Limit::PushBack;
      out.applied = (s < 0 ? 0 : m) - i64(layout.base_delay);
    }
  } else {
    // The smallest head move that brings the sub back to 0 or m. Continuing the example of
    // layout_range, a wanted -900 is applied as -850, so s is -750, the heads move by 750 to 950
    // and 1000, and the sub ends at 0.
    out.head_shift = s < 0 ? -s : (s > m ? m - s : 0);
  }

  // Start from the base delays so that an output that is neither sub nor head keeps its own.
  for (std::size_t i = 0; i < 3; ++i) out.delays[i] = base[i];
  auto place = [&](std::size_t i, std::int64_t d) -> bool {
    // Test the signed value before narrowing it; a negative delay would otherwise become a huge
    // unsigned one.
    if (d < 0 || d > m) return false;
    out.delays[i] = static_cast<std::uint32_t>(d);
    return true;
  };
  // Each sub output counts from its own base delay, while the range was worked out from base_delay
  // alone, so place still has to check each one.
  for (auto i : layout.subs) {
    if (!place(i, i64(base[i]) + out.applied + out.head_shift)) return std::unexpected(internal("delay outside the limit"));
  }
  for (auto i : layout.heads) {
    if (!place(i, i64(base[i]) + out.head_shift)) return std::unexpected(internal("delay outside the limit"));
  }
  if (auto ok = check_aligned(layout, base, out); !ok) return std::unexpected(ok.error());
  return out;
}

// Works from the finished delays rather than the steps that led to them, so a change in
// align_layout that breaks the relation between delays, applied and head_shift is caught here.
std::expected<void, i18n::Message> check_aligned(const Layout& layout, const Delays& base, const Aligned& aligned) {
  for (auto i : moved(layout)) {
    if (aligned.delays[i] > layout.max_delay) return std::unexpected(internal("delay outside the limit"));
  }
  for (auto i : layout.heads) {
    if (i64(aligned.delays[i]) != i64(base[i]) + aligned.head_shift) {
      return std::unexpected(internal("the head delay differences changed"));
    }
  }
  for (auto i : layout.subs) {
    if (i64(aligned.delays[i]) != i64(base[i]) + aligned.applied + aligned.head_shift) {
      return std::unexpected(internal("the sub offset is not the one applied"));
    }
  }
  return {};
}

std::expected<Aligned, i18n::Message> align(const Delays& role_delays, std::int64_t wanted, std::uint32_t max_delay) {
  return align_layout(Layout::sub_and_head(role_delays[0], max_delay), role_delays, wanted);
}

std::vector<model::Diagnostic> alignment_notes(const Layout& layout, const Aligned& aligned) {
  std::vector<model::Diagnostic> out;
  const double max_ms = samples_ms(layout.max_delay);
  const auto applied = aligned.applied;
  const auto wanted = aligned.wanted;
  if (aligned.limit == Limit::Advance && layout.heads.empty()) {
    // A sub without a head on this amplifier: it can come no earlier than no delay at all.
    out.push_back(model::Diagnostic::warn(i18n::format(SUB_ADVANCE_LIMIT, applied, wanted)));
  } else if (aligned.limit == Limit::Advance) {
    out.push_back(model::Diagnostic::warn(i18n::format(HEAD_ADVANCE_LIMIT, i18n::decimal(2, max_ms), applied, wanted)));
  } else if (aligned.limit == Limit::PushBack) {
    out.push_back(model::Diagnostic::warn(i18n::format(SUB_PUSH_BACK_LIMIT, i18n::decimal(2, max_ms), applied, wanted)));
  }

  // Without heads there is nothing to report as moved, whatever head_shift holds.
  const std::int64_t k = layout.heads.empty() ? 0 : aligned.head_shift;
  if (k != 0) {
    const auto n = k < 0 ? -k : k;
    const double ms = samples_ms(static_cast<double>(n));
    out.push_back(model::Diagnostic::info(i18n::format(k > 0 ? HEAD_DELAYED : HEAD_ADVANCED, n, i18n::decimal(3, ms))));
  }
  return out;
}

// Each speaker fixes only the difference between its sub and its heads, so a common sub delay s
// moves the heads of a speaker by s - d. Keeping those heads within 0 to m bounds s from d - h_lo
// to d + m - h_hi, and the bounds of the speakers are intersected. With no speakers the result is
// a sub delay of 0 and no shifts.
std::expected<Coupled, i18n::Message> coupled_delays(std::span<const CoupledSpeaker> speakers, std::uint32_t max_delay) {
  const auto m = i64(max_delay);
  std::vector<std::int64_t> reached_sub;  // Di: each speaker's sub delay before its heads move
  std::int64_t lo = 0;
  std::int64_t hi = m;
  std::int64_t alone = 0;  // the largest sub delay a speaker reaches on its own
  for (const auto& sp : speakers) {
    auto a = align(sp.delays, sp.wanted, max_delay);
    if (!a) return std::unexpected(a.error());
    const auto d = i64(sp.delays[0]) + a->applied;
    const auto h_lo = std::min(i64(sp.delays[1]), i64(sp.delays[2]));
    const auto h_hi = std::max(i64(sp.delays[1]), i64(sp.delays[2]));
    lo = std::max(lo, d - h_lo);
    hi = std::min(hi, d + m - h_hi);
    alone = std::max(alone, i64(a->delays[0]));
    reached_sub.push_back(d);
  }
  if (hi < lo) {
    return std::unexpected(i18n::format(SUB_DELAYS_APART, max_delay));
  }
  // Example with a maximum of 1000 and two speakers, each with sub 0 and heads 100: wanted 50 and
  // -30 give d = 50 and -30, bounds 0 to 870 and alone = 50. The sub goes to 50 and the heads
  // shift by 0 and 80.
  const auto s = std::clamp(alone, lo, hi);
  if (s < 0 || s > i64(std::numeric_limits<std::uint32_t>::max())) return std::unexpected(internal("sub delay"));
  Coupled out;
  out.sub_delay = static_cast<std::uint32_t>(s);
  for (auto d : reached_sub) out.head_shifts.push_back(s - d);
  return out;
}

i18n::Message internal(std::string_view english) { return i18n::format(INTERNAL_ERROR, english); }

std::expected<std::pair<std::size_t, std::size_t>, i18n::Message> record_range(std::size_t index) {
  if (index > 2) return std::unexpected(internal("channel index"));
  // Slots are SLOT_LEN apart but only the first RECORD_LEN bytes of a slot belong to the range.
  const auto first = ampwire::iir::SLOT_LEN * index;
  return std::pair{first, first + ampwire::iir::RECORD_LEN};
}

}  // namespace align
