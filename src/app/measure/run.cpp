/*
 * Runs a measurement on a thread of its own while the caller collects its events and gives the
 * amplifiers back at the end. `start` opens the amplifier session, checks the units, arms the
 * probes and only then spawns the thread; a failure after the session is open closes it again.
 * `poll` drains the event channel without waiting, and once the run has ended it joins the thread,
 * closes the session and returns the outcome. Destroying or overwriting a `Run` with a live thread
 * halts and joins it first.
 */
#include "app/measure/run.hpp"

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "app/measure/run_texts.hpp"
#include "base/escaped.hpp"
#include "base/thread.hpp"
#include "process/activity.hpp"
#include "text/i18n_format.hpp"

namespace app::measurement {

using namespace run_texts;

using measure::MeasureError;
using measure::session::SessionError;

std::string Outcome::debug() const {
  if (std::holds_alternative<Done>(value)) return "Done";
  if (std::holds_alternative<Stopped>(value)) return "Stopped";
  if (std::holds_alternative<Lost>(value)) return "Lost";
  return fmt::format("Failed({})", std::get<Failed>(value).error.debug());
}

std::string Outcome::text() const {
  if (const auto* failed = std::get_if<Failed>(&value)) return failed->error.text();
  return debug();
}

namespace {

i18n::Message restore_first() { return i18n::format(RESTORE_SOUND_FIRST); }

i18n::Message speaker_changed() { return i18n::format(SPEAKER_CHANGED); }

i18n::Message no_measurement(std::string_view why) { return i18n::format(NO_MEASUREMENT, why); }

// Errors after which the units can be put back the ordinary way; after the others (a mute that
// failed, a probe that failed, a device lost mid-play) they are muted at once.
bool ends_calmly(const SessionError& error) {
  if (error.as<SessionError::Open>() || error.as<SessionError::Level>() || error.as<SessionError::SubSilent>()) {
    return true;
  }
  const auto* play = error.as<SessionError::Play>();
  // Of the playing errors only a missing input counts as calm.
  return play && play->error.as<MeasureError::NoInput>();
}

// The probes' (unit, key) pairs in the plan's unit order, each unit once: the session addresses
// a probe's unit by its index among the plan's units.
std::vector<std::pair<std::size_t, std::string>> probe_targets(const measure::session::Plan& plan,
                                                               std::span<const std::string> probe_units) {
  std::vector<std::pair<std::size_t, std::string>> out;
  for (std::size_t u = 0; u < plan.units.size(); ++u) {
    // Units A, B, C with probes C and A give (0, A) and (2, C); a key that the plan lacks is
    // dropped.
    if (std::ranges::find(probe_units, plan.units[u]) != probe_units.end()) out.emplace_back(u, plan.units[u]);
  }
  return out;
}

}  // namespace

Run::Run(base::Receiver<Event> rx, std::vector<TargetInfo> infos, measure::session::Stop s, std::jthread t,
         std::size_t count)
    : events(std::move(rx)), targets(std::move(infos)), stop(std::move(s)), thread(std::move(t)), target_count(count) {}

Run& Run::operator=(Run&& other) noexcept {
  if (this != &other) {
    if (thread.joinable()) {
      // The old run has to be halted while `stop` is still its own, before the moves below replace
      // it.
      halt();
      thread.join();
    }
    // The fields are moved by hand: one added to `Run` must be added here too, or assignment
    // leaves the old run's value in place.
    events = std::move(other.events);
    targets = std::move(other.targets);
    level_checks = std::move(other.level_checks);
    refused_checks = std::move(other.refused_checks);
    probe_checks = std::move(other.probe_checks);
    recorded = std::move(other.recorded);
    switches = std::move(other.switches);
    progress = other.progress;
    stop = std::move(other.stop);
    thread = std::move(other.thread);
    target_count = other.target_count;
    stopped = other.stopped;
    lost = other.lost;
    end_ = std::move(other.end_);
  }
  return *this;
}

Run::~Run() {
  // A moved-from run has no thread; its stop is shared with the run it moved into, so it is
  // left alone.
  if (!thread.joinable()) return;
  // Joining alone could wait for the whole measurement: the thread's function takes no
  // `std::stop_token`, so the request `std::jthread` makes on destruction would not reach it.
  halt();
  thread.join();
}

std::expected<Run, i18n::Message> Run::start(Amps& amps, measure::session::Plan plan, std::vector<TargetInfo> targets,
                                             measure::session::Audio audio, std::vector<std::string> probe_units) {
  if (amps.session() == device::Session::SoundCut) return std::unexpected(restore_first());
  if (auto refusal = amps.begin_session()) return std::unexpected(std::move(*refusal));
  for (std::size_t u = 0; u < plan.units.size(); ++u) {
    // A unit beyond the end of `unswitched` counts as switched and so needs a journal.
    if (u < plan.unswitched.size() && plan.unswitched[u]) continue;
    const auto* unit = amps.unit(plan.units[u]);
    if (!unit || !unit->journal) {
      amps.end_session();
      return std::unexpected(speaker_changed());
    }
  }
  auto probes = amps.arm_probes(probe_targets(plan, probe_units));
  if (!probes) {
    amps.end_session();
    return std::unexpected(std::move(probes.error()));
  }
  plan.probes = std::move(*probes);
  auto link = amps.link();
  if (!link) {
    amps.end_session();
    return std::unexpected(no_measurement("the amplifier link has stopped"));
  }
  measure::session::Stop stop;
  auto [sending, rx] = base::channel<Event>();
  // Counted now, because the plan is moved into the thread below.
  const auto count = plan.targets.size();
  std::jthread thread;
  try {
    // The thread gets a copy of `stop`, through which the `Run` can still reach it, and the only
    // sending end, so the channel closes once the thread is done with it.
    thread = base::spawn("mesure", [plan = std::move(plan), audio = std::move(audio), link = std::move(*link), stop,
                                    tx = std::move(sending)]() mutable {
      activity::unthrottled(MEASURING_REASON, [&] {
        measure::session::run(std::move(plan), std::move(audio), std::move(link), stop, std::move(tx));
      });
    });
  } catch (const std::system_error& e) {
    amps.end_session();
    return std::unexpected(no_measurement(e.what()));
  }
  return Run(std::move(rx), std::move(targets), std::move(stop), std::move(thread), count);
}

// Returns nothing while the run goes on. The caller must stop polling after an outcome, since the
// session is then no longer measuring and another call could report a second, false one.
std::optional<Outcome> Run::poll(Amps& amps) {
  // The run's own failure raises the stop too, and may do so just before or just after the
  // manager ends the session: what decides is that the session ended elsewhere, not which
  // thread noticed first.
  if (amps.session() != device::Session::Measuring && !stopped && !lost) {
    lost = true;
    halt();
  }
  bool closed = false;
  for (;;) {
    // Everything waiting is taken in one call, so recordings sent just before the end are in place
    // when the outcome is returned.
    auto got = events.try_recv();
    if (auto* error = std::get_if<base::RecvError>(&got)) {
      closed = *error == base::RecvError::Closed;
      break;
    }
    auto& event = std::get<Event>(got);
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, Event::ProbesChecked>) {
            probe_checks = std::move(e.checks);
          } else if constexpr (std::is_same_v<E, Event::Progress>) {
            // Only the latest progress is kept, whereas checks and recordings pile up.
            progress = Progress{e.target, e.stage, e.fraction};
          } else if constexpr (std::is_same_v<E, Event::LevelChecked>) {
            spdlog::info("measurement: level check of target {}: peak {:.1f} dBFS, {:.1f} dB above the noise",
                         e.target, e.peak_db, e.pnr_db);
            level_checks.push_back({e.target, e.peak_db, e.pnr_db});
          } else if constexpr (std::is_same_v<E, Event::LevelRefused>) {
            refused_checks.push_back(std::move(e.check));
          } else if constexpr (std::is_same_v<E, Event::Recorded>) {
            // Made as a non-const object on purpose: `Results` casts the const away to re-index a
            // recording in place, which would be undefined for an object created const.
            recorded.push_back(std::make_shared<measure::session::Recorded>(std::move(e.recording)));
          } else {
            // Any other event is taken as the end, so a new kind needs its own branch above.
            end_ = std::move(e.outcome);
          }
        },
        event.value);
  }
  if (!end_) {
    if (!closed) return std::nullopt;
    // The channel closed with no outcome sent: the thread is gone, and without an error made here
    // the caller would wait forever.
    end_ = std::unexpected(SessionError(SessionError::Play{MeasureError::Device{"the measurement thread stopped"}}));
  }
  // Joined before the session is touched, so that the thread no longer works with the units while
  // they are put back or muted.
  if (thread.joinable()) thread.join();
  auto result = std::move(*end_);
  end_.reset();
  // A session that was ended elsewhere is left alone.
  if (amps.session() == device::Session::Measuring) {
    if (result || ends_calmly(result.error())) {
      amps.end_session();
    } else {
      amps.emergency_stop();
    }
  }
  if (result) {
    spdlog::info("measurement: session done");
    // Switches are taken over only from a run that succeeded; recordings and checks stay in the
    // `Run` either way.
    switches = std::move(*result);
    return Outcome{Outcome::Done{}};
  }
  spdlog::warn("measurement: session ended: {}", base::escaped(result.error().text()));
  // A halted run may end with an error of its own, so the flags are asked before it. A run that
  // finished despite a stop has already returned as done.
  if (stopped) return Outcome{Outcome::Stopped{}};
  if (lost) return Outcome{Outcome::Lost{}};
  return Outcome{Outcome::Failed{std::move(result.error())}};
}

}  // namespace app::measurement
