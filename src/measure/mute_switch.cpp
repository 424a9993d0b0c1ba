/*
 * Turns a routing word into mute states per unit, has the amplifiers apply them over the link, and
 * lets a program go on only when the states they report match. A request compares the wanted mutes
 * with the last confirmed ones and sends an operation where they differ; polling confirmed() then
 * collects the answers, and a finished switch is added to a record that has a JSON form. A failure
 * is kept in the switch and also raises the stop. Hook adds the simulated switch, when there is
 * one, to the same request-then-poll sequence.
 */
#include "measure/mute_switch.hpp"

#include <thread>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "base/numbers.hpp"

namespace measure::session {

using namespace std::chrono_literals;

std::uint8_t way_code(Routing routing) {
  return (routing & SET_FORM) ? static_cast<std::uint8_t>(routing & 7u) : static_cast<std::uint8_t>(routing & 0xFFu);
}

std::vector<std::uint8_t> channel_sets(Routing routing, std::size_t units) {
  std::vector<std::uint8_t> sets(units, 0);
  if (routing & SET_FORM) {
    for (std::size_t i = 0; i < std::min(units, SET_FORM_UNITS); ++i) {
      // Unit i's three bits start at bit 3 + 3i, just above the way code. For 0x800001B7 the way
      // code is 7, units 0 and 1 get set 6 and the rest get 0.
      sets[i] = static_cast<std::uint8_t>((routing >> (3 * i + 3)) & 7u);
    }
  } else {
    const std::size_t unit = (routing >> 8) & 0xFFu;
    // 0x0106 gives unit 1 the set 6. A unit number beyond the rig leaves each set at 0, so
    // everything is muted.
    if (unit < units) sets[unit] = static_cast<std::uint8_t>(routing & 0xFFu);
  }
  return sets;
}

Mutes mutes(std::uint8_t channel_set) {
  // Set 6 (binary 110) gives {true, false, false}: output 1 muted, outputs 2 and 3 sounding.
  return {(channel_set & 1u) == 0, (channel_set & 2u) == 0, (channel_set & 4u) == 0};
}

std::vector<Mutes> mutes(const std::vector<std::uint8_t>& channel_sets) {
  std::vector<Mutes> out;
  out.reserve(channel_sets.size());
  for (auto set : channel_sets) out.push_back(mutes(set));
  return out;
}

// ---- JSON ---------------------------------------------------------------------------------------

json::Json to_json(const Switch& s) {
  json::Json j = json::Json::object();
  j["routing"] = s.routing;
  json::Json all = json::Json::array();
  for (const auto& m : s.mutes) all.push_back(json::Json::array({m[0], m[1], m[2]}));
  j["mutes"] = std::move(all);
  return j;
}

namespace {

std::expected<std::vector<Mutes>, std::string> mutes_from_json(const json::Json& j) {
  if (!j.is_array()) return std::unexpected(json::invalid_type(j, "a sequence"));
  std::vector<Mutes> out;
  for (const auto& unit : j) {
    if (!unit.is_array()) return std::unexpected(json::invalid_type(unit, "an array of length 3"));
    if (unit.size() != 3) return std::unexpected(fmt::format("invalid length {}, expected an array of length 3", unit.size()));
    Mutes m{};
    for (std::size_t k = 0; k < 3; ++k) {
      auto b = json::to_bool(unit[k]);
      if (!b) return std::unexpected(b.error());
      m[k] = *b;
    }
    out.push_back(m);
  }
  return out;
}

}  // namespace

std::expected<Switch, std::string> switch_from_json(const json::Json& j) {
  const json::Json* routing = nullptr;
  const json::Json* all = nullptr;
  // Both forms end in the same two pointers into j, so the value checks below are shared and a bad
  // routing is reported before bad mutes.
  if (j.is_array()) {
    if (j.size() != 2) return std::unexpected(fmt::format("invalid length {}, expected struct Switch with 2 elements", j.size()));
    routing = &j[0];
    all = &j[1];
  } else {
    if (auto ok = json::expect_object(j, "struct Switch"); !ok) return std::unexpected(ok.error());
    auto r = json::require(j, "routing");
    if (!r) return std::unexpected(r.error());
    auto m = json::require(j, "mutes");
    if (!m) return std::unexpected(m.error());
    routing = *r;
    all = *m;
  }
  auto word = json::to_u32(*routing);
  if (!word) return std::unexpected(word.error());
  auto m = mutes_from_json(*all);
  if (!m) return std::unexpected(m.error());
  return Switch{*word, std::move(*m)};
}

// ---- the switch ---------------------------------------------------------------------------------

MuteSwitch::MuteSwitch(amplink::LinkHandle link, std::vector<std::string> units, std::vector<bool> unswitched,
                       Stop stop, std::shared_ptr<base::Clock> clock)
    : link_(std::move(link)),
      units_(std::move(units)),
      unswitched_(std::move(unswitched)),
      known_(units_.size()),
      stop_(std::move(stop)),
      clock_(std::move(clock)) {}

void MuteSwitch::forget_after_probes() {
  // An empty entry equals no wanted state, so the next request treats each unit as needing a
  // switch even where its mutes stay the same.
  std::fill(known_.begin(), known_.end(), std::nullopt);
  after_probes_ = true;
}

void MuteSwitch::request(Routing routing) {
  // Units still waiting for an earlier answer have an empty known_ entry, so dropping their
  // tickets makes them be sent to again rather than taken as switched.
  pending_.clear();
  requested_ = routing;
  const auto wanted = mutes(channel_sets(routing, units_.size()));
  for (std::size_t i = 0; i < units_.size(); ++i) {
    if (known_[i] == wanted[i]) continue;
    if (i < unswitched_.size() && unswitched_[i]) {
      known_[i] = wanted[i];
      continue;
    }
    std::optional<std::expected<amplink::Ticket, amplink::LinkError>> sent;
    // When the stop came first, nothing is sent and `sent` stays empty, so `running` must be
    // tested before it is read.
    const bool running = stop_.while_running([&] {
      sent = link_.run(units_[i], amplink::Op::Mutes{wanted[i], after_probes_, std::nullopt}, false);
    });
    if (!running) return;
    if (!*sent) {
      fail(i, sent->error());
      return;
    }
    // Once the operation is out the old state is no longer certain; it stays unknown until
    // confirmed() has checked the answer.
    known_[i] = std::nullopt;
    pending_.push_back(Pending{i, wanted[i], std::move(**sent)});
  }
  // Cleared only when the loop ran to its end, so after a refused or stopped send the flag carries
  // over to the next request.
  after_probes_ = false;
}

bool MuteSwitch::confirmed() {
  if (failure_ || stop_.raised()) return false;
  // Takes the whole waiting list and puts back the tickets without an answer, so units may answer
  // in any order and an answered ticket is not polled again.
  auto examined = std::exchange(pending_, {});
  for (auto& entry : examined) {
    if (failure_) break;
    auto answer = entry.ticket.poll();
    if (!answer) {
      pending_.push_back(std::move(entry));
      continue;
    }
    if (!*answer) {
      fail(entry.unit, answer->error());
      return false;
    }
    const auto* status = (*answer)->status();
    const bool is_report = std::holds_alternative<amplink::OpOutput::Status>((*answer)->value) && status;
    Mutes reported{};
    if (is_report) {
      const auto& channels = status->mute.channels;
      // A channel absent from the report counts as not muted, so a unit that was to be muted there
      // fails the comparison below.
      for (std::size_t k = 0; k < 3; ++k) reported[k] = k < channels.size() && channels[k];
    }
    if (!is_report || reported != entry.wanted) {
      fail(entry.unit, amplink::LinkError(amplink::ErrorKind::NotVerified, "the unit reports other mutes than those written"));
      return false;
    }
    known_[entry.unit] = reported;
  }
  if (!pending_.empty()) return false;
  // Emptying requested_ limits the recording to once per request; later polls find nothing to
  // record and return true.
  const auto r = std::exchange(requested_, std::nullopt);
  if (!r) return true;
  // The same routing twice in a row yields one record, even when the second request had to send
  // again.
  if (!switches_.empty() && switches_.back().routing == *r) return true;
  Switch s{*r, {}};
  for (const auto& k : known_) s.mutes.push_back(k.value_or(Mutes{false, false, false}));
  switches_.push_back(std::move(s));
  return true;
}

std::expected<void, SessionError> MuteSwitch::set_now(Routing routing, std::chrono::nanoseconds timeout) {
  request(routing);
  const auto deadline = clock_->now() + timeout;
  // The failure is tested before the stop because fail() raises the stop itself; the other way
  // round, a refused send would be returned as Stopped.
  while (!failure_) {
    if (stop_.raised()) return std::unexpected(SessionError::Play{MeasureError::Stopped{}});
    // Polled before the deadline is tested, so even a zero timeout gets one look at the answers.
    if (confirmed()) return {};
    if (clock_->now() >= deadline) {
      const std::size_t unit = pending_.empty() ? 0 : pending_.front().unit;
      fail(unit, amplink::LinkError(amplink::ErrorKind::Timeout,
                                    fmt::format("mutes not confirmed within {}", base::debug(timeout))));
      break;
    }
    clock_->sleep_for(2ms);
  }
  return std::unexpected(*failure_);
}

void MuteSwitch::fail(std::size_t unit, amplink::LinkError error) {
  // Without units (a simulated run waiting on its simulated switch alone) nobody is to blame by
  // name; the failure still ends the run.
  const std::string path = unit < units_.size() ? units_[unit] : std::string();
  // Logged before the error is moved into failure_, after which its detail can no longer be relied
  // on.
  spdlog::error("measurement: mutes of {} not set: {}", base::escaped(path), base::escaped(error.detail));
  failure_ = SessionError::Mutes{path, std::move(error)};
  pending_.clear();
  stop_.request();
}

// ---- the hook -----------------------------------------------------------------------------------

void Hook::request(Routing routing) {
  switch_.request(routing);
  if (sim_) {
    // Raised before the simulated switch is asked, so the rig is already held to real time when
    // the switch begins.
    sim_->switching->store(true);
    sim_->sim.request(routing);
  }
}

bool Hook::confirmed() {
  // Until the amplifiers confirm, the simulated state is not examined and the switching flag stays
  // up.
  if (!switch_.confirmed()) return false;
  if (!sim_) return true;
  bool done = false;
  {
    std::lock_guard lock(sim_->sim.shared()->mutex);
    done = sim_->sim.shared()->state.confirmed();
  }
  if (done) sim_->switching->store(false);
  return done;
}

std::optional<std::vector<std::size_t>> Hook::channels(Routing routing) {
  if (!channels_) return std::nullopt;
  // The whole word is compared: 0x80000036 and 0x0006 both play set 6 on unit 0, yet they count as
  // different routings here.
  return routing == channels_->reference_routing ? channels_->reference : channels_->target;
}

}  // namespace measure::session
