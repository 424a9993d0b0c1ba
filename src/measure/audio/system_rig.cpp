/*
 * Runs takes on the cached engine: it feeds the output ring, drains the input ring and steers the
 * callbacks through `Shared`. `open` finds the devices, takes `ENGINE`'s lock, and reuses the
 * cached engine or builds one; the rig keeps the lock until it is destroyed, while the engine
 * stays cached unless a stream failed. `start` flushes the output and notes the counters, `write`,
 * `read` and `wait` move samples and watch for stalls, and `stop` reports how far the counters
 * have grown. A stop request reaches the callbacks as a fade-out. `warm_up` opens and drops a rig
 * on a thread, leaving the engine cached.
 */
#include "measure/audio/system_rig.hpp"

#include <algorithm>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "base/thread.hpp"

namespace measure::audio {
namespace {

using namespace std::chrono_literals;

// Tried first when the caller names no rate; `BASE_RATE` is the fallback.
constexpr std::uint32_t HIGH_RATE = 96000;
constexpr std::uint32_t BASE_RATE = 48000;
// How long a flush may go unacknowledged, or a stream make no progress, before it counts as
// stalled.
constexpr auto STALL = 2s;
// How much a fresh engine's output plays before its first take.
constexpr auto SETTLE = 500ms;

// The shared counters run on from take to take, so a take remembers where each one stood and
// reports the growth: base 500 and now 740 give 240. A counter below its base gives 0 instead of
// wrapping around.
std::uint64_t since(const std::atomic<std::uint64_t>& counter, std::uint64_t base) {
  const std::uint64_t now = counter.load(std::memory_order_acquire);
  return now > base ? now - base : 0;
}

// An empty flag means that nobody can ask for a stop.
bool raised(const runner::StopFlag& stop) { return stop && stop->load(); }

// ENGINE's lock, waiting in short slices so that a stop request or a holder that never lets go
// ends the wait.
std::expected<EngineCache::Lock, MeasureError> lock_engine(base::Clock& clock,
                                                           const runner::StopFlag& stop) {
  const auto deadline = clock.now() + SystemRig::ENGINE_WAIT;
  for (;;) {
    // The lock is tried before the stop flag and the deadline are looked at, so a free engine is
    // taken at once.
    if (auto lock = ENGINE.try_lock()) return lock;
    if (raised(stop)) return std::unexpected(MeasureError::Stopped{});
    if (clock.now() > deadline)
      return std::unexpected(MeasureError::Device{
          "the audio devices stay busy: another measurement or the warm-up holds them"});
    clock.sleep_for(10ms);
  }
}

// Freshly started streams do not keep time yet: the output fills its whole buffer at once, and a
// sound server may start a stream late or hand its recorders what it rendered ahead, so a take
// begun then can find its recording starting after its own playback. A fresh engine's output
// plays for a while first; a stream that makes no progress is left for the take to report.
std::expected<void, MeasureError> settle(const Engine& engine, base::Clock& clock,
                                         const runner::StopFlag& stop) {
  // In frames: at 48000 Hz, 48000 * 500 / 1000 = 24000. `output_frames` counts silence too, so it
  // advances although nothing has been queued yet.
  const std::uint64_t target =
      std::uint64_t{engine.output.sample_rate} * SETTLE.count() / 1000;
  const auto deadline = clock.now() + STALL;
  while (engine.shared->output_frames.load(std::memory_order_acquire) < target &&
         clock.now() <= deadline) {
    if (raised(stop)) return std::unexpected(MeasureError::Stopped{});
    clock.sleep_for(5ms);
  }
  return {};
}

// The rate compared is the one requested, not the one obtained: an engine opened without a request
// fits the next call without one whatever rate it runs at, but not a call that asks for that rate
// by number. An output with more channels than needed still fits.
bool fits(const Engine& engine, const Device& output, const Device& input,
          std::optional<std::uint32_t> loopback_input, std::uint16_t needed,
          std::optional<std::uint32_t> rate) {
  return engine.output.name == output.name && engine.input.name == input.name &&
         engine.loopback_input == loopback_input && engine.output.channels >= needed &&
         engine.requested_rate == rate && engine.healthy();
}

std::expected<Engine, AudioError> open_engine(Host& host, base::Clock& clock, const Device& output,
                                              const Device& input, std::uint16_t needed,
                                              std::optional<std::uint32_t> loopback_input,
                                              std::optional<std::uint32_t> rate) {
  // A rate named by the caller is passed on as it is, with no second attempt at another one.
  if (rate) return Engine::open_at(host, output, input, needed, loopback_input, *rate, clock);
  // Channel indices count from 0, so loopback input 1 needs 2 channels. The sum is made in
  // floating point, where the largest 32-bit index cannot wrap around to 0 before it is narrowed.
  const std::uint16_t input_channels =
      loopback_input ? base::saturate<std::uint16_t>(*loopback_input + 1.0) : 1;
  if (!takes(host, output, Direction::Output, needed) ||
      !takes(host, input, Direction::Input, input_channels))
    return Engine::open_at(host, output, input, needed, loopback_input, BASE_RATE, clock);
  // A failed attempt has released its streams, so the devices can be opened again at the base
  // rate. The first error is only logged; the caller gets the outcome of the second attempt.
  auto high = Engine::open_at(host, output, input, needed, loopback_input, HIGH_RATE, clock);
  if (high) return high;
  spdlog::warn("audio: not at {} Hz ({}): at {} Hz", HIGH_RATE, base::escaped(measure_error(high.error()).text()),
               BASE_RATE);
  return Engine::open_at(host, output, input, needed, loopback_input, BASE_RATE, clock);
}

// The warm-up threads still running; each is joined once it has ended (at the next warm-up),
// or at exit.
class WarmUps {
 public:
  // The thread keeps a reference to `host`, which must therefore outlive it; the names are moved
  // into the closure, so the caller's strings need not.
  void start(Host& host, std::optional<std::string> output, std::optional<std::string> input,
             std::optional<std::uint32_t> rate) {
    std::lock_guard lock(mutex_);
    // Erasing an entry destroys its `jthread`, which joins. Only threads that have raised `done`
    // are erased, so the join does not wait for devices to open.
    std::erase_if(threads_, [](const Running& r) { return r.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      threads_.push_back(
          {base::spawn("audio streams",
                       [&host, output = std::move(output), input = std::move(input), rate, done] {
                         run(host, output, input, rate);
                         // Raised last, after `run` has returned and its rig has let go of the
                         // engine's lock.
                         done->store(true);
                       }),
           done});
    } catch (const std::system_error& e) {
      spdlog::warn("audio: {}", e.what());
    }
  }

 private:
  // The rig is dropped as soon as it is open. Its destructor releases the lock but leaves a
  // healthy engine in `ENGINE`, and that is the whole effect of a warm-up. Without channels or a
  // loopback, one output channel is enough.
  static void run(Host& host, const std::optional<std::string>& output,
                  const std::optional<std::string>& input, std::optional<std::uint32_t> rate) {
    auto rig = SystemRig::open(host, base::system_clock(), output, input, rate, {}, std::nullopt);
    if (!rig) spdlog::warn("audio: streams not opened yet: {}", base::escaped(rig.error().text()));
  }

  // `done` is shared by the list entry and the thread, so neither depends on how long the other
  // lives.
  struct Running {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::list<Running> threads_;
};

}  // namespace

MeasureError measure_error(const AudioError& error) {
  if (error.kind == AudioError::Kind::NoInput) return MeasureError::NoInput{};
  return MeasureError::Device{error.text};
}

// ---- opening and release ----------------------------------------------------------------------

std::expected<SystemRig, MeasureError> SystemRig::open(std::optional<std::string_view> output,
                                                       std::optional<std::string_view> input,
                                                       std::optional<std::uint32_t> rate,
                                                       std::vector<std::size_t> channels,
                                                       std::optional<Loopback> loopback,
                                                       const runner::StopFlag& stop) {
  return open(platform::audio::default_host(), base::system_clock(), output, input, rate,
              std::move(channels), loopback, stop);
}

// The arguments and device names are checked before the lock is taken, so a wrong name fails
// without waiting for another holder.
std::expected<SystemRig, MeasureError> SystemRig::open(
    Host& host, base::Clock& clock, std::optional<std::string_view> output,
    std::optional<std::string_view> input, std::optional<std::uint32_t> rate,
    std::vector<std::size_t> channels, std::optional<Loopback> loopback,
    const runner::StopFlag& stop) {
  if (loopback) {
    // Input 0 is the channel the input callback takes as the microphone.
    if (loopback->input == 0)
      return std::unexpected(
          MeasureError::Device{"the loopback input cannot be the microphone's (input 1)"});
    // The loopback output joins an explicit list, so that it is counted in `needed` and checked
    // against the engine below. An empty list stands for all channels; adding to it would narrow
    // it to the loopback alone.
    if (!channels.empty() && std::ranges::find(channels, loopback->output) == channels.end())
      channels.push_back(loopback->output);
  }
  // The highest index plus one: channels 0 and 3 need an output of 4.
  const std::uint16_t needed =
      channels.empty() ? 1
                       : base::saturate<std::uint16_t>(
                             static_cast<double>(std::ranges::max(channels)) + 1.0);
  const std::optional<std::uint32_t> loopback_input =
      loopback ? std::optional(base::saturate<std::uint32_t>(static_cast<double>(loopback->input)))
               : std::nullopt;

  auto out_device = find(host, Direction::Output, output);
  if (!out_device) return std::unexpected(measure_error(out_device.error()));
  auto in_device = find(host, Direction::Input, input);
  if (!in_device) return std::unexpected(measure_error(in_device.error()));

  auto guard = lock_engine(clock, stop);
  if (!guard) return std::unexpected(guard.error());
  // Refers to the optional inside `ENGINE`, not to anything in the guard, so it may be used only
  // while the lock is held.
  std::optional<Engine>& cached = **guard;
  // The old engine goes before the new one is opened, so its streams have stopped and no longer
  // occupy the devices.
  if (cached && !fits(*cached, *out_device, *in_device, loopback_input, needed, rate))
    cached.reset();
  if (!cached) {
    auto opened =
        open_engine(host, clock, *out_device, *in_device, needed, loopback_input, rate);
    if (!opened) return std::unexpected(measure_error(opened.error()));
    cached.emplace(std::move(*opened));
    // Kept for `fits`, which compares requests.
    cached->requested_rate = rate;
    if (auto settled = settle(*cached, clock, stop); !settled)
      return std::unexpected(settled.error());
  }
  // Checked against the opened stream, whose channel count is known only now. The message counts
  // from 1: index 2 on a stereo output reads "no channel 3 (of 2)".
  for (const std::size_t c : channels) {
    if (c >= cached->output.channels)
      return std::unexpected(MeasureError::Device{fmt::format(
          "{}: no channel {} (of {})", cached->output.name, c + 1, cached->output.channels)});
  }
  return SystemRig(std::move(*guard), clock, std::move(channels),
                   loopback ? std::optional(loopback->output) : std::nullopt);
}

SystemRig::SystemRig(EngineCache::Lock guard, base::Clock& clock,
                     std::vector<std::size_t> channels, std::optional<std::size_t> loopback)
    : guard_(std::move(guard)),
      clock_(&clock),
      loopback_(loopback),
      channels_(std::move(channels)),
      last_played_at_(clock.now()),
      last_frames_at_(last_played_at_) {}

// The streams run on for the next rig, so recording has to be switched off here. After a stall or
// an error the engine is dropped instead, and the next `open` builds a new one. The lock is still
// held during the reset, because `guard_` is destroyed after this body.
SystemRig::~SystemRig() {
  if (!guard_) return;  // moved from
  shared().recording.store(false, std::memory_order_release);
  if (stalled_ || !engine().healthy()) (*guard_).reset();
}

std::string SystemRig::output() const { return engine().output.describe(); }
std::string SystemRig::input() const { return engine().input.describe(); }

// ---- the rig operations -------------------------------------------------------------------------

std::uint32_t SystemRig::out_rate() const { return engine().output.sample_rate; }
std::uint32_t SystemRig::in_rate() const { return engine().input.sample_rate; }

// Begins a take. The order matters: recording off, settings stored, flush requested and
// acknowledged, leftovers dropped, counters noted, recording on.
std::expected<void, MeasureError> SystemRig::start(runner::StopFlag stop, float peak) {
  Shared& s = shared();
  const std::uint64_t mask = playing_mask(channels_, {}, loopback_);
  stop_ = std::move(stop);
  s.recording.store(false, std::memory_order_release);
  s.finishing.store(false, std::memory_order_release);
  s.fade_requested.store(false, std::memory_order_release);
  s.ceiling.store(peak, std::memory_order_release);
  s.mask.store(mask, std::memory_order_release);
  // Raised after the settings, so a callback that reads the new generation with acquire also sees
  // them. `fetch_add` gives the old value, hence the + 1 for the number to wait for.
  const std::uint64_t generation = s.generation.fetch_add(1, std::memory_order_acq_rel) + 1;

  const auto deadline = clock_->now() + STALL;
  // Until the output callback acknowledges this generation, it may still be taking the previous
  // take's samples, which would then count as played in this one.
  while (s.flushed.load(std::memory_order_acquire) != generation) {
    if (clock_->now() > deadline) return std::unexpected(stalled(engine().output.name));
    clock_->sleep_for(1ms);
  }

  engine().from_input.discard();
  loopback_samples_.clear();
  // Read after the flush, so the new take starts from zero in every count.
  base_played_ = s.played.load(std::memory_order_acquire);
  base_underruns_ = s.underruns.load(std::memory_order_acquire);
  base_overflows_ = s.overflows.load(std::memory_order_acquire);
  base_xruns_ = s.xruns.load(std::memory_order_acquire);
  base_clipped_ = s.clipped.load(std::memory_order_acquire);
  s.take_peak.store(0.0f, std::memory_order_release);
  s.recording.store(true, std::memory_order_release);
  // `frames` is not counted from the take's start, so the first `wait` normally sees it differ
  // from 0 and restarts the input's stall time.
  last_played_ = last_frames_ = 0;
  last_played_at_ = last_frames_at_ = clock_->now();
  return {};
}

// Takes only as many leading samples as the ring has room for; the caller must offer the rest
// again.
std::size_t SystemRig::write(std::span<const float> samples) {
  fade_if_stopped();
  return engine().to_output.push(samples);
}

std::uint64_t SystemRig::played() const { return since(shared().played, base_played_); }

void SystemRig::read(std::vector<float>& into) {
  RingConsumer& ring = engine().from_input;
  if (!loopback_) {
    const std::size_t old = into.size();
    // More samples may arrive after `available`, but not fewer, so the space made here can be
    // filled; the second resize cuts `into` to what was really popped.
    into.resize(old + ring.available());
    into.resize(old + ring.pop(std::span(into).subspan(old)));
    return;
  }
  // Whole (microphone, loopback) pairs only: an odd last sample waits for its partner.
  scratch_.resize(ring.available() / 2 * 2);
  // With 7 samples ready, 6 are popped as 3 pairs and the seventh stays in the ring, so the next
  // read starts on a microphone sample again.
  scratch_.resize(ring.pop(scratch_));
  for (std::size_t i = 0; i + 1 < scratch_.size(); i += 2) {
    into.push_back(scratch_[i]);
    loopback_samples_.push_back(scratch_[i + 1]);
  }
}

// Hands over what `read` has set aside and never touches the ring, so `read` must come first.
void SystemRig::read_loopback(std::vector<float>& into) {
  into.insert(into.end(), loopback_samples_.begin(), loopback_samples_.end());
  loopback_samples_.clear();
}

// Takes effect without a flush, in the middle of a take. Channels outside the rig's own are
// ignored, and an empty list brings all of the rig's back.
void SystemRig::set_channels(std::span<const std::size_t> channels) {
  shared().mask.store(playing_mask(channels_, channels, loopback_), std::memory_order_release);
}

std::expected<void, MeasureError> SystemRig::wait() {
  clock_->sleep_for(4ms);
  fade_if_stopped();
  Shared& s = shared();
  if (auto error = s.take_error()) {
    // `take_error` leaves no error behind, so this flag is what tells the destructor to drop the
    // engine.
    stalled_ = true;
    return std::unexpected(MeasureError::Device{std::move(*error)});
  }
  const auto now = clock_->now();
  const std::uint64_t p = played();
  // A standing output counts as stalled only while samples are queued; with an empty ring there is
  // nothing to play.
  if (p != last_played_) {
    last_played_ = p;
    last_played_at_ = now;
  } else if (engine().to_output.queued() > 0 && now - last_played_at_ > STALL) {
    return std::unexpected(stalled(engine().output.name));
  }
  const std::uint64_t frames = s.frames.load(std::memory_order_acquire);
  // The input delivers frames whatever is being played, so here standing still for longer than
  // `STALL` is enough.
  if (frames != last_frames_) {
    last_frames_ = frames;
    last_frames_at_ = now;
  } else if (now - last_frames_at_ > STALL) {
    return std::unexpected(stalled(engine().input.name));
  }
  return {};
}

// For use once `write` has taken the last sample; `start` clears it again.
void SystemRig::finish() { shared().finishing.store(true, std::memory_order_release); }

// Passes a stop request on as well, so a caller that only polls this still gets its fade-out.
bool SystemRig::faded() const {
  fade_if_stopped();
  return shared().faded.load(std::memory_order_acquire);
}

// Ends the recording, not the streams. Samples still in the input ring stay there until they are
// read or the next `start` discards them.
runner::RigStats SystemRig::stop() {
  Shared& s = shared();
  s.recording.store(false, std::memory_order_release);
  runner::RigStats stats;
  stats.underruns = since(s.underruns, base_underruns_);
  stats.overflows = since(s.overflows, base_overflows_);
  const std::uint64_t xruns = s.xruns.load(std::memory_order_acquire);
  stats.xruns = xruns > base_xruns_ ? xruns - base_xruns_ : 0;
  const std::uint64_t last = s.last_xrun_frame.load(std::memory_order_acquire);
  const std::uint64_t start = s.start_frame.load(std::memory_order_acquire);
  // The stored value is the frame plus one, and the result counts from the take's first recorded
  // buffer: 5301 stored and a start at 4800 give 500. An xrun from an earlier take, or from before
  // that buffer, leaves the field unset.
  if (last != 0 && xruns > base_xruns_ && last - 1 >= start) stats.last_xrun_frame = last - 1 - start;
  stats.raw = engine().raw;
  stats.exclusive = engine().exclusive;
  stats.input_peak = static_cast<double>(s.take_peak.load(std::memory_order_acquire));
  stats.clipped = since(s.clipped, base_clipped_);
  return stats;
}

float SystemRig::next_segment_peak() { return shared().next_segment_peak(); }

// The callbacks do not see the stop flag, only this request. Setting it repeatedly changes
// nothing, and `start` withdraws it.
void SystemRig::fade_if_stopped() const {
  if (raised(stop_)) shared().fade_requested.store(true, std::memory_order_release);
}

MeasureError SystemRig::stalled(const std::string& device) {
  stalled_ = true;
  return MeasureError::Device{fmt::format("{}: stream stalled", device)};
}

// ---- channels and warm-up -----------------------------------------------------------------------

std::uint64_t playing_mask(std::span<const std::size_t> rig_channels,
                           std::span<const std::size_t> wanted,
                           std::optional<std::size_t> loopback_output) {
  // Rig channels 0, 1 and 2 with channel 1 wanted and loopback output 2 give bits 1 and 2, a mask
  // of 6. Duplicates do no harm, since the bits are combined with OR.
  std::vector<std::size_t> playing;
  for (const std::size_t c : wanted)
    if (std::ranges::find(rig_channels, c) != rig_channels.end()) playing.push_back(c);
  if (playing.empty()) playing.assign(rig_channels.begin(), rig_channels.end());
  // If the list is still empty here, the mask stays 0, which plays all channels, the loopback
  // output included; adding it would silence the others.
  if (!playing.empty() && loopback_output) playing.push_back(*loopback_output);
  std::uint64_t mask = 0;
  // Shifting a 64-bit value by 64 or more is undefined, so higher channels get no bit.
  for (const std::size_t c : playing)
    if (c < 64) mask |= std::uint64_t{1} << c;
  return mask;
}

void warm_up(std::optional<std::string> output, std::optional<std::string> input,
             std::optional<std::uint32_t> rate) {
  warm_up(platform::audio::default_host(), std::move(output), std::move(input), rate);
}

// Returns without waiting for the devices; a failure to open them is only logged.
void warm_up(Host& host, std::optional<std::string> output, std::optional<std::string> input,
             std::optional<std::uint32_t> rate) {
  // Built on first use, after ENGINE, so it is gone (its threads joined) before ENGINE is.
  static WarmUps warm_ups;
  warm_ups.start(host, std::move(output), std::move(input), rate);
}

}  // namespace measure::audio
