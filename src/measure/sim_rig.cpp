/*
 * Plays queued samples through the simulated drivers into a room buffer and reads that buffer back
 * as microphone input. Each `wait` first produces a block of output, which moves `now_` forward,
 * and then delivers the input samples whose surroundings are complete. `room_` and `output_` both
 * begin at frame `kept_from_`, which advances as old frames are dropped. The switch reaches the
 * rig only through the shared state, under its mutex. Until `start` has provided a stop flag,
 * queued samples are consumed but come out as silence.
 */
#include "measure/sim_rig.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>

#include "base/numbers.hpp"
#include "measure/dsp.hpp"

namespace measure::sim {

namespace {

// Gives 1 for 0 and 1, and 8192 for 4097.
std::size_t next_pow2(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Frames from seconds; a negative or NaN duration counts as none.
std::uint64_t frames(double seconds, std::uint32_t rate) {
  return base::round_saturate<std::uint64_t>(seconds * rate);
}

}  // namespace

// A request made while another is pending replaces it, so the earlier routing never becomes
// active, though it stays in `requests`. With 480 frames of latency and confirmation after 1440, a
// request at frame 1000 applies at 1480 and is confirmed at 2440.
void SimSwitch::request(program::Routing routing) {
  std::lock_guard lock(shared_->mutex);
  auto& s = shared_->state;
  s.requests.push_back(routing);
  s.pending = true;
  s.pending_routing = routing;
  s.apply_at = s.now + latency_;
  s.confirm = confirm_after_.has_value();
  // The maximum keeps a confirmation from coming before the routing has changed.
  s.confirm_at = s.now + std::max(confirm_after_.value_or(0), latency_);
}

SimRig::SimRig(SimConfig config)
    : config_(std::move(config)), switch_(std::make_shared<SharedSwitch>()), random_(config_.seed) {
  const auto rate = config_.out_rate;
  bool any_convolves = false;
  for (const auto& d : config_.drivers) {
    offsets_.push_back(frames(d.delay_s + config_.distance_s, rate));
    if (d.ir) {
      Convolving c;
      c.ir_len = d.ir->size();
      // The transform must hold the whole linear convolution, or its tail would wrap onto its
      // start. A response of 32769 samples needs 36864 and gets 65536.
      c.fft_len = next_pow2(c.ir_len + Convolving::BLOCK);
      c.spectrum = dsp::rfft(*d.ir, c.fft_len);
      c.block.reserve(Convolving::BLOCK);
      convolving_.emplace_back(std::move(c));
      any_convolves = true;
    } else {
      // An empty entry keeps the indices equal to those of the drivers.
      convolving_.emplace_back(std::nullopt);
    }
  }
  // Convolution answers a block late: every driver waits as long, so they stay aligned.
  if (any_convolves) {
    // A block is convolved at its last frame; without this shift its first results could land on
    // frames the microphone has already read.
    for (auto& o : offsets_) o += Convolving::BLOCK;
  }
  if (config_.reflection) reflection_ = std::pair{frames(config_.reflection->first, rate), config_.reflection->second};
}

SimSwitch SimRig::make_switch() const {
  const auto rate = config_.out_rate;
  std::optional<std::uint64_t> confirm_after;
  if (config_.switch_confirm_s) confirm_after = base::saturate<std::uint64_t>(*config_.switch_confirm_s * rate);
  return SimSwitch(switch_, confirm_after, base::saturate<std::uint64_t>(0.01 * rate));
}

double SimRig::block_duration() const {
  if (config_.out_rate == 0) std::terminate();
  return static_cast<double>(BLOCK) / config_.out_rate;
}

std::expected<void, MeasureError> SimRig::start(runner::StopFlag stop, float peak) {
  if (!(peak >= 0)) std::terminate();  // a negative or NaN peak gain is a caller's bug
  stop_ = std::move(stop);
  peak_ = peak;
  // 50 ms, or 2400 frames at 48 kHz. At least 1, because the fade divides by it.
  fade_len_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(config_.out_rate * 0.05));
  fade_left_ = fade_len_;
  const double u = random_.uniform();
  // In output frames, fraction kept. With the default limits and u at 0.5, this is 0.13 s, or 6240
  // frames at 48 kHz.
  latency_ = (config_.latency_min_s + (config_.latency_max_s - config_.latency_min_s) * u) * config_.out_rate;
  return {};
}

// The queue holds at most one second. With 47900 of 48000 frames queued, a write of 256 takes 100,
// and the caller must offer the rest again.
std::size_t SimRig::write(std::span<const float> samples) {
  const std::size_t room = config_.out_rate > queue_.size() ? config_.out_rate - queue_.size() : 0;
  const std::size_t n = std::min(room, samples.size());
  queue_.insert(queue_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

void SimRig::read(std::vector<float>& into) {
  into.insert(into.end(), mic_.begin(), mic_.end());
  mic_.clear();
}

void SimRig::read_loopback(std::vector<float>& into) {
  into.insert(into.end(), loop_.begin(), loop_.end());
  loop_.clear();
}

// Only records the call; what plays is decided by the routing.
void SimRig::set_channels(std::span<const std::size_t> channels) {
  if (!config_.channel_log) return;
  std::lock_guard lock(config_.channel_log->mutex);
  config_.channel_log->calls.emplace_back(channels.begin(), channels.end());
}

std::expected<void, MeasureError> SimRig::wait() {
  output_block();
  input_available();
  return {};
}

// `at` must not lie before `kept_from_`, or the unsigned difference wraps. Values are added
// because drivers, reflections and successive convolution blocks overlap.
void SimRig::add_to_room(std::uint64_t at, double value) {
  const std::uint64_t i = at - kept_from_;
  if (i >= room_.size()) room_.resize(std::max<std::size_t>(i + 1, room_.size() * 3 / 2 + 4096), 0.0);
  room_[i] += value;
}

void SimRig::forget_before(double frame) {
  // Let go of in steps, so that moving what stays costs little beside the frames simulated.
  constexpr std::uint64_t STEP = std::uint64_t{1} << 16;
  // Written as a negation so that NaN also returns here. From `kept_from_` 0, frame 65535 drops
  // nothing and 65536 drops 65536 frames.
  if (!(frame >= static_cast<double>(kept_from_ + STEP))) return;
  const std::uint64_t dead = static_cast<std::uint64_t>(frame) - kept_from_;
  const auto drop = [dead](std::vector<double>& v) {
    // The buffers can be shorter than `dead`; `output_` stays empty without a loopback.
    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(dead, v.size())));
  };
  drop(room_);
  drop(output_);
  kept_from_ += dead;
}

// Overlap-add: the driver must have a convolver with a full block. The result is longer than the
// block, and its tail is summed with the blocks that follow.
void SimRig::convolve(std::size_t driver) {
  auto& c = *convolving_[driver];
  dsp::rfft_into(c.block, c.fft_len, c.bins);
  for (std::size_t k = 0; k < c.bins.size(); ++k) c.bins[k] = c.bins[k] * c.spectrum[k];
  // The inverse transform leaves a factor of `fft_len` in its result.
  const double scale = 1.0 / static_cast<double>(c.fft_len);
  const std::size_t count = std::min(c.fft_len, Convolving::BLOCK + c.ir_len - 1);
  const auto y = dsp::irfft_head_into(c.bins, c.fft_len, count);
  const std::uint64_t at = c.block_start + offsets_[driver];
  for (std::size_t i = 0; i < count; ++i) {
    const double v = y[i] * scale;
    add_to_room(at + i, v);
    if (reflection_) add_to_room(at + reflection_->first + i, v * reflection_->second);
  }
  c.block.clear();
}

void SimRig::output_block() {
  // Held for the whole block, so a routing request falls between blocks, never inside one.
  std::lock_guard lock(switch_->mutex);
  auto& sw = switch_->state;
  const bool stopping = stop_ && stop_->load();
  for (std::size_t f = 0; f < BLOCK; ++f) {
    float sample = 0;
    if (!queue_.empty()) {
      sample = queue_.front();
      queue_.pop_front();
      started_ = true;
      ++played_;
    } else if (started_ && !finished_) {
      // Counted per frame, and only between the first sample played and `finish`.
      ++stats_.underruns;
    }
    if (!stop_) {
      sample = 0;
    } else {
      sample = std::clamp(sample, -peak_, peak_);
      if (stopping) {
        if (fade_left_ > 0) {
          --fade_left_;
          const float r = static_cast<float>(fade_left_);
          // A raised cosine falling from almost 1 to 0: with 1200 of 2400 frames left the factor
          // is 0.5.
          sample *= 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * r / static_cast<float>(fade_len_));
        } else {
          sample = 0;
        }
      }
    }
    log32_.push_back(sample);
    if (config_.loopback) output_.push_back(sample);
    // Checked before the drivers run, so frame `apply_at` itself already uses the new routing.
    if (sw.pending && sw.apply_at <= now_) {
      sw.active = sw.pending_routing;
      sw.pending = false;
    }
    for (std::size_t i = 0; i < config_.drivers.size(); ++i) {
      auto& d = config_.drivers[i];
      // A muted driver is fed zeros rather than skipped, so its filters ring out and its
      // convolution blocks keep filling. Driver 32 shares bit 0 with driver 0.
      double y = ((sw.active >> (i % 32)) & 1u) ? static_cast<double>(sample) : 0.0;
      for (auto& b : d.filters) y = b.run(y);
      y *= d.gain;
      if (auto& c = convolving_[i]) {
        if (c->block.empty()) c->block_start = now_;
        c->block.push_back(y);
        if (c->block.size() == Convolving::BLOCK) convolve(i);
      } else {
        add_to_room(now_ + offsets_[i], y);
        if (reflection_) add_to_room(now_ + offsets_[i] + reflection_->first, y * reflection_->second);
      }
    }
    ++now_;
    sw.now = now_;
  }
}

void SimRig::input_available() {
  const double rho = static_cast<double>(config_.out_rate) / config_.in_rate;
  const double k = 1.0 + config_.drift_ppm * 1e-6;
  const double c = std::min(k / rho, 1.0);
  const double noise = std::pow(10.0, config_.noise_db / 20.0);
  // Output frames needed on either side of a read position. At 48 kHz out and 24 kHz in without
  // drift, c is 0.5 and the reach 66 frames.
  const double reach = 33.0 / c;
  const std::optional<std::uint64_t> xrun_frame =
      config_.xrun_at ? std::optional(base::saturate<std::uint64_t>(*config_.xrun_at * config_.in_rate)) : std::nullopt;
  const std::uint64_t held = now_ - kept_from_;
  // Cut at `now_`, since later frames can still receive output.
  const std::span<const double> room(room_.data(), std::min<std::size_t>(held, room_.size()));
  const std::span<const double> played(output_.data(), std::min<std::size_t>(held, output_.size()));
  // Positions within what is held: an integer taken off a position is exact, so the reads are
  // those of the whole room.
  const auto from = static_cast<double>(kept_from_);
  // The output frame that input sample `next_mic_` hears. With equal rates, no drift and a latency
  // of 6240, sample 0 reads frame -6240, before anything played, and sample 6240 reads frame 0.
  const auto position = [&] { return (rho * static_cast<double>(next_mic_) - latency_) / k; };
  for (;;) {
    const double p = position();
    if (!(p + reach < static_cast<double>(now_))) break;
    double s = deaf ? 0.0 : dsp::sinc_at(room, p - from, c);
    // Microphone and loopback draw from the same generator in turn, so enabling the loopback
    // changes the microphone's noise for a given seed.
    s += noise * random_.gaussian();
    // The xrun is only reported; no sample is lost or altered.
    if (xrun_frame && next_mic_ == *xrun_frame) {
      ++stats_.xruns;
      stats_.last_xrun_frame = next_mic_;
    }
    stats_.input_peak = std::max(stats_.input_peak, std::abs(s));
    // Loud samples are counted but delivered without limiting.
    if (static_cast<float>(std::abs(s)) >= 0.891f) ++stats_.clipped;
    mic_.push_back(static_cast<float>(s));
    if (config_.loopback) {
      loop_.push_back(static_cast<float>(dsp::sinc_at(played, p - from, c) + noise * random_.gaussian()));
    }
    ++next_mic_;
  }
  // The microphone moves forward only while time runs forward.
  if (rho > 0.0 && k > 0.0) forget_before(std::floor(position() - reach));
}

}  // namespace measure::sim
