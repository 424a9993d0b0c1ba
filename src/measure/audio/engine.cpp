/*
 * Opens an input and an output stream and carries samples between their callbacks and the rest of
 * the program through two rings. Both callbacks work on one `Shared` block of atomics: a changed
 * `generation` makes each reset its own state at the start of a block, and counters and peaks flow
 * back the same way. The input has to deliver its first block before the output is built. `ENGINE`
 * keeps one engine for the process behind a mutex.
 */
#include "measure/audio/engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "base/numbers.hpp"

namespace measure::audio {
namespace {

using platform::audio::I24_MAX;
using platform::audio::I24_MIN;

// Sample conversion of each format the engine opens; the callbacks work in 32-bit floats.
template <SampleFormat F>
struct Sample;

// Passed through unscaled in both directions, so an input above 1.0 keeps its value.
template <>
struct Sample<SampleFormat::F32> {
  using Raw = float;
  static float in(Raw x) { return x; }
  static Raw out(float v) { return v; }
};

// Full scale is 2^31. The product is formed as a double because a float cannot hold 2147483647;
// +1.0 gives 2147483648, one too many, and is saturated.
template <>
struct Sample<SampleFormat::I32> {
  using Raw = std::int32_t;
  static float in(Raw x) { return static_cast<float>(x) * 0x1p-31f; }
  static Raw out(float v) { return base::saturate<std::int32_t>(static_cast<double>(v) * 0x1p31); }
};

// 24 bits in a 32-bit container: saturated like the others, since full scale (+1.0) would
// otherwise land one past the largest 24-bit value and read as negative full scale.
template <>
struct Sample<SampleFormat::I24> {
  using Raw = std::int32_t;
  // Takes the container as a signed number with the 24 bits at its low end: 4194304 gives 0.5.
  static float in(Raw x) { return static_cast<float>(x) * 0x1p-23f; }
  static Raw out(float v) {
    return std::clamp(base::saturate<std::int32_t>(static_cast<double>(v) * 0x1p23), I24_MIN,
                      I24_MAX);
  }
};

// Full scale is 2^15: 0.5 becomes 16384 and −1.0 becomes −32768, while +1.0 would be 32768 and
// saturates to 32767.
template <>
struct Sample<SampleFormat::I16> {
  using Raw = std::int16_t;
  static float in(Raw x) { return static_cast<float>(x) * 0x1p-15f; }
  static Raw out(float v) { return base::saturate<std::int16_t>(static_cast<double>(v) * 0x1p15); }
};

// Frames the callbacks convert at a time, on their stack.
constexpr std::size_t CHUNK = 256;
constexpr float PI = 3.1415927f;

// Adds to a counter that has one writer: no read-modify-write needed.
void add(std::atomic<std::uint64_t>& counter, std::uint64_t n) {
  // The relaxed load reads back the writer's own last store. The release store lets a reader that
  // acquires the count also see what was written before it. A second writer would lose counts.
  if (n != 0) counter.store(counter.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

template <SampleFormat F>
platform::audio::InputCallback input_callback(InputProcessor processor) {
  // Mutable because the processor keeps state from block to block. The format is fixed when the
  // callback is built, so the sample loop has no switch in it.
  return [p = std::move(processor)](const void* data, std::size_t frames) mutable {
    p.process<F>(data, frames);
  };
}

template <SampleFormat F>
platform::audio::OutputCallback output_callback(OutputProcessor processor) {
  return [p = std::move(processor)](void* data, std::size_t frames) mutable {
    p.process<F>(data, frames);
  };
}

platform::audio::InputCallback input_callback(SampleFormat format, InputProcessor processor) {
  switch (format) {
    case SampleFormat::I32: return input_callback<SampleFormat::I32>(std::move(processor));
    case SampleFormat::I24: return input_callback<SampleFormat::I24>(std::move(processor));
    case SampleFormat::I16: return input_callback<SampleFormat::I16>(std::move(processor));
    // In practice F32: a side's format comes from `best_at`, which drops every format without a
    // rank.
    default: return input_callback<SampleFormat::F32>(std::move(processor));
  }
}

platform::audio::OutputCallback output_callback(SampleFormat format, OutputProcessor processor) {
  switch (format) {
    case SampleFormat::I32: return output_callback<SampleFormat::I32>(std::move(processor));
    case SampleFormat::I24: return output_callback<SampleFormat::I24>(std::move(processor));
    case SampleFormat::I16: return output_callback<SampleFormat::I16>(std::move(processor));
    default: return output_callback<SampleFormat::F32>(std::move(processor));
  }
}

platform::audio::StreamConfig config_of(const Side& side) {
  return {side.channels, side.sample_rate, side.buffer_size, side.format};
}

}  // namespace

// ---- sides ----------------------------------------------------------------------------------

std::expected<Side, AudioError> Side::open(Host& host, const Device& device, Direction direction,
                                           std::uint32_t rate, std::uint16_t min_channels) {
  auto f = formats(host, device, direction);
  if (!f) return std::unexpected(f.error());
  auto range = best_at(f->ranges, direction, rate, min_channels);
  // Falls back to the device's default rate when nothing fits the wanted one: asked for 96000 with
  // a default of 48000, the side runs at 48000. Callers must therefore read `sample_rate` rather
  // than assume their request was met.
  if (!range && f->default_rate) {
    range = best_at(f->ranges, direction, *f->default_rate, min_channels);
    if (range) rate = *f->default_rate;
  }
  if (!range)
    return std::unexpected(AudioError::device(fmt::format(
        "{}: no usable stream format with {} channels or more", device.name, min_channels)));
  // Stays empty when the range gives no buffer limits or `BUFFER_FRAMES` lies outside them.
  std::optional<std::uint32_t> buffer;
  if (range->buffer && range->buffer->min <= BUFFER_FRAMES && BUFFER_FRAMES <= range->buffer->max)
    buffer = BUFFER_FRAMES;
  return Side{device.name, buffer, rate, range->channels, device, range->format};
}

std::string Side::describe() const {
  return fmt::format("{} ({} Hz, {} ch, {})", name, sample_rate, channels, printed_name(format));
}

// ---- shared block ---------------------------------------------------------------------------

void Shared::report(const platform::audio::Error& error) {
  // An xrun is only counted and leaves the stream healthy; any other error stores its text. The
  // count is a true atomic addition because both streams report here.
  if (error.kind == platform::audio::ErrorKind::Xrun) {
    xruns.fetch_add(1, std::memory_order_acq_rel);
    // One is added, so an xrun before the first counted input frame is stored as 1 and not 0.
    last_xrun_frame.store(frames.load(std::memory_order_acquire) + 1, std::memory_order_release);
    return;
  }
  std::lock_guard lock(error_mutex_);
  // A later error replaces an earlier one that was not yet taken.
  error_ = error.text;
}

bool Shared::healthy() const {
  std::lock_guard lock(error_mutex_);
  return error_.empty();
}

std::optional<std::string> Shared::take_error() {
  std::lock_guard lock(error_mutex_);
  if (error_.empty()) return std::nullopt;
  // Taking the error clears it, after which `healthy` is true again until the next report.
  return std::exchange(error_, {});
}

float Shared::next_segment_peak() {
  // Read before the request is raised: once the input callback sees the request it overwrites the
  // peak, and the other order could return the new segment's value.
  const float peak = segment_peak.load(std::memory_order_acquire);
  peak_request.fetch_add(1, std::memory_order_acq_rel);
  return peak;
}

// ---- input callback -------------------------------------------------------------------------

InputProcessor::InputProcessor(std::shared_ptr<Shared> shared, RingProducer ring,
                               std::uint16_t channels,
                               std::optional<std::uint32_t> loopback_input)
    : shared_(std::move(shared)),
      ring_(std::move(ring)),
      channels_(std::max<std::uint16_t>(channels, 1)),
      // A loopback channel the stream does not carry would read past each frame.
      loopback_(loopback_input && *loopback_input < channels_ ? loopback_input : std::nullopt) {}

template <SampleFormat F>
void InputProcessor::process(const void* data, std::size_t frames) noexcept {
  using S = Sample<F>;
  Shared& s = *shared_;
  // Read once, so a block is recorded whole or not at all.
  const bool recording = s.recording.load(std::memory_order_acquire);
  if (recording) {
    const std::uint64_t generation = s.generation.load(std::memory_order_acquire);
    // The first recorded block of a new take. `frames` does not yet include this block, so
    // `start_frame` is the stream position of the take's first sample: after three blocks of 512
    // it is 1536.
    if (generation != seen_generation_) {
      s.start_frame.store(s.frames.load(std::memory_order_relaxed), std::memory_order_release);
      seen_generation_ = generation;
      // Adopts the current request, so that one raised before the take is not mistaken for a new
      // segment at the end of this block.
      seen_peak_request_ = s.peak_request.load(std::memory_order_acquire);
      s.segment_peak.store(0.0f, std::memory_order_release);
    }
  }

  const auto* in = static_cast<const typename S::Raw*>(data);
  float peak = 0.0f;
  std::uint64_t clipped = 0;
  std::uint64_t overflows = 0;
  // Room for a microphone and a loopback sample per frame.
  std::array<float, 2 * CHUNK> chunk;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(CHUNK, frames - done);
    std::size_t k = 0;
    for (std::size_t f = 0; f < n; ++f) {
      const auto* frame = in + (done + f) * channels_;
      // The microphone is the stream's first channel; peak and clipping are measured on it alone.
      const float m = S::in(frame[0]);
      const float magnitude = std::fabs(m);
      peak = std::max(peak, magnitude);
      if (!recording) continue;
      if (magnitude >= CLIP_LEVEL) ++clipped;
      chunk[k++] = m;
      if (loopback_) chunk[k++] = S::in(frame[*loopback_]);
    }
    if (recording) {
      if (!loopback_) {
        // What the ring did not accept is lost and counted; without loopback one sample is one
        // frame.
        overflows += k - ring_.push({chunk.data(), k});
      } else {
        // Whole pairs or nothing: a lone microphone sample would shift every later pair.
        const std::size_t pairs = std::min(n, ring_.free() / 2);
        // With 301 free places and 256 frames, 150 pairs go in as 300 samples and 106 frames count
        // as overflow. The overflow is in frames here too, not samples.
        ring_.push({chunk.data(), 2 * pairs});
        overflows += n - pairs;
      }
    }
    done += n;
  }

  // Set whether or not a take is recording, since `open_at` waits for it. `frames` advances only
  // after the block's samples are in the ring.
  s.started.store(true, std::memory_order_release);
  add(s.frames, frames);
  if (!recording) return;
  if (peak > s.take_peak.load(std::memory_order_relaxed))
    s.take_peak.store(peak, std::memory_order_release);
  const std::uint64_t request = s.peak_request.load(std::memory_order_acquire);
  // A new request replaces the peak with this block's own instead of taking the larger, which
  // starts the segment at this block.
  if (request != seen_peak_request_) {
    seen_peak_request_ = request;
    s.segment_peak.store(peak, std::memory_order_release);
  } else if (peak > s.segment_peak.load(std::memory_order_relaxed)) {
    s.segment_peak.store(peak, std::memory_order_release);
  }
  add(s.clipped, clipped);
  add(s.overflows, overflows);
}

// The template's body is in this source file, so another one that calls `process` links only for
// the formats instantiated here.
template void InputProcessor::process<SampleFormat::F32>(const void*, std::size_t) noexcept;
template void InputProcessor::process<SampleFormat::I32>(const void*, std::size_t) noexcept;
template void InputProcessor::process<SampleFormat::I24>(const void*, std::size_t) noexcept;
template void InputProcessor::process<SampleFormat::I16>(const void*, std::size_t) noexcept;

// ---- output callback ------------------------------------------------------------------------

OutputProcessor::OutputProcessor(std::shared_ptr<Shared> shared, RingConsumer ring,
                                 std::uint16_t channels, std::uint32_t rate)
    : shared_(std::move(shared)),
      ring_(std::move(ring)),
      channels_(std::max<std::uint16_t>(channels, 1)),
      fade_len_(std::max<std::uint32_t>(1, base::saturate<std::uint32_t>(rate * 0.05))),
      fade_left_(fade_len_) {}

template <SampleFormat F>
void OutputProcessor::process(void* data, std::size_t frames) noexcept {
  using S = Sample<F>;
  Shared& s = *shared_;
  const std::uint64_t generation = s.generation.load(std::memory_order_acquire);
  // A new take: drops what is left in the ring and restores the full fade. Samples pushed before
  // `flushed` shows the new generation may be discarded here, so a writer has to wait for it
  // before filling the ring.
  if (generation != seen_generation_) {
    ring_.discard();
    seen_generation_ = generation;
    has_played_ = false;
    fade_left_ = fade_len_;
    s.flushed.store(generation, std::memory_order_release);
  }
  // The controls are read once per block, so a change takes effect at a block boundary.
  const bool finishing = s.finishing.load(std::memory_order_acquire);
  const bool fade = s.fade_requested.load(std::memory_order_acquire);
  const float ceiling = s.ceiling.load(std::memory_order_acquire);
  const std::uint64_t mask = s.mask.load(std::memory_order_acquire);

  auto* out = static_cast<typename S::Raw*>(data);
  std::uint64_t played = 0;
  std::uint64_t underruns = 0;
  std::array<float, CHUNK> chunk;
  for (std::size_t done = 0; done < frames;) {
    const std::size_t n = std::min(CHUNK, frames - done);
    const std::size_t got = ring_.pop({chunk.data(), n});
    for (std::size_t f = 0; f < n; ++f) {
      float v = 0.0f;
      if (f < got) {
        has_played_ = true;
        ++played;
        // Limited before the fade, which can then only lower the level.
        v = std::min(std::max(chunk[f], -ceiling), ceiling);
      } else if (has_played_ && !finishing) {
        // An empty ring counts as an underrun only after the take's first sample and before
        // `finishing`; silence ahead of the start or after the end is expected.
        ++underruns;
      }
      if (fade) {
        if (fade_left_ > 0) {
          --fade_left_;
          // Half a cosine from almost 1 down to 0. At 48000 Hz the fade lasts 2400 frames: with
          // 1200 left the gain is 0.5, with none left it is 0.
          v *= 0.5f - 0.5f * std::cos(PI * static_cast<float>(fade_left_) /
                                      static_cast<float>(fade_len_));
        } else {
          // Stays silent once the fade has run out, though samples are still taken from the ring
          // and counted as played.
          v = 0.0f;
        }
      }
      const typename S::Raw sample = S::out(v);
      auto* frame = out + (done + f) * channels_;
      // A mask of zero means every channel, not none.
      if (mask == 0) {
        std::fill_n(frame, channels_, sample);
      } else {
        // Bit c switches channel c: mask 5 plays on channels 0 and 2. With a mask set, channels
        // from 64 up are silent; the bound also keeps the shift within the mask's 64 bits, beyond
        // which it would be undefined.
        for (std::uint16_t c = 0; c < channels_; ++c)
          frame[c] = c < 64 && ((mask >> c) & 1) != 0 ? sample : typename S::Raw{};
      }
    }
    done += n;
  }
  add(s.played, played);
  add(s.underruns, underruns);
  // Counts silent frames too, unlike `played`.
  add(s.output_frames, frames);
  // Written every block, so it turns false again once the fade is no longer requested or a new
  // take has restored it.
  s.faded.store(fade && fade_left_ == 0, std::memory_order_release);
}

template void OutputProcessor::process<SampleFormat::F32>(void*, std::size_t) noexcept;
template void OutputProcessor::process<SampleFormat::I32>(void*, std::size_t) noexcept;
template void OutputProcessor::process<SampleFormat::I24>(void*, std::size_t) noexcept;
template void OutputProcessor::process<SampleFormat::I16>(void*, std::size_t) noexcept;

// ---- engine ---------------------------------------------------------------------------------

std::expected<Engine, AudioError> Engine::open_at(Host& host, const Device& output,
                                                  const Device& input,
                                                  std::uint16_t min_output_channels,
                                                  std::optional<std::uint32_t> loopback_input,
                                                  std::uint32_t rate) {
  return open_at(host, output, input, min_output_channels, loopback_input, rate,
                 base::system_clock());
}

std::expected<Engine, AudioError> Engine::open_at(Host& host, const Device& output,
                                                  const Device& input,
                                                  std::uint16_t min_output_channels,
                                                  std::optional<std::uint32_t> loopback_input,
                                                  std::uint32_t rate, base::Clock& clock) {
  // The output is chosen first because the rate it really gets is what the input is asked for. The
  // input may still fall back to its own default, so the two rates can differ.
  auto out_side = Side::open(host, output, Direction::Output, rate, min_output_channels);
  if (!out_side) return std::unexpected(out_side.error());
  // Channel index 2 needs three channels. The sum is a double, so the largest 32-bit index cannot
  // wrap round to 0 before it is saturated.
  const std::uint16_t min_input_channels =
      loopback_input ? base::saturate<std::uint16_t>(*loopback_input + 1.0) : 1;
  auto in_side =
      Side::open(host, input, Direction::Input, out_side->sample_rate, min_input_channels);
  if (!in_side) return std::unexpected(in_side.error());

  auto shared = std::make_shared<Shared>();
  // Four seconds of input, doubled when each frame carries a loopback sample: at 48000 Hz, 192000
  // or 384000 samples.
  auto [input_producer, input_consumer] =
      make_ring(std::size_t{in_side->sample_rate} * 4 * (loopback_input ? 2 : 1));
  // One second of output, as a single channel that the callback spreads over the device's
  // channels.
  auto [output_producer, output_consumer] = make_ring(out_side->sample_rate);
  // Destroyed on every return below, which releases whatever stream was built.
  Streams streams;
  // Holds its own share of the block, which therefore lives as long as any stream can still
  // report.
  const auto report = [shared](const platform::audio::Error& error) { shared->report(error); };

  auto built_input = host.build_input(
      in_side->device, config_of(*in_side),
      input_callback(in_side->format, InputProcessor(shared, std::move(input_producer),
                                                     in_side->channels, loopback_input)),
      report);
  if (!built_input) return std::unexpected(device_error(built_input.error()));
  streams.input = std::move(*built_input);
  if (auto started = streams.input->start(); !started)
    return std::unexpected(device_error(started.error()));

  // A stream may start without error and yet deliver nothing. If the input callback has not run
  // within two seconds, the opening fails and the input stream is released.
  const auto deadline = clock.now() + std::chrono::seconds(2);
  while (!shared->started.load(std::memory_order_acquire)) {
    if (clock.now() > deadline) return std::unexpected(AudioError::no_input());
    clock.sleep_for(std::chrono::milliseconds(5));
  }

  auto built_output = host.build_output(
      out_side->device, config_of(*out_side),
      output_callback(out_side->format, OutputProcessor(shared, std::move(output_consumer),
                                                        out_side->channels,
                                                        out_side->sample_rate)),
      report);
  if (!built_output) return std::unexpected(device_error(built_output.error()));
  streams.output = std::move(*built_output);
  if (auto started = streams.output->start(); !started)
    return std::unexpected(device_error(started.error()));

  spdlog::info("audio: streams running until the devices change: {} / {}", base::escaped(out_side->describe()),
               base::escaped(in_side->describe()));
  // `rate` is the rate asked for; the rates in use are in the two sides. The sides are moved from
  // here, so anything that reads them, like the log line, has to come before.
  return Engine{loopback_input,
                std::move(*out_side),
                std::move(*in_side),
                rate,
                std::move(shared),
                std::move(output_producer),
                std::move(input_consumer),
                {},
                {},
                std::move(streams)};
}

// ---- process-wide cache ---------------------------------------------------------------------

EngineCache ENGINE;

// Waits for the mutex and hands it over held, so other callers are kept out for as long as the
// returned lock holds it.
EngineCache::Lock EngineCache::lock() { return Lock(std::unique_lock(mutex_), &engine_); }

EngineCache::Lock EngineCache::try_lock() {
  std::unique_lock lock(mutex_, std::try_to_lock);
  // An empty lock means that someone else holds the engine; callers must test it before use.
  if (!lock.owns_lock()) return {};
  return Lock(std::move(lock), &engine_);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> running_rates() {
  auto lock = ENGINE.try_lock();
  // The first test is for a busy cache, the second for one with no engine open. Both give nothing,
  // so the caller cannot tell them apart, but it never waits.
  if (!lock || !*lock) return std::nullopt;
  return std::pair{(*lock)->output.sample_rate, (*lock)->input.sample_rate};
}

}  // namespace measure::audio
