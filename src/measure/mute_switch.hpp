// Output mute switching of a measurement: while a program plays, only the outputs a segment's
// routing names may sound, and the program goes on only once the amplifiers confirm. The
// session owns one `MuteSwitch` for the whole run (on the measurement thread) and gives the
// runner a `Hook` per program; every confirmed switch is recorded and kept with the measurement.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "link/link.hpp"
#include "measure/error.hpp"
#include "measure/json.hpp"
#include "measure/program.hpp"
#include "measure/rig.hpp"
#include "measure/sim_rig.hpp"
#include "measure/stop.hpp"

namespace measure::session {

using program::Routing;

// The set form of a routing (bit 31): a way code and one channel set per unit for nine units.
inline constexpr Routing SET_FORM = 0x80000000u;
inline constexpr Routing ALL_MUTED = SET_FORM;
inline constexpr std::size_t SET_FORM_UNITS = 9;

// Three mutes per unit, output 1 first; true = muted.
using Mutes = std::array<bool, 3>;

// The way code of a routing: bits 0–2 of the set form, the channel-set byte of the single-unit
// form (1 the sub way, 6 the speaker way, 7 both).
std::uint8_t way_code(Routing routing);
// The channel set each of `units` units plays for a routing: in the single-unit form only the
// unit named in bits 8–15 plays; in the set form units from 9 on are silent.
std::vector<std::uint8_t> channel_sets(Routing routing, std::size_t units);
// Output k muted when bit k − 1 of the channel set is clear.
Mutes mutes(std::uint8_t channel_set);
std::vector<Mutes> mutes(const std::vector<std::uint8_t>& channel_sets);

// One confirmed output switch; a unit whose state was unknown counts as not muted.
struct Switch {
  Routing routing = 0;
  std::vector<Mutes> mutes;
  friend bool operator==(const Switch&, const Switch&) = default;
};

// {"routing":…,"mutes":[[…],…]} in that order. The reader also takes the two values as an
// array; a missing or repeated field is refused.
json::Json to_json(const Switch& s);
std::expected<Switch, std::string> switch_from_json(const json::Json& j);

class MuteSwitch {
 public:
  // `units` are the units' USB paths, as the link names them; an `unswitched` unit is taken as
  // switched at once and never receives an operation (a missing entry means switched).
  // `set_now` waits and times out by `clock`.
  MuteSwitch(amplink::LinkHandle link, std::vector<std::string> units, std::vector<bool> unswitched, Stop stop,
             std::shared_ptr<base::Clock> clock = std::make_shared<base::SystemClock>());

  // Sends the Mutes operations the routing needs, dropping any answer still awaited. A stop
  // stored before a send ends the request quietly; a refusal of the link fails the switch.
  void request(Routing routing);
  // The last request is fully confirmed (and then recorded). Never blocks.
  bool confirmed();
  // Switches and waits up to `timeout`, honouring the stop; the switch's failure, `Play`
  // with `Stopped`, or Timeout "mutes not confirmed within {}".
  std::expected<void, SessionError> set_now(Routing routing, std::chrono::nanoseconds timeout);
  // Records the failure of a unit's operation and stops the run.
  void fail(std::size_t unit, amplink::LinkError error);

  // After the probes are written: every mute state unknown, and the next operations say so.
  void forget_after_probes();

  const std::optional<SessionError>& failure() const { return failure_; }
  std::optional<SessionError> take_failure() { return std::exchange(failure_, std::nullopt); }
  const std::vector<Switch>& switches() const { return switches_; }
  std::vector<Switch> take_switches() { return std::exchange(switches_, {}); }
  const std::vector<std::string>& units() const { return units_; }
  // The session's other amplifier operations go through the same handle.
  amplink::LinkHandle& link() { return link_; }

 private:
  struct Pending {
    std::size_t unit;
    Mutes wanted;
    amplink::Ticket ticket;
  };

  amplink::LinkHandle link_;
  std::optional<SessionError> failure_;
  std::vector<std::string> units_;
  std::vector<bool> unswitched_;
  std::vector<std::optional<Mutes>> known_;
  std::vector<Pending> pending_;
  std::vector<Switch> switches_;
  std::optional<Routing> requested_;
  Stop stop_;
  std::shared_ptr<base::Clock> clock_;
  bool after_probes_ = false;
};

// Where the rig plays reference segments and the rest, when the plan redirects references.
struct SegmentChannels {
  std::vector<std::size_t> reference;
  std::vector<std::size_t> target;
  Routing reference_routing = 0;
};

// The simulated switch of a simulated rig, with the flag that keeps the rig in real time while
// a switch is in flight.
struct SimSwitching {
  sim::SimSwitch sim;
  std::shared_ptr<std::atomic<bool>> switching;
};

// The runner's switch for one program of the session.
class Hook final : public runner::SwitchHook {
 public:
  Hook(MuteSwitch& mute_switch, std::optional<SimSwitching> sim, std::optional<SegmentChannels> channels)
      : switch_(mute_switch), sim_(std::move(sim)), channels_(std::move(channels)) {}

  void request(Routing routing) override;
  bool confirmed() override;
  std::optional<std::vector<std::size_t>> channels(Routing routing) override;

 private:
  MuteSwitch& switch_;
  std::optional<SimSwitching> sim_;
  std::optional<SegmentChannels> channels_;
};

}  // namespace measure::session
