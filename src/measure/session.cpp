/*
 * Runs a whole measurement on its own thread and reports through events. `Session::run` installs
 * and verifies the probes if the plan has any, then takes the targets in order: a level check,
 * except for alignment targets, then the measurement itself. Each take opens a fresh rig with
 * `open`, plays through `play`, and is judged before the next step. Amplifier operations go
 * through `op`, routings through the mute switch, and a stop is looked for during both. The first
 * error ends the run, and `Finished` carries the outcome as the last event.
 */
#include "measure/session.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "base/thread.hpp"
#include "measure/analyse.hpp"
#include "measure/audio/system_rig.hpp"
#include "platform/memory.hpp"

namespace measure::session {

using namespace std::chrono_literals;
using program::ProgramBuilder;
using signals::SweepSpec;

namespace {

// On the linear scale of `input_peak`, 0.891 is about -1 dBFS, so a level check is refused
// slightly before full scale.
constexpr float CLIP_LEVEL = 0.891f;
constexpr double MIN_PNR_DB = 30.0;
constexpr auto MUTE_WAIT = 5s;
constexpr auto OP_WAIT = 30s;
// Waits for an amplifier's answer are cut into slices so that a stop is seen promptly.
constexpr auto OP_SLICE = 10ms;

// For plans that cannot be expressed as a routing. It ends the whole process, so callers need no
// return path after it.
[[noreturn]] void caller_bug(std::string_view what) {
  spdlog::critical("measurement: {}", what);
  std::terminate();
}

SessionError probe_error(const std::string& path, amplink::LinkError error) {
  return SessionError::Probe{path, std::move(error)};
}

// Lengthens the last segment to at least a second.
void at_least_a_second(program::Program& p) {
  // `len` counts output frames, so `rate` frames are one second: 24000 at 48000 Hz becomes 48000,
  // while a longer segment keeps its length.
  if (!p.segments.empty()) p.segments.back().len = std::max<std::uint64_t>(p.segments.back().len, p.rate);
}

}  // namespace

// ---- routings ---------------------------------------------------------------------------------------

Routing Target::routing(std::uint8_t kind) const {
  // Kind 0 is the sub, 1 the speaker and 2 both, giving way codes 1, 6 and 7. The low bits of the
  // result carry this code in both forms below.
  const std::uint8_t code = kind == 0 ? 1 : kind == 1 ? 6 : 7;
  std::vector<std::pair<std::size_t, std::uint8_t>> merged;
  const auto gather = [&](const auto& pairs) {
    for (const auto& [unit, set] : pairs) {
      auto it = std::find_if(merged.begin(), merged.end(), [u = unit](const auto& e) { return e.first == u; });
      if (it == merged.end()) {
        merged.emplace_back(unit, set);
      } else {
        // A unit listed more than once gets one entry with its sets joined: sub set 1 and speaker
        // set 6 on the same unit become 7.
        it->second = static_cast<std::uint8_t>(it->second | set);
      }
    }
  };
  if (kind == 0 || kind == 2) gather(sub_pairs);
  if (kind == 1 || kind == 2) gather(speaker_pairs);
  // No unit takes part, yet the way code is kept in the result.
  if (merged.empty()) return SET_FORM | code;
  // One unit playing exactly the way's own set fits the short form, with the unit above the low
  // byte: unit 2 as speaker gives 2 << 8 | 6 = 0x206.
  if (merged.size() == 1 && merged.front().second == code) {
    if (merged.front().first > 0xFF) caller_bug(fmt::format("unit {} cannot be routed", merged.front().first));
    return static_cast<Routing>(merged.front().first << 8) | code;
  }
  Routing r = SET_FORM | code;
  for (const auto& [unit, set] : merged) {
    // Bit 31 marks the set form: a ninth unit onward would shift into it or past the word.
    if (unit >= SET_FORM_UNITS) caller_bug(fmt::format("unit {} cannot be routed with other units", unit));
    // Each unit has three bits, starting above the way code. For both ways, unit 0 with set 1 and
    // unit 1 with set 6 give 1 << 3 | 6 << 6 | 7 = 0x18F, plus the set form's mark.
    r |= static_cast<Routing>(set & 7u) << (3 * unit + 3);
  }
  return r;
}

Routing Plan::reference_routing() const {
  if (const auto* u = std::get_if<ReferenceSource::Unit>(&reference.value)) {
    // A unit without an entry counts as set 0, which is treated like 6 and gives the short form.
    const std::uint8_t set = u->unit < reference_channels.size() ? reference_channels[u->unit] : 0;
    if (set == 0 || set == 6) {
      if (u->unit > 0xFF) caller_bug(fmt::format("unit {} cannot play the reference", u->unit));
      return static_cast<Routing>(u->unit << 8) | 6u;
    }
    if (u->unit >= SET_FORM_UNITS) caller_bug(fmt::format("unit {} cannot play the reference", u->unit));
    // The same bit layout as in `Target::routing`: unit 1 with set 2 gives 2 << 6 | 6 = 0x86, plus
    // the mark.
    return SET_FORM | 6u | (static_cast<Routing>(set & 7u) << (3 * u->unit + 3));
  }
  // Loopback and self-timed plans have no unit to play the reference.
  return ALL_MUTED;
}

std::string ProbeCheck::debug() const {
  return fmt::format("ProbeCheck {{ unit: {}, sub_fir_off: {}, sub_gain_db: {}, fir_flags: {} }}", unit,
                     base::debug(sub_fir_off), base::debug(sub_gain_db), fir_flags);
}

// ---- pacing -----------------------------------------------------------------------------------------

std::expected<void, MeasureError> Paced::wait() {
  // Pacing holds for the whole take when `paced_` is set, otherwise only while `switching_` is
  // true.
  if (paced_ || switching_->load()) {
    const auto now = clock_->now();
    if (!start_) {
      start_ = now;
      blocks_ = 0;
    }
    const auto block = std::chrono::duration<double>(rig_.block_duration());
    // Each deadline is counted from `start_`, not from the previous wake-up, so late wake-ups do
    // not add up. With 10 ms blocks, successive calls are due at 0, 10 and 20 ms.
    const auto target = *start_ + std::chrono::duration_cast<base::Clock::Duration>(block * blocks_);
    if (target + 1s < now) {
      start_ = now;  // fallen behind: start again rather than catch up
      // The current block counts as done at the new start, so the next one is due one block later.
      blocks_ = 1;
    } else {
      ++blocks_;
      if (now < target) clock_->sleep_until(target);
    }
  } else {
    // Forgets the old time base, so that pacing begins afresh at the next switch.
    start_.reset();
  }
  return rig_.wait();
}

// ---- the session ------------------------------------------------------------------------------------

namespace {

// What `open` hands to `play`. `sim_switch` is set only for the simulated room.
struct Opened {
  std::optional<SimSwitching> sim_switch;
  std::string output_desc;
  std::string input_desc;
  std::unique_ptr<runner::AudioRig> rig;
};

class Session {
 public:
  // The session keeps references to the plan, audio, stop and sender, so the caller must keep them
  // alive for as long as it exists.
  Session(const Plan& plan, const Audio& audio, amplink::LinkHandle link, const Stop& stop,
          const base::Sender<Event>& events)
      : switch_(std::move(link), plan.units, plan.unswitched, stop),
        plan_(plan),
        audio_(audio),
        stop_(stop),
        events_(events) {}

  std::expected<std::vector<Switch>, SessionError> run() {
    if (!plan_.probes.empty()) {
      if (auto r = install_probes(); !r) return std::unexpected(r.error());
    }
    // One slot per target, filled by `measure` for targets whose sub response another one takes
    // over.
    kept_.resize(plan_.targets.size());
    for (std::size_t t = 0; t < plan_.targets.size(); ++t) {
      // Set before anything is opened, because `open` chooses the simulated drivers by it.
      alignment_ = plan_.targets[t].alignment;
      if (!alignment_) {
        if (auto r = check_level(t); !r) return std::unexpected(r.error());
      }
      if (auto r = measure(t); !r) return std::unexpected(r.error());
    }
    return switch_.take_switches();
  }

  // A failed send is ignored, so the measurement does not depend on someone still listening.
  // Public because the free function `run` sends the final event through it.
  void send(Event event) { (void)events_.send(std::move(event)); }

 private:
  // ---- amplifier operations ----

  std::expected<amplink::OpOutput, SessionError> op(std::size_t unit, amplink::Op operation) {
    const std::string& path = unit < plan_.units.size() ? plan_.units[unit] : empty_;
    std::optional<std::expected<amplink::Ticket, amplink::LinkError>> sent;
    // The send happens inside `while_running`; when that reports false, the operation ends as
    // stopped and `sent` is not looked at.
    if (!stop_.while_running([&] { sent = switch_.link().run(path, std::move(operation), false); })) {
      return std::unexpected(SessionError::Play{MeasureError::Stopped{}});
    }
    if (!*sent) return std::unexpected(probe_error(path, sent->error()));
    auto& ticket = **sent;
    const auto deadline = std::chrono::steady_clock::now() + OP_WAIT;
    for (;;) {
      const auto now = std::chrono::steady_clock::now();
      // Waits for 10 ms or for what is left until the deadline, whichever is shorter: with 4 ms
      // left it waits 4 ms. The lower bound of zero keeps a passed deadline from giving a negative
      // wait.
      const auto slice = std::min<std::chrono::nanoseconds>(OP_SLICE, std::max<std::chrono::nanoseconds>(deadline - now, 0ns));
      if (auto got = ticket.poll(slice)) {
        if (!*got) return std::unexpected(probe_error(path, got->error()));
        return std::move(**got);
      }
      // Stop and deadline are tested after the poll, so an answer that has already arrived is
      // still returned.
      if (stop_.raised()) return std::unexpected(SessionError::Play{MeasureError::Stopped{}});
      if (std::chrono::steady_clock::now() >= deadline) {
        return std::unexpected(probe_error(
            path, amplink::LinkError(amplink::ErrorKind::Timeout, fmt::format("operation {}: no result within {}",
                                                                             ticket.ticket(), base::debug(OP_WAIT)))));
      }
    }
  }


  std::expected<void, SessionError> install_probes() {
    // Everything is muted before the first upload, so the filters change while no way is routed.
    if (auto r = switch_.set_now(ALL_MUTED, MUTE_WAIT); !r) return r;
    const auto n = plan_.probes.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto& p = plan_.probes[i];
      // Progress runs over the probes in stage 0: with four of them it reports 0, 0.25, 0.5 and
      // 0.75.
      send({Event::Progress{0, static_cast<float>(i) / static_cast<float>(n), 0}});
      if (auto r = op(p.unit, amplink::Op::Upload{std::nullopt, p.iir_first, ampwire::iir::Activation::Reload, p.preset}); !r) {
        return std::unexpected(r.error());
      }
      // A probe either switches the sub's own FIRs off one channel at a time, or loads its second
      // IIR set; it does not do both.
      if (p.fir_off) {
        for (const auto c : p.sub_only_firs) {
          if (auto r = op(p.unit, amplink::Op::FirEnabled{false, p.preset, c}); !r) return std::unexpected(r.error());
        }
      } else if (auto r = op(p.unit, amplink::Op::Upload{std::nullopt, p.iir_second, ampwire::iir::Activation::Keep, p.preset}); !r) {
        return std::unexpected(r.error());
      }
    }
    switch_.forget_after_probes();
    // Mutes again after `forget_after_probes` and before the probes are read back.
    if (auto r = switch_.set_now(ALL_MUTED, MUTE_WAIT); !r) return r;
    std::vector<ProbeCheck> checks;
    // A second pass, so that checking starts only once every probe has been installed. One refusal
    // ends the run before `ProbesChecked` is sent.
    for (const auto& p : plan_.probes) {
      auto c = check_probe(p);
      if (!c) return std::unexpected(c.error());
      checks.push_back(*c);
    }
    send({Event::ProbesChecked{std::move(checks)}});
    return {};
  }

  std::expected<ProbeCheck, SessionError> check_probe(const Probe& probe) {
    const std::string& path = probe.unit < plan_.units.size() ? plan_.units[probe.unit] : empty_;
    // Logs the reason and wraps it as a `NotVerified` link error of this unit, so each failed
    // check below ends the same way.
    const auto refused = [&](std::string text) {
      spdlog::error("measurement: probe of {} not in place: {}", base::escaped(path), base::escaped(text));
      return std::unexpected(probe_error(path, amplink::LinkError(amplink::ErrorKind::NotVerified, std::move(text))));
    };
    auto status_out = op(probe.unit, amplink::Op::ReadStatus{});
    if (!status_out) return std::unexpected(status_out.error());
    const auto* status = std::get_if<amplink::OpOutput::Status>(&status_out->value);
    if (!status || !*status) return refused("no state block");
    const auto& report = **status;
    if (report.preset != probe.preset) return refused(fmt::format("preset {} plays, not {}", report.preset, probe.preset));
    // Presets count from 1, so preset 2 reads entry 1. A preset outside the table gives flags of 0
    // instead of an access out of bounds.
    const std::uint8_t flags =
        probe.preset >= 1 && probe.preset <= report.fir_flags.size() ? report.fir_flags[probe.preset - 1u].value : 0;
    const ampwire::status::FirFlags fir{flags};
    if (probe.fir_off) {
      // Both halves matter: the sub's FIRs must be off, and those that were to stay must still be
      // on.
      const bool sub_off = std::none_of(probe.sub_only_firs.begin(), probe.sub_only_firs.end(),
                                        [&](std::uint8_t c) { return fir.channel_enabled(c); });
      const bool kept_on = std::all_of(probe.kept_firs.begin(), probe.kept_firs.end(),
                                       [&](std::uint8_t c) { return fir.channel_enabled(c); });
      if (!sub_off || !kept_on) return refused(fmt::format("FIR flags {:#04x}: the sub's FIRs are not off alone", flags));
    }
    auto sector_out = op(probe.unit, amplink::Op::ReadPresetIir{probe.preset});
    if (!sector_out) return std::unexpected(sector_out.error());
    const auto* iir = std::get_if<amplink::OpOutput::PresetIir>(&sector_out->value);
    if (!iir || !iir->sector) return refused("no IIR sector");
    std::optional<double> common;
    // Without any sub channel there is no common gain, and a probe that wants its FIRs off is then
    // refused below.
    bool all_present = !probe.sub_only_firs.empty();
    for (std::size_t i = 0; i < probe.sub_only_firs.size(); ++i) {
      const auto gain = unity_gain(*iir->sector, probe.sub_only_firs[i]);
      // The channels must agree exactly, without tolerance. `common` holds the first channel's
      // gain from the second pass on, so reading it here is valid.
      if (!gain || (i > 0 && *gain != *common)) {
        all_present = false;
        break;
      }
      if (i == 0) common = gain;
    }
    if (!all_present) common.reset();
    // A probe that keeps its FIRs may lack a common gain; the check then reports it as absent.
    if (probe.fir_off && !common) return refused("the sub's IIR sections are not at unity");
    ProbeCheck check{probe.unit,
                     std::none_of(probe.sub_only_firs.begin(), probe.sub_only_firs.end(),
                                  [&](std::uint8_t c) { return fir.channel_enabled(c); }),
                     common, flags};
    spdlog::info("measurement: probe of {} in place: {}", base::escaped(path), check.debug());
    return check;
  }

  // The gain of a channel whose sections are all at unity but for at most one plain gain.
  static std::optional<double> unity_gain(const ampwire::iir::PresetSector& sector, std::uint8_t channel) {
    // Channels count from 1, so 0 is refused before the index is formed.
    if (channel == 0 || channel > sector.channels.size() || !sector.channels[channel - 1u]) return std::nullopt;
    constexpr double EPS = 1e-6;
    std::optional<double> gain;
    for (const auto& b : sector.channels[channel - 1u]->biquads()) {
      // A section with any delayed term shapes the frequency response, so it is neither unity nor
      // a plain gain.
      if (std::abs(b.b1) > EPS || std::abs(b.b2) > EPS || std::abs(b.a1) > EPS || std::abs(b.a2) > EPS) return std::nullopt;
      if (std::abs(b.b0 - 1.0) <= EPS) continue;
      // A second section with a gain refuses the channel, even if the two would cancel.
      if (gain) return std::nullopt;
      // The sign is dropped, so the result is a magnitude: b0 = 0.5 and b0 = -0.5 both give about
      // -6.02 dB.
      const double g = std::abs(b.b0);
      // Near zero the logarithm would run towards minus infinity, and amplification is not
      // accepted; the limit just above 1 leaves room for rounding.
      if (g < EPS || g > 1.000001) return std::nullopt;
      gain = 20.0 * std::log10(g);
    }
    // No section with a gain means 0 dB.
    return gain.value_or(0.0);
  }

  // ---- rigs ----

  std::expected<Opened, SessionError> open(const std::vector<std::size_t>& outputs, std::size_t target) {
    if (stop_.raised()) return std::unexpected(SessionError::Play{MeasureError::Stopped{}});
    // Counts every opening, level checks and repeated takes included. The simulated room derives
    // its seed and its deaf takes from it.
    ++opens_;
    std::vector<std::size_t> channels = outputs;
    // Adds the reference's outputs without duplicates: {0, 1} with {1, 2} opens {0, 1, 2}.
    for (const auto c : plan_.reference_outputs) {
      if (std::find(channels.begin(), channels.end(), c) == channels.end()) channels.push_back(c);
    }
    if (const auto* devices = std::get_if<Audio::Devices>(&audio_.value)) {
      std::optional<audio::Loopback> loopback;
      if (const auto* wire = std::get_if<ReferenceSource::Loopback>(&plan_.reference.value))
        loopback = audio::Loopback{wire->output, wire->input};
      auto rig = audio::SystemRig::open(devices->output, devices->input, devices->rate, std::move(channels),
                                        loopback, stop_.flag());
      if (!rig) {
        // A stop seen while waiting for the devices ends the run like any other stop.
        if (rig.error().as<MeasureError::Stopped>()) return std::unexpected(SessionError::Play{rig.error()});
        return std::unexpected(SessionError::Open{rig.error()});
      }
      // The descriptions are read before the rig is moved into its final place.
      Opened opened{std::nullopt, rig->output(), rig->input(), nullptr};
      opened.rig = std::make_unique<audio::SystemRig>(std::move(*rig));
      return opened;
    }
    const auto& simulated = std::get<Audio::Simulated>(audio_.value);
    auto config = simulated.config;
    // The room hands back what it plays exactly when the plan times by a loopback, as the cable
    // of the system rig would: an acoustic plan's take then carries none to be timed by.
    config.loopback = std::holds_alternative<ReferenceSource::Loopback>(plan_.reference.value);
    if (alignment_) {
      config.for_target(std::nullopt);
      // In alignment the first driver has its own gain and the others share one, applied on top of
      // the gains they already have.
      for (std::size_t i = 0; i < config.drivers.size(); ++i) config.drivers[i].gain *= i == 0 ? config.first_gain : config.other_gain;
    } else {
      config.for_target(target);
    }
    // Each opening shifts the seed by a different amount, so a repeated take does not run on the
    // seed of the one before.
    config.seed += opens_;
    sim::SimRig rig(std::move(config));
    // With `deaf_takes` at 2, the first two openings are deaf and the third hears. It is read from
    // `simulated.config` because the local copy has been moved away.
    rig.deaf = opens_ <= rig_deaf_takes(simulated.config);
    // One flag shared by the simulated switch and the pacing wrapper.
    auto switching = std::make_shared<std::atomic<bool>>(false);
    // The switch is made while `rig` is still here; the `Paced` wrapper takes the rig over below.
    SimSwitching sim_switch{rig.make_switch(), switching};
    Opened opened{std::move(sim_switch), "simulation", "simulation",
                  std::make_unique<Paced>(std::move(rig), switching, simulated.paced)};
    return opened;
  }

  static std::uint64_t rig_deaf_takes(const sim::SimConfig& c) { return c.deaf_takes; }

  // Takes `opened` by value, so the rig is destroyed when the call ends, before the caller opens
  // the next one.
  std::expected<runner::Take, SessionError> play(Opened opened, const program::Program& program, std::size_t target,
                                                 std::uint8_t stage) {
    // Starts by nominal length, for progress only: segments of 24000, 48000 and 24000 frames
    // report 0, 0.25 and 0.75. Silence queued during switches is not counted, unlike in the take's
    // own `starts`.
    std::vector<std::uint64_t> starts;
    std::uint64_t sum = 0;
    for (const auto& s : program.segments) {
      starts.push_back(sum);
      sum += s.len;
    }
    // At least 1, so a program with no frames does not divide by zero.
    const float total = std::max(static_cast<float>(sum), 1.0f);
    std::optional<SegmentChannels> channels;
    if (!plan_.reference_outputs.empty()) {
      channels = SegmentChannels{plan_.reference_outputs, plan_.targets[target].outputs, plan_.reference_routing()};
    }
    Hook hook(switch_, std::move(opened.sim_switch), std::move(channels));
    auto take = runner::run(*opened.rig, hook, program, stop_.flag(), [&](std::size_t i) {
      send({Event::Progress{target, static_cast<float>(starts[i]) / total, stage}});
    });
    if (!take) {
      // A failure kept by the switch comes before the runner's error, which may be no more than
      // its consequence, such as a timeout.
      if (auto failure = switch_.take_failure()) return std::unexpected(std::move(*failure));
      return std::unexpected(SessionError::Play{std::move(take.error())});
    }
    return std::move(*take);
  }

  // ---- level check and measurement ----

  Routing level_routing(const Target& t) const {
    // Checks the way that will carry the timing: the sub when self-timed, the speaker with a
    // loopback, otherwise the unit that plays the reference.
    if (std::holds_alternative<ReferenceSource::SelfTimed>(plan_.reference.value)) return t.routing(0);
    if (std::holds_alternative<ReferenceSource::Loopback>(plan_.reference.value)) return t.routing(1);
    return plan_.reference_routing();
  }
  bool self_timed() const { return std::holds_alternative<ReferenceSource::SelfTimed>(plan_.reference.value); }

  std::expected<void, SessionError> check_level(std::size_t t) {
    const auto& target = plan_.targets[t];
    const Routing level = level_routing(target);
    // Ends by returning: an accepted level, a refusal that is not to be repeated, or an error. At
    // most two attempts are made.
    for (std::uint8_t attempt = 1;; ++attempt) {
      auto opened = open(target.outputs, t);
      if (!opened) return std::unexpected(opened.error());
      // The routing is set ahead of the first attempt only; a repeat uses the same one.
      if (attempt == 1) {
        if (auto r = switch_.set_now(level, MUTE_WAIT); !r) return r;
      }
      const auto rate = opened->rig->out_rate();
      program::Program program;
      if (self_timed()) {
        ProgramBuilder b(rate, -12.0, -20.0, true, ALL_MUTED);
        b.sweep(level, SweepSpec{10.0, 500.0, 1.0}, 0.5);
        program = b.build();
      } else {
        // The builder opens with half a second of silence on the reference routing, here L.
        ProgramBuilder b(rate, -12.0, -20.0, false, level);
        b.reference();
        program = b.build();
      }
      at_least_a_second(program);
      auto take = play(std::move(*opened), program, t, 1);
      if (!take) return std::unexpected(take.error());
      const double p = take->stats.input_peak;
      // The floor keeps the logarithm finite: an input of exactly zero reads as -200 dBFS.
      const double peak_db = 20.0 * std::log10(std::max(p, 1e-10));
      std::optional<Level> refused;
      double pnr = 0.0;
      // Written as a negation so that a peak that is not a number is refused as silent too.
      if (!(p > 0)) {
        refused = Level::Silent{};
      } else if (p >= static_cast<double>(CLIP_LEVEL) || take->stats.clipped > 0) {
        refused = Level::Clipped{peak_db};
      } else {
        // Computed only for a usable peak, with the method that matches the signal built above.
        pnr = self_timed() ? analysis::sweep_pnr(program, *take) : analysis::reference_pnr(program, *take);
        // A ratio that is not a number fails this test as well and counts as weak.
        if (!(pnr >= MIN_PNR_DB)) refused = Level::Weak{pnr};
      }
      if (!refused) {
        send({Event::LevelChecked{t, peak_db, pnr}});
        return {};
      }
      spdlog::warn("measurement: level check {} of target {} refused: {}, input peak {} dBFS", attempt, t,
                   refused->debug(), base::fixed(peak_db, 1));
      const bool weak = std::holds_alternative<Level::Weak>(refused->value);
      const Level level_refused = *refused;
      // Sent for each refused attempt, including one that is repeated. It takes the take and the
      // program with it, so nothing below may use them.
      send({Event::LevelRefused{RefusedCheck{std::move(*take), level_refused, std::move(program), t, attempt}}});
      // Only a weak first attempt is repeated. Silence, clipping or a second weak result ends the
      // run.
      if (!(weak && attempt == 1)) return std::unexpected(SessionError::Level{level_refused});
    }
  }

  std::expected<void, SessionError> measure(std::size_t t) {
    const auto& target = plan_.targets[t];
    // The emptiness test is needed because `all_of` is true for an empty list, which would raise
    // the probe level without any probe installed.
    const bool all_fir_off = !plan_.probes.empty() &&
                             std::all_of(plan_.probes.begin(), plan_.probes.end(), [](const Probe& p) { return p.fir_off; });
    double probe_db = all_fir_off ? -12.0 : -20.0;
    for (int k = 1;; ++k) {
      auto opened = open(target.outputs, t);
      if (!opened) return std::unexpected(opened.error());
      std::string output_desc = opened->output_desc;
      std::string input_desc = opened->input_desc;
      const auto program = measurement_program(plan_, t, opened->rig->out_rate(), probe_db);
      auto take = play(std::move(*opened), program, t, 2);
      if (!take) return std::unexpected(take.error());
      // Only alignment by chirps and probes, which has no `ways`, is retried. The probe goes from
      // -20 to -26 and then -32 dB, and the third take is kept even if it clipped.
      if (k <= 2 && take->stats.clipped > 0 && !plan_.ways) {
        spdlog::warn("alignment: the microphone clipped, probe lowered");
        probe_db -= 6.0;
        continue;
      }
      auto recording =
          Recorded::analysed(t, std::move(output_desc), std::move(input_desc), program, std::move(*take), plan_.cal);
      if (!recording.analysis) {
        // A silent sub ends the run after its recording has been sent. Other analysis errors stay
        // inside the recording, and the next target follows.
        if (const auto* silent = recording.analysis.error().as<MeasureError::SubSilent>()) {
          // Copied out first, because `silent` points into the recording that the next line moves
          // away.
          const double heard = silent->heard_db;
          send({Event::Recorded{std::move(recording)}});
          return std::unexpected(SessionError::SubSilent{heard});
        }
      }
      // The source must come earlier in the plan, since its slot is filled when it is measured; an
      // empty slot or a failed analysis leaves this recording as it is.
      if (target.takes_sub_of && *target.takes_sub_of < kept_.size()) {
        const auto& kept = kept_[*target.takes_sub_of];
        if (kept && kept->analysis) {
          for (const auto& ir : kept->analysis->irs) {
            if (way_code(ir.routing) == 1) {
              adopt_sub_ir(recording, ir, plan_.cal);
              break;
            }
          }
        }
      }
      const bool named = std::any_of(plan_.targets.begin(), plan_.targets.end(),
                                     [&](const Target& other) { return other.takes_sub_of == t; });
      // Kept only when another target names this one, and without samples to spare memory. This
      // has to happen before the event takes the recording.
      if (named) kept_[t] = without_samples(recording);
      send({Event::Recorded{std::move(recording)}});
      return {};
    }
  }

  MuteSwitch switch_;
  const Plan& plan_;
  const Audio& audio_;
  const Stop& stop_;
  const base::Sender<Event>& events_;
  std::uint64_t opens_ = 0;
  bool alignment_ = false;
  std::vector<std::optional<Recorded>> kept_;
  // A const member, so the conditional expressions that choose a unit's path can bind a reference
  // to it without copying.
  const std::string empty_;
};

}  // namespace

program::Program measurement_program(const Plan& plan, std::size_t t, std::uint32_t rate, double probe_db) {
  const auto& target = plan.targets[t];
  const bool timed = std::holds_alternative<ReferenceSource::SelfTimed>(plan.reference.value);
  // In a self-timed plan no unit plays a reference, so that part of the program is muted.
  const Routing reference = timed ? ALL_MUTED : plan.reference_routing();
  // Alignment targets play 6 dB lower: both ways sound at once.
  ProgramBuilder b(rate, target.alignment ? -18.0 : -12.0, probe_db, timed, reference);
  b.reference();
  // Without `ways`, three pairs alternate a chirp on the speaker with a probe on the sub.
  if (!plan.ways) {
    for (int pair = 0; pair < 3; ++pair) {
      b.chirp(target.routing(1), 0.5);
      b.probe(target.routing(0), 0.5);
    }
  } else if (target.alignment) {
    b.sweep(target.routing(2), SweepSpec{10.0, 500.0, plan.sweep_seconds}, plan.sweep_gap);
  } else {
    for (const auto w : *plan.ways) {
      // Way 0 is the sub, left out when `measure` will take its response from another target.
      if (w == 0 && target.takes_sub_of) continue;
      SweepSpec spec{10.0, 500.0, plan.sweep_seconds};
      // Self-timed plans keep 10 to 500 Hz for each way; otherwise the speaker sweeps 20 Hz to 20
      // kHz and both together 10 Hz to 20 kHz.
      if (!timed) {
        if (w == 1) spec = SweepSpec{20.0, 20000.0, plan.sweep_seconds};
        if (w == 2) spec = SweepSpec{10.0, 20000.0, plan.sweep_seconds};
      }
      b.sweep(target.routing(w), spec, plan.sweep_gap);
    }
  }
  auto program = b.build();
  at_least_a_second(program);
  return program;
}

// Taken by value because `Session` holds references: the parameters live until this function
// returns, after the last event.
void run(Plan plan, Audio audio, amplink::LinkHandle link, Stop stop, base::Sender<Event> events) {
  Session session(plan, audio, std::move(link), stop, events);
  auto outcome = session.run();
  if (!outcome) spdlog::warn("measurement session: {}", base::escaped(outcome.error().debug()));
  // The run's takes are analysed: what speeds up the next one is not kept until the next run.
  analysis::release_thread_caches();
  // Memory is given back before `Finished` goes out, so a listener that reacts to that event finds
  // this work done.
  platform::memory::give_back();
  session.send({Event::Finished{std::move(outcome)}});
}

std::jthread spawn(Plan plan, Audio audio, amplink::LinkHandle link, Stop stop, base::Sender<Event> events) {
  // The lambda is mutable so that it can move its captures into `run`, which makes it good for one
  // call. It takes no stop token: joining the thread waits until the run ends, and `stop` is what
  // ends it early.
  return base::spawn("mesure", [plan = std::move(plan), audio = std::move(audio), link = std::move(link),
                                stop = std::move(stop), events = std::move(events)]() mutable {
    run(std::move(plan), std::move(audio), std::move(link), std::move(stop), std::move(events));
  });
}

}  // namespace measure::session
