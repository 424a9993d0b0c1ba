/*
 * Plays a program segment by segment while recording, from a single loop on the calling thread.
 * Frame counts drive everything: `written_` counts what the rig accepted, `played` what has
 * sounded, and the queue is kept at most `ahead_` frames beyond the latter. Before a segment with
 * a new routing, `switch_to` drains the queue and waits for confirmation under silence. Each pass
 * that has to wait goes through `service`, which checks for a stop and collects the input. Errors
 * from `play` end in `fail`, which fades and stops the rig.
 */
#include "measure/rig.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace measure::runner {

namespace {

constexpr std::size_t ZERO_BLOCK = 1024;
constexpr float ZEROS[ZERO_BLOCK] = {};
constexpr int FADE_WAITS = 1000;

// One call of `run`: the rig, the switch and what has been written and recorded so far.
class Run {
 public:
  Run(AudioRig& rig, SwitchHook& hook, const StopFlag& stop) : rig_(rig), hook_(hook), stop_(stop) {}

  std::expected<Take, MeasureError> play(const program::Program& program,
                                         const std::function<void(std::size_t)>& on_segment) {
    take_.out_rate = rig_.out_rate();
    take_.in_rate = rig_.in_rate();
    // At 48000 Hz this is 9600 frames.
    ahead_ = static_cast<std::uint64_t>(take_.out_rate * QUEUED_AHEAD_S);
    take_.starts.reserve(program.segments.size());
    std::optional<program::Routing> previous;
    for (std::size_t i = 0; i < program.segments.size(); ++i) {
      const auto routing = program.segments[i].routing;
      // The first segment has no predecessor, so it switches too; later ones switch only when the
      // routing changes.
      if (!previous || *previous != routing) {
        if (auto r = switch_to(routing, i); !r) return std::unexpected(r.error());
      }
      previous = routing;
      // Taken after the switch, so the silence written meanwhile is counted and the start is the
      // segment's true output frame.
      take_.starts.push_back(written_);
      if (on_segment) on_segment(i);
      const auto samples = program.render(i);
      if (auto r = queue(samples); !r) return std::unexpected(r.error());
    }
    rig_.finish();
    const std::uint64_t total = written_;
    // The program plus its tail, converted to input frames: 480000 frames at 48000 Hz with input
    // at 44100 Hz give 489600 × 44100 / 48000 = 449820.
    const auto target = static_cast<std::uint64_t>(
        (static_cast<double>(take_.out_rate) * TAIL_S + static_cast<double>(total)) * take_.in_rate / take_.out_rate);
    while (rig_.played() < total || take_.mic.size() < target) {
      if (auto r = service(); !r) return std::unexpected(r.error());
    }
    // `service` reads before it waits, so the last wait may have left captured samples behind;
    // they are collected before the rig stops.
    rig_.read(take_.mic);
    rig_.read_loopback(take_.loopback);
    take_.stats = rig_.stop();
    // The take is kept for as long as its measurement: without the room its growth left.
    take_.mic.shrink_to_fit();
    take_.loopback.shrink_to_fit();
    return std::move(take_);
  }

  // After any failure once the rig has started: everyone sees the end, the rig fades, stops.
  MeasureError fail(MeasureError error) {
    stop_->store(true);
    // The count bounds the wait for a rig that does not report its fade as done.
    for (int n = 0; n < FADE_WAITS; ++n) {
      if (rig_.faded()) break;
      if (!rig_.wait()) break;
    }
    (void)rig_.stop();
    return error;
  }

 private:
  std::uint64_t room(std::uint64_t limit) const {
    // With 1000 frames played, 9600 ahead and 10000 written, 600 more fit. The comparison below
    // keeps the unsigned subtraction from wrapping.
    const std::uint64_t horizon = rig_.played() + ahead_;
    return horizon > written_ ? std::min(horizon - written_, limit) : 0;
  }

  // Silence keeps the queue full while nothing else is due.
  void fill() {
    for (;;) {
      const auto n = room(ZERO_BLOCK);
      const auto accepted = rig_.write(std::span(ZEROS, n));
      written_ += accepted;
      // A partly accepted block means the horizon or the rig's own limit is reached.
      if (accepted != ZERO_BLOCK) return;
    }
  }

  std::expected<void, MeasureError> service() {
    if (stop_->load()) return std::unexpected(MeasureError::Stopped{});
    rig_.read(take_.mic);
    rig_.read_loopback(take_.loopback);
    return rig_.wait();
  }

  // Lets everything queued play out, then switches and waits for the confirmation.
  std::expected<void, MeasureError> switch_to(program::Routing routing, std::size_t segment) {
    // Fixed before `fill` adds silence, otherwise the end would keep moving away while the queue
    // drains.
    const std::uint64_t end = written_;
    for (;;) {
      fill();
      if (rig_.played() >= end) break;
      if (auto r = service(); !r) return r;
    }
    // Done only once the previous segment has played out, so that its end does not move to the new
    // outputs.
    if (auto channels = hook_.channels(routing)) rig_.set_channels(*channels);
    hook_.request(routing);
    // The timeout counts played frames from here, after the drain, not wall time.
    const std::uint64_t t0 = rig_.played();
    for (;;) {
      fill();
      if (hook_.confirmed()) return {};
      if (static_cast<double>(rig_.played() - t0) > take_.out_rate * SWITCH_WAIT_S) return std::unexpected(MeasureError::SwitchTimeout{segment});
      if (auto r = service(); !r) return r;
    }
  }

  std::expected<void, MeasureError> queue(std::span<const float> samples) {
    std::size_t p = 0;
    for (;;) {
      const auto n = room(samples.size() - p);
      const auto accepted = rig_.write(samples.subspan(p, n));
      written_ += accepted;
      p += accepted;
      // Tested before `service`, so an empty segment returns without waiting.
      if (p == samples.size()) return {};
      if (auto r = service(); !r) return r;
    }
  }

  AudioRig& rig_;
  SwitchHook& hook_;
  const StopFlag& stop_;
  Take take_;
  std::uint64_t written_ = 0;
  std::uint64_t ahead_ = 0;
};

}  // namespace

std::expected<Take, MeasureError> run(AudioRig& rig, SwitchHook& hook, const program::Program& program,
                                      const StopFlag& stop, const std::function<void(std::size_t)>& on_segment) {
  if (rig.out_rate() != program.rate) {
    return std::unexpected(
        MeasureError::Device{fmt::format("program at {} Hz, output at {} Hz", program.rate, rig.out_rate())});
  }
  // A peak of -12 dB becomes about 0.251 of full scale.
  const auto peak = static_cast<float>(std::pow(10.0, program.peak_db / 20.0));
  if (auto started = rig.start(stop, peak); !started) return std::unexpected(started.error());
  Run run(rig, hook, stop);
  auto take = run.play(program, on_segment);
  if (!take) return std::unexpected(run.fail(std::move(take.error())));
  return take;
}

}  // namespace measure::runner
