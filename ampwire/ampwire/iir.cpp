/*
 * Converts a preset's IIR data between flash bytes and values, and computes the frequency response
 * of biquad cascades. PresetSector::parse cuts a sector image into per-channel records, delays
 * merges their delays with an optional separate delay block, and to_iir_preset turns a complete
 * sector into filters. sector_crcs works on the raw image using the same offsets, so layout
 * changes must go through channel_offset. The response functions share cascade_at, and a Grid
 * stores its trigonometric terms for reuse.
 */
#include "ampwire/iir.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "ampwire/codec.hpp"
#include "base/bytes.hpp"
#include "base/numbers.hpp"

namespace ampwire::iir {

using error::Error;
using error::fail;
using error::Result;
using model::Model;

namespace {

// Largest values, in samples, that delays accepts from a delay block; above them it uses a
// fallback.
constexpr std::uint32_t kMaxBlockChannel = 1000;
constexpr std::uint32_t kMaxBlockGlobal = 14000;

// A slot or header is erased when byte 2 or 3 of its first word is 0xFF.
bool erased_word(std::span<const std::uint8_t> bytes) { return bytes[2] == 0xFF || bytes[3] == 0xFF; }

// Evaluates z⁻¹ and z⁻² on the unit circle, hence the negative sines. At a quarter of the sample
// rate w is π/2, giving about (0, -1) and (-1, 0).
Grid::Point point_at(double freq_hz) {
  const double w = 2.0 * std::numbers::pi * freq_hz / SAMPLE_RATE_HZ;
  return {{std::cos(w), -std::sin(w)}, {std::cos(2.0 * w), -std::sin(2.0 * w)}};
}

// Complex division: multiplying by the conjugate of den leaves the real divisor d2.
Cx quotient(const Cx& num, const Cx& den) {
  const double d2 = den.re * den.re + den.im * den.im;
  return {(num.re * den.re + num.im * den.im) / d2, (num.im * den.re - num.re * den.im) / d2};
}

// Multiplies the section responses together, starting from 1, so an empty cascade has unit gain.
Cx cascade_at(std::span<const Biquad> biquads, const Grid::Point& p) {
  Cx acc{1.0, 0.0};
  Cx num, den;
  for (const auto& s : biquads) {
    section_terms(s, p, num, den);
    const Cx h = quotient(num, den);
    acc = {acc.re * h.re - acc.im * h.im, acc.re * h.im + acc.im * h.re};
  }
  return acc;
}

Error too_short() { return Error::invalid_argument("preset-sector image too short"); }

}  // namespace

// ---- words and sections -------------------------------------------------------------------------

std::optional<std::int32_t> to_word(double x) {
  // Scales by 2^24, giving 8 integer bits with the sign and 24 fraction bits: 0.5 becomes 8388608.
  // The limits are tested after rounding, so -128 fits while 128 would be 2147483648 and gives no
  // word. The test must come before the cast, which is undefined for NaN and values out of range.
  const double w = std::round(x * 16777216.0);
  if (!std::isfinite(w) || w < -2147483648.0 || w > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(w);
}

// The stability triangle for a denominator written 1 - a1·z⁻¹ - a2·z⁻², where feedback terms are
// added. With a1 = 1.8 and a2 = -0.81, a double pole at 0.9, the second test is 1.8 < 1.81 and
// holds.
bool Biquad::stable() const { return std::fabs(a2) < 1.0 && std::fabs(a1) < 1.0 - a2; }

std::string Biquad::debug() const {
  return fmt::format("Biquad {{ b0: {}, b1: {}, b2: {}, a1: {}, a2: {} }}", base::debug(b0), base::debug(b1),
                     base::debug(b2), base::debug(a1), base::debug(a2));
}

// ---- records ------------------------------------------------------------------------------------

std::optional<ChannelRecord> ChannelRecord::parse(std::span<const std::uint8_t> bytes) {
  // The length test must come first, because erased_word reads bytes 2 and 3 without checking.
  if (bytes.size() < RECORD_LEN || erased_word(bytes)) return std::nullopt;
  base::le::Reader in(bytes.first(RECORD_LEN));
  ChannelRecord out;
  out.delay_samples = in.get<std::uint32_t>();
  for (auto& w : out.words) w = in.get<std::int32_t>();
  // The CRC covers the delay as well as the coefficients, over the stored bytes, so changing
  // either one changes it.
  out.crc = codec::crc16(bytes.first(RECORD_LEN));
  return out;
}

std::array<Biquad, SECTIONS> ChannelRecord::biquads() const {
  std::array<Biquad, SECTIONS> out;
  for (std::size_t k = 0; k < SECTIONS; ++k) {
    // Each section takes five words, so section 1 starts at word 5. Within a section the first
    // three words are read backwards and so are the last two.
    const auto* w = &words[5 * k];
    out[k] = Biquad{from_word(w[2]), from_word(w[1]), from_word(w[0]), from_word(w[4]), from_word(w[3])};
  }
  return out;
}

std::array<std::uint8_t, RECORD_LEN> ChannelRecord::to_bytes() const {
  return encode_channel_record(delay_samples, words);
}

std::array<std::uint8_t, RECORD_LEN> encode_channel_record(std::uint32_t delay_samples, const Words& words) {
  std::array<std::uint8_t, RECORD_LEN> out{};
  base::le::write<std::uint32_t>(out, 0, delay_samples);
  // Word i follows the 4-byte delay at byte 4 + 4·i, mirroring the read order in
  // ChannelRecord::parse.
  for (std::size_t i = 0; i < WORDS; ++i) base::le::write<std::int32_t>(out, 4 + 4 * i, words[i]);
  return out;
}

std::optional<DelayBlock> DelayBlock::parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < DELAY_BLOCK_LEN) return std::nullopt;
  base::le::Reader in(bytes.first(DELAY_BLOCK_LEN));
  DelayBlock out;
  out.global_samples = in.get<std::uint16_t>();
  // The tag between the global and the channel delays tells a written block from other content;
  // without it the block counts as absent.
  if (in.get<std::uint16_t>() != DELAY_BLOCK_TAG) return std::nullopt;
  for (auto& c : out.channel_samples) c = in.get<std::uint16_t>();
  return out;
}

std::array<std::uint8_t, DELAY_BLOCK_LEN> DelayBlock::to_bytes() const {
  std::array<std::uint8_t, DELAY_BLOCK_LEN> out{};
  base::le::write<std::uint16_t>(out, 0, global_samples);
  base::le::write<std::uint16_t>(out, 2, DELAY_BLOCK_TAG);
  for (std::size_t i = 0; i < 4; ++i) base::le::write<std::uint16_t>(out, 4 + 2 * i, channel_samples[i]);
  return out;
}

// ---- the sector ---------------------------------------------------------------------------------

std::size_t sector_len(Model model) { return model == Model::Zev3_224 ? 2560 : 1536; }

// Channels count from 1. On a ZEV3-224 slot 0 begins with the global delay, so channel 1 starts
// one SLOT_LEN in; on a ZEV3-213 it starts at 0, and n = 0 would wrap around.
std::size_t channel_offset(Model model, std::size_t n) {
  return model == Model::Zev3_224 ? n * SLOT_LEN : (n - 1) * SLOT_LEN;
}

std::size_t channel_count(Model model) { return model == Model::Zev3_224 ? 4 : 3; }

Result<PresetSector> PresetSector::parse(Model model, std::span<const std::uint8_t> bytes) {
  const std::size_t len = sector_len(model);
  if (bytes.size() < len) return fail(too_short());
  PresetSector out;
  out.model = model;
  // The image is a copy cut to the sector length, so extra input bytes are dropped and the result
  // does not depend on the caller's buffer.
  out.image.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(len));
  const std::span<const std::uint8_t> image(out.image);
  for (std::size_t n = 1; n <= channel_count(model); ++n) {
    out.channels.push_back(ChannelRecord::parse(image.subspan(channel_offset(model, n))));
  }
  // On a ZEV3-213 the same four bytes are the delay of channel 1, hence the model test. The delay
  // block is not part of the image and is not filled in here.
  if (model == Model::Zev3_224 && !erased_word(image)) out.global_delay_samples = base::le::read<std::uint32_t>(image, 0);
  return out;
}

bool PresetSector::is_complete() const {
  for (const auto& c : channels) {
    if (!c) return false;
  }
  return model != Model::Zev3_224 || global_delay_samples.has_value();
}

SectorDelays PresetSector::delays() const {
  SectorDelays out;
  // A delay block takes precedence over the delays in the records, but an erased channel stays
  // without a delay even if the block has one.
  if (delay_block) {
    for (std::size_t i = 0; i < channels.size(); ++i) {
      if (!channels[i]) {
        out.channel_samples.emplace_back();
      } else if (i < 4 && delay_block->channel_samples[i] <= kMaxBlockChannel) {
        out.channel_samples.emplace_back(delay_block->channel_samples[i]);
      } else {
        // A block value of 1000 is used as it is; 1001 is rejected in favour of the low 16 bits of
        // the record's own delay.
        out.channel_samples.emplace_back(channels[i]->delay_samples & 0xFFFF);
      }
    }
    // An excessive global value becomes 0 and does not fall back to the sector's own global delay.
    out.global_samples = delay_block->global_samples <= kMaxBlockGlobal ? delay_block->global_samples : 0;
    return out;
  }
  for (const auto& c : channels) {
    out.channel_samples.push_back(c ? std::optional<std::uint32_t>(c->delay_samples) : std::nullopt);
  }
  out.global_samples = global_delay_samples.value_or(0);
  return out;
}

std::optional<IirPreset> PresetSector::to_iir_preset() const {
  // Completeness guarantees that each channel record exists, which the dereference in the loop
  // below relies on.
  if (!is_complete()) return std::nullopt;
  const auto d = delays();
  IirPreset out;
  out.global_delay_samples = d.global_samples;
  out.verbatim = true;
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto sections = channels[i]->biquads();
    out.channels.push_back(IirChannel{{sections.begin(), sections.end()}, 0.0, d.channel_samples[i].value_or(0), false});
  }
  return out;
}

Result<std::vector<CrcWrite>> sector_crcs(Model model, std::span<const std::uint8_t> image) {
  if (image.size() < sector_len(model)) return fail(too_short());
  auto record_crc = [&](std::uint8_t n) {
    return CrcWrite{storage::CrcSlot::iir_channel(n), codec::crc16(image.subspan(channel_offset(model, n), RECORD_LEN))};
  };
  // The global slot covers only the four delay bytes, not the whole of slot 0. Channel 4 comes
  // before channels 1 to 3 in the ZEV3-224 list, unlike in invalidated_slots, so the two lists
  // cannot be paired by index.
  if (model == Model::Zev3_213) return std::vector<CrcWrite>{record_crc(1), record_crc(2), record_crc(3)};
  return std::vector<CrcWrite>{{storage::CrcSlot::iir_global(), codec::crc16(image.first(4))},
                               record_crc(4), record_crc(1), record_crc(2), record_crc(3)};
}

std::vector<storage::CrcSlot> invalidated_slots(Model model) {
  using storage::CrcSlot;
  if (model == Model::Zev3_213) return {CrcSlot::iir_channel(1), CrcSlot::iir_channel(2), CrcSlot::iir_channel(3)};
  return {CrcSlot::iir_global(), CrcSlot::iir_channel(1), CrcSlot::iir_channel(2), CrcSlot::iir_channel(3),
          CrcSlot::iir_channel(4)};
}

// ---- responses ----------------------------------------------------------------------------------

std::vector<double> analysis_grid() {
  constexpr double kLogSpan = 9.14580185083861;  // ln 9375: 5 Hz to 46 875 Hz
  std::vector<double> out(1026);
  out[0] = 0.0;
  // Dividing by 1023 makes the 1024 steps include both ends: i = 0 gives 5 Hz and i = 1023 gives
  // 5·9375 = 46875 Hz. Zero is added separately because a logarithmic scale cannot reach it.
  for (std::size_t i = 0; i < 1024; ++i) out[1 + i] = 5.0 * std::exp(static_cast<double>(i) * kLogSpan / 1023.0);
  out[1025] = SAMPLE_RATE_HZ / 2.0;
  return out;
}

Cx cascade_response(std::span<const Biquad> biquads, double freq_hz) { return cascade_at(biquads, point_at(freq_hz)); }

double cascade_magnitude(std::span<const Biquad> biquads, double freq_hz) {
  const Cx h = cascade_response(biquads, freq_hz);
  return std::hypot(h.re, h.im);
}

Grid::Grid(std::span<const double> freqs_hz) : freqs_(freqs_hz.begin(), freqs_hz.end()) {
  points_.reserve(freqs_.size());
  for (double f : freqs_) points_.push_back(point_at(f));
}

const Grid& Grid::analysis() {
  // Built on the first call and shared afterwards; the language makes this initialization happen
  // once even with concurrent callers.
  static const Grid grid(analysis_grid());
  return grid;
}

std::vector<double> Grid::magnitudes(std::span<const Biquad> biquads) const {
  std::vector<double> out(points_.size());
  for (std::size_t i = 0; i < points_.size(); ++i) {
    // Uses the stored points, so a call costs no sines or cosines; entry i belongs to the grid's
    // frequency i.
    const Cx h = cascade_at(biquads, points_[i]);
    out[i] = std::hypot(h.re, h.im);
  }
  return out;
}

}  // namespace ampwire::iir
