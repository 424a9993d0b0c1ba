// The real-time audio engine: one running input and one running output stream on the chosen
// devices, the two rings between their callbacks and the measurement thread, and the block of
// atomics (`Shared`) through which the system rig steers the callbacks. The rig opens an engine
// and keeps it in the process-wide `ENGINE`, so later measurements find the streams running; the
// measurement view reads `running_rates`.
//
// The callbacks (`InputProcessor`, `OutputProcessor`) never lock, allocate or log: they meet the
// rest of the program only through the rings and the atomics.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/clock.hpp"
#include "measure/audio/devices.hpp"
#include "measure/audio/error.hpp"
#include "measure/audio/ring.hpp"
#include "platform/audio.hpp"

namespace measure::audio {

// A recorded microphone sample at or above this magnitude counts as clipped (about −1 dBFS).
inline constexpr float CLIP_LEVEL = 0.891f;
// The hardware buffer asked for whenever the device allows it.
inline constexpr std::uint32_t BUFFER_FRAMES = 1024;

// One opened direction.
struct Side {
  std::string name;
  std::optional<std::uint32_t> buffer_size;  // absent: the device's default
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;  // the stream carries all of them
  Device device;
  SampleFormat format = SampleFormat::F32;

  // The best range of the device at `rate`, else at the device's default rate (which the side
  // then runs at). Refuses with "{}: no usable stream format with {} channels or more".
  static std::expected<Side, AudioError> open(Host& host, const Device& device,
                                              Direction direction, std::uint32_t rate,
                                              std::uint16_t min_channels);
  // "{name} ({rate} Hz, {channels} ch, {format})".
  std::string describe() const;
};

// Counters and flags shared by the callbacks, the rig and the error callback. Each field has a
// single writer (named below); other threads read with acquire loads.
struct Shared {
  // Output callback.
  std::atomic<std::uint64_t> played{0};     // samples taken from the output ring
  std::atomic<std::uint64_t> underruns{0};  // frames with an empty ring after playback began
  std::atomic<std::uint64_t> flushed{0};    // the generation last acted on
  std::atomic<std::uint64_t> output_frames{0};  // frames filled, silence included
  std::atomic<bool> faded{false};           // the requested fade-out has ended
  // Input callback.
  std::atomic<std::uint64_t> frames{0};       // input frames delivered
  std::atomic<std::uint64_t> overflows{0};    // recorded frames dropped for want of room
  std::atomic<std::uint64_t> clipped{0};      // recorded microphone samples ≥ CLIP_LEVEL
  std::atomic<std::uint64_t> start_frame{0};  // `frames` at the current generation's first
                                              // recorded buffer
  std::atomic<bool> started{false};           // an input buffer has arrived
  // Largest microphone magnitude while recording; the rig resets it before it sets `recording`.
  std::atomic<float> take_peak{0.0f};
  // Largest microphone magnitude since the last `next_segment_peak` (or the take's start). The
  // input callback alone writes it: a reader asks for a fresh start through `peak_request`
  // instead of resetting it, so no maximum is lost to a race.
  std::atomic<float> segment_peak{0.0f};
  std::atomic<std::uint64_t> peak_request{0};
  // `report`.
  std::atomic<std::uint64_t> xruns{0};
  std::atomic<std::uint64_t> last_xrun_frame{0};  // `frames` + 1 at the last xrun; 0: none yet
  // The rig.
  std::atomic<std::uint64_t> generation{0};  // flush requests
  std::atomic<std::uint64_t> mask{0};        // output channels that play; 0: all
  std::atomic<float> ceiling{0.0f};          // output samples are held within ±ceiling
  std::atomic<bool> finishing{false};        // the whole signal is queued: no more underruns
  std::atomic<bool> fade_requested{false};
  std::atomic<bool> recording{false};  // the input callback pushes into the input ring

  // The error callback of both streams: an xrun is counted; any other error is kept, and the
  // engine is unhealthy from then on.
  void report(const platform::audio::Error& error);
  bool healthy() const;
  // The kept error, leaving none.
  std::optional<std::string> take_error();
  // The microphone's peak since the previous call (or since the take began), and a fresh start
  // for the next one. For progress lines; the take's own peak stays in `take_peak`.
  float next_segment_peak();

 private:
  mutable std::mutex error_mutex_;
  std::string error_;
};

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

// The input callback's own state: it takes the microphone (the first channel) and, with a
// loopback, the loopback channel, converts them to 32-bit floats and, while recording, pushes
// them into the input ring (pairs of microphone and loopback samples with a loopback).
class InputProcessor {
 public:
  InputProcessor(std::shared_ptr<Shared> shared, RingProducer ring, std::uint16_t channels,
                 std::optional<std::uint32_t> loopback_input);
  // One interleaved buffer of samples of the format (F32, I32, I24 or I16).
  template <SampleFormat F>
  void process(const void* data, std::size_t frames) noexcept;

 private:
  std::shared_ptr<Shared> shared_;
  RingProducer ring_;
  std::uint16_t channels_;
  std::optional<std::uint32_t> loopback_;
  std::uint64_t seen_generation_ = 0;
  std::uint64_t seen_peak_request_ = 0;
};

// The output callback's own state: it plays the mono signal from the output ring on the
// selected channels, bounded by the ceiling, answers flushes and fades out on request.
class OutputProcessor {
 public:
  OutputProcessor(std::shared_ptr<Shared> shared, RingConsumer ring, std::uint16_t channels,
                  std::uint32_t rate);
  template <SampleFormat F>
  void process(void* data, std::size_t frames) noexcept;

 private:
  std::shared_ptr<Shared> shared_;
  RingConsumer ring_;
  std::uint16_t channels_;
  std::uint32_t fade_len_;
  std::uint32_t fade_left_;
  bool has_played_ = false;
  std::uint64_t seen_generation_ = 0;
};

// The running streams. Destroying them stops both; the callbacks never run afterwards.
struct Streams {
  std::unique_ptr<platform::audio::Stream> input;
  std::unique_ptr<platform::audio::Stream> output;
};

struct Engine {
  std::optional<std::uint32_t> loopback_input;  // input channel of the loopback; absent: none
  Side output;
  Side input;
  std::optional<std::uint32_t> requested_rate;  // the rate request it stands for (the rig's)
  std::shared_ptr<Shared> shared;
  RingProducer to_output;  // the measurement thread's end of the output ring
  RingConsumer from_input;  // the measurement thread's end of the input ring
  // (output, input); never known here, copied into a take's statistics as they are.
  std::array<std::optional<bool>, 2> raw{};
  std::array<std::optional<bool>, 2> exclusive{};
  // Last, so that the streams stop before anything their callbacks share goes.
  Streams streams;

  // Opens the output side at `rate`, the input side at the rate the output got, starts the input
  // stream and waits up to 2 s for its first buffer (NoInput), then starts the output stream.
  // On failure every stream built so far is released.
  static std::expected<Engine, AudioError> open_at(Host& host, const Device& output,
                                                   const Device& input,
                                                   std::uint16_t min_output_channels,
                                                   std::optional<std::uint32_t> loopback_input,
                                                   std::uint32_t rate, base::Clock& clock);
  static std::expected<Engine, AudioError> open_at(Host& host, const Device& output,
                                                   const Device& input,
                                                   std::uint16_t min_output_channels,
                                                   std::optional<std::uint32_t> loopback_input,
                                                   std::uint32_t rate);

  bool healthy() const { return shared->healthy(); }
};

// The process-wide cache of the engine. Whoever holds its lock owns the engine (or its absence):
// a rig holds it for its whole life, so only one rig exists at a time.
class EngineCache {
 public:
  class Lock {
   public:
    Lock() = default;
    explicit operator bool() const { return lock_.owns_lock(); }
    std::optional<Engine>& operator*() const { return *engine_; }
    std::optional<Engine>* operator->() const { return engine_; }

   private:
    friend class EngineCache;
    Lock(std::unique_lock<std::mutex> lock, std::optional<Engine>* engine)
        : lock_(std::move(lock)), engine_(engine) {}
    std::unique_lock<std::mutex> lock_;
    std::optional<Engine>* engine_ = nullptr;
  };

  // Waits as long as another holder keeps it.
  Lock lock();
  // Does not wait.
  Lock try_lock();

 private:
  std::mutex mutex_;
  std::optional<Engine> engine_;
};

extern EngineCache ENGINE;

// (output rate, input rate) of the cached engine; absent while a rig holds it or none is cached.
// Never waits.
std::optional<std::pair<std::uint32_t, std::uint32_t>> running_rates();

}  // namespace measure::audio
