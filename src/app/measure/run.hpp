// One running measurement: the amplifier session opened through the manager, the engine's
// session on the thread "mesure" (kept awake while it runs), the events it sends and how it
// ended. The assistant starts a run, polls it every pass and stops it on the user's request.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "app/measure/amps.hpp"
#include "app/measure/plan.hpp"
#include "app/measure/results.hpp"
#include "base/channel.hpp"
#include "measure/error.hpp"
#include "measure/session.hpp"
#include "text/i18n.hpp"

namespace app::measurement {

// How a run ended.
struct Outcome {
  struct Done {
    friend bool operator==(const Done&, const Done&) = default;
  };
  struct Stopped {
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  struct Lost {
    friend bool operator==(const Lost&, const Lost&) = default;
  };
  struct Failed {
    measure::session::SessionError error;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  std::variant<Done, Stopped, Lost, Failed> value;

  bool done() const { return std::holds_alternative<Done>(value); }
  // "Done", "Stopped", "Lost", or "Failed(…)" with the error's debug form.
  std::string debug() const;
  // "Done", "Stopped", "Lost", or the error's text in the current language.
  std::string text() const;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

struct Progress {
  std::size_t target = 0;
  std::uint8_t phase = 255;  // 255: the session has not reported yet
  float fraction = 0;
};

struct LevelCheck {
  std::size_t target = 0;
  double peak_db = 0;
  double above_noise_db = 0;
};

class Run {
 public:
  using Event = measure::session::Event;

  // Refuses while the sound must be restored first, when the manager refuses the session, when
  // a unit of the plan lost its journal, when the probes of `probe_units` (keys of units of the
  // plan) cannot be armed, and when the thread cannot start; the session is ended again in the
  // last three cases.
  static std::expected<Run, i18n::Message> start(Amps& amps, measure::session::Plan plan,
                                                 std::vector<TargetInfo> targets, measure::session::Audio audio,
                                                 std::vector<std::string> probe_units);

  Run(Run&&) noexcept = default;
  Run& operator=(Run&& other) noexcept;
  // Stops the run and waits for its thread to see the stop.
  ~Run();

  // None while the run goes on; its outcome once, after the thread has finished.
  std::optional<Outcome> poll(Amps& amps);
  // Stops the run: no amplifier operation of it starts after this returns.
  void halt() const { stop.request(); }

  base::Receiver<Event> events;
  std::vector<TargetInfo> targets;
  std::vector<LevelCheck> level_checks;
  std::vector<measure::session::RefusedCheck> refused_checks;
  std::vector<measure::session::ProbeCheck> probe_checks;
  std::vector<Recording> recorded;
  std::vector<measure::session::Switch> switches;
  Progress progress;
  measure::session::Stop stop;
  std::jthread thread;
  std::size_t target_count = 0;
  bool stopped = false;  // the user stopped it
  bool lost = false;     // the amplifier session ended under it

 private:
  Run(base::Receiver<Event> rx, std::vector<TargetInfo> infos, measure::session::Stop s, std::jthread t,
      std::size_t count);
  std::optional<std::expected<std::vector<measure::session::Switch>, measure::session::SessionError>> end_;
};

// Why the system is asked to stay awake while a run goes on.
inline constexpr std::string_view MEASURING_REASON = "Measuring the speakers";

}  // namespace app::measurement
