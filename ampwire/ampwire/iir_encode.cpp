/*
 * Turns a preset's designed sections, gain and delays into the byte image of one flash sector,
 * with its CRCs and, where the limits ask for it, a delay block. The preset encoder settles the
 * global delay first, then checks each channel's delay, has the channel encode itself and copies
 * the record into its slot. The header word follows, and the CRCs come last because they are
 * computed from the finished image. Any refusal ends the run with an error, so a caller gets a
 * whole result or none.
 */
#include "ampwire/iir_encode.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "ampwire/codec.hpp"
#include "ampwire/iir_quantise.hpp"
#include "base/bytes.hpp"
#include "base/numbers.hpp"

namespace ampwire::iir {

using error::Error;
using error::fail;
using error::Result;
using model::Model;

namespace {

// 93.75 samples per millisecond: 9375 samples are shown as 100.00 ms.
constexpr double kSamplesPerMs = SAMPLE_RATE_HZ / 1000.0;
// The delay block stores every delay in 16 bits.
constexpr std::uint32_t kBlockMax = std::numeric_limits<std::uint16_t>::max();

std::string ms(std::uint32_t samples) { return base::fixed(static_cast<double>(samples) / kSamplesPerMs, 2); }

Error delay_too_long(std::uint32_t delay, std::uint32_t max) {
  return Error::invalid_argument(fmt::format("delay of {} samples exceeds {} ({} ms)", delay, max, ms(max)));
}

Error global_too_long(std::uint32_t delay, std::uint32_t max) {
  return Error::invalid_argument(fmt::format("global delay of {} samples exceeds {} ({} ms)", delay, max, ms(max)));
}

// Keeps only the text of the inner error; its kind becomes invalid argument, even for an
// out-of-range gain.
Error in_channel(std::size_t n, const Error& inner) {
  return Error::invalid_argument(fmt::format("IIR channel {}: {}", n, inner.display()));
}

}  // namespace

// Uses the delay passed in, not the member, and doesn't check it against any limit; the preset
// encoder does that beforehand.
Result<ChannelEncoding> IirChannel::encode(std::uint32_t delay, bool verbatim) const {
  // Folding comes first because it also pads the list to the fifteen sections the quantisers take.
  // When verbatim it skips the per-section peak scaling, so 0 dB without inversion leaves the
  // coefficients unchanged.
  auto folded = fold_gain(biquads, invert, verbatim, gain_db);
  if (!folded) return fail(folded.error());
  auto q = verbatim ? quantise(folded->biquads) : quantise_optimised(folded->biquads);
  if (!q) return fail(q.error());

  ChannelEncoding out;
  out.record = encode_channel_record(delay, q->words);
  out.gain = folded->gain;
  out.max_deviation_db = q->max_deviation_db;
  out.max_deviation_hz = q->max_deviation_hz;
  out.worst_deviation_db = q->worst_deviation_db;
  out.worst_hz = q->worst_hz;
  out.worst_tolerance_db = q->worst_tolerance_db;
  out.smallest_coefficient = q->smallest_coefficient;
  out.delay_samples = delay;
  out.crc = codec::crc16(out.record);
  out.spread = folded->spread;
  out.within_tolerance = q->within_tolerance;
  return out;
}

std::vector<std::string> ChannelEncoding::warnings() const {
  if (within_tolerance) return {};
  // The worst point is the one furthest above its own tolerance, not the largest deviation: 0.2 dB
  // where 0.1 is tolerated outranks 0.3 dB where 0.25 is.
  return {fmt::format("IIR channel {}: 8.24 quantisation changes the response by {} dB at {} Hz, where {} dB is "
                      "tolerated ({} dB, plus a {} % frequency shift)",
                      channel, base::fixed(worst_deviation_db, 3), base::fixed(worst_hz, 1),
                      base::fixed(worst_tolerance_db, 3), base::plain(0.1), base::fixed(0.5, 1))};
}

Result<PresetImage> IirPreset::encode(Model model, const DelayLimits& limits) const {
  const std::size_t expected = channel_count(model);
  if (channels.size() != expected) {
    return fail(Error::invalid_argument(
        fmt::format("the {} needs exactly {} IIR channels ({} given); a preset sector is written whole",
                    model::display(model), expected, channels.size())));
  }

  PresetImage out;
  out.model = model;
  const std::uint32_t g = global_delay_samples;
  // Firmware without a global delay gets it added to every channel, so the outputs keep their
  // alignment with the input.
  const bool folded = model == Model::Zev3_213 && !limits.global_delay;
  if (folded) {
    if (g != 0) out.warnings.push_back(fmt::format("the 213 has no global delay: {} samples added to every channel delay", g));
  } else if (g > limits.max_global_samples) {
    return fail(global_too_long(g, limits.max_global_samples));
  } else if (limits.global_delay && g > kBlockMax) {
    return fail(global_too_long(g, kBlockMax));
  }

  // Bytes that no record or header covers stay 0xFF, such as the last 208 of each 512-byte channel
  // slot.
  out.image.assign(sector_len(model), 0xFF);
  for (std::size_t i = 0; i < channels.size(); ++i) {
    const std::size_t n = i + 1;
    const auto& channel = channels[i];
    std::uint32_t delay = channel.delay_samples;
    // Saturates instead of wrapping: 4294967000 + 1000 would wrap to 704 and pass the limit check
    // below.
    if (folded) delay = delay > std::numeric_limits<std::uint32_t>::max() - g ? std::numeric_limits<std::uint32_t>::max() : delay + g;
    if (delay > limits.max_channel_samples) return fail(in_channel(n, delay_too_long(delay, limits.max_channel_samples)));
    if (limits.global_delay && delay > kBlockMax) return fail(in_channel(n, delay_too_long(delay, kBlockMax)));

    auto enc = channel.encode(delay, verbatim);
    if (!enc) return fail(in_channel(n, enc.error()));
    // Must be set before the warnings are built, since their text names the channel and encoding
    // leaves it at 0.
    enc->channel = static_cast<std::uint8_t>(n);
    for (auto& w : enc->warnings()) out.warnings.push_back(std::move(w));
    std::copy(enc->record.begin(), enc->record.end(), out.image.begin() + static_cast<std::ptrdiff_t>(channel_offset(model, n)));
    out.encodings.push_back(std::move(*enc));
  }

  if (model == Model::Zev3_224) base::le::write<std::uint32_t>(out.image, 0, g);
  if (!folded) out.global_delay_samples = g;
  if (limits.global_delay) {
    DelayBlock block;
    for (std::size_t i = 0; i < out.encodings.size(); ++i) {
      // The cast loses nothing: delays above 65535 were refused in the loop above whenever a block
      // is written.
      block.channel_samples[i] = static_cast<std::uint16_t>(out.encodings[i].delay_samples);
    }
    block.global_samples = static_cast<std::uint16_t>(g);
    out.delay_block = block;
  }
  auto crcs = sector_crcs(model, out.image);
  if (!crcs) return fail(crcs.error());
  out.crcs = std::move(*crcs);
  return out;
}

}  // namespace ampwire::iir
