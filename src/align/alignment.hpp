// The time alignment of a speaker's subwoofer with its head ways: which outputs are sub and head,
// which sub offsets their delays allow, the delays that realise an offset without any output
// leaving 0 to the firmware's maximum, and the common sub delay when one sub serves several
// speakers. Pure integer arithmetic; the preset encoder and the stored-sector analysis build on it,
// and the amplifier manager calls `coupled_delays` for a shared sub.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "design/model.hpp"
#include "text/i18n.hpp"

namespace align {

// The delays of outputs 1, 2 and 3, in DSP samples at 93 750 Hz.
using Delays = std::array<std::uint32_t, 3>;

// Which outputs of one amplifier feed the sub and which the head, and the delay room they have.
struct Layout {
  std::vector<std::size_t> subs;   // output indexes 0..2, in output order
  std::vector<std::size_t> heads;  // output indexes 0..2, in output order
  std::uint32_t base_delay = 0;    // the first sub output's base delay; the sub offset counts from it
  std::uint32_t max_delay = 0;     // the largest delay one output may have

  // One speaker given as three delays in role order: sub on index 0, heads on 1 and 2.
  static Layout sub_and_head(std::uint32_t base_delay, std::uint32_t max_delay);
  // The layout of a base preset on firmware with or without a global delay: the per-output
  // maximum is 1000 samples with one, else 3000 (three outputs) or 4500 (two).
  static Layout of_firmware(const model::BasePreset& base, bool global_delay);

  friend bool operator==(const Layout&, const Layout&) = default;
};

// Which end of the offset range stopped a wanted offset.
enum class Limit : std::uint8_t { Advance = 0, PushBack = 1, None = 2 };

// An offset as realised: sub delay = its base + applied + head_shift, head delay = its base +
// head_shift; outputs that are neither keep their base delay.
struct Aligned {
  std::int64_t wanted = 0;
  std::int64_t applied = 0;
  std::int64_t head_shift = 0;  // positive: heads delayed; negative: heads advanced
  Delays delays{};
  Limit limit = Limit::None;

  friend bool operator==(const Aligned&, const Aligned&) = default;
};

// The smallest and largest sub offset that keep every output within 0 to the maximum; without
// heads the heads of other amplifiers take the rest, so the range is open (±(2^61 − 1)).
std::pair<std::int64_t, std::int64_t> layout_range(const Layout& layout, const Delays& base);

// The delays that realise `wanted` within the range. Refuses a base delay beyond the maximum
// ("Output {}: base delay of {} samples exceeds the maximum of {} samples ({:.2} ms)").
// A layout with a sub and no head can only move its sub within 0 to the maximum: `applied` is
// then the part realised and `limit` says which end stopped the rest.
std::expected<Aligned, i18n::Message> align_layout(const Layout& layout, const Delays& base, std::int64_t wanted);

// The invariants of an alignment; a broken one is an internal error.
std::expected<void, i18n::Message> check_aligned(const Layout& layout, const Delays& base, const Aligned& aligned);

// One speaker's alignment from its delays in role order (sub, head, head).
std::expected<Aligned, i18n::Message> align(const Delays& role_delays, std::int64_t wanted, std::uint32_t max_delay);

// The notes that tell the user what an alignment limited and how far the heads moved, in this
// order: the limit reached (warning), then the head shift (information).
std::vector<model::Diagnostic> alignment_notes(const Layout& layout, const Aligned& aligned);

// One speaker that shares the sub: its delays in role order and its wanted offset.
struct CoupledSpeaker {
  Delays delays{};
  std::int64_t wanted = 0;
};
struct Coupled {
  std::uint32_t sub_delay = 0;           // the common sub delay, absolute
  std::vector<std::int64_t> head_shifts;  // per speaker, in the order given
  friend bool operator==(const Coupled&, const Coupled&) = default;
};
// The common sub delay and each speaker's head shift that keep every speaker's own alignment.
// Refuses what a speaker's alignment refuses, and offsets too far apart for one sub delay
// ("The sub delays wanted for each speaker are too far apart: …").
std::expected<Coupled, i18n::Message> coupled_delays(std::span<const CoupledSpeaker> speakers, std::uint32_t max_delay);

// "Internal alignment error ({})": a broken invariant, never the user's doing.
i18n::Message internal(std::string_view english);

// The bytes [first, second) of output `index`'s record in a ZEV3-213 preset image.
std::expected<std::pair<std::size_t, std::size_t>, i18n::Message> record_range(std::size_t index);

// Samples as milliseconds at 93 750 Hz.
double samples_ms(double samples);

}  // namespace align
