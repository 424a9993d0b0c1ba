// Preset selection and loading: operations that start a load inside the amplifier and return
// only when it has finished, so the next request does not meet a half-loaded amplifier.
// Included by ampwire/client.hpp.
#pragma once

#include "ampwire/client.hpp"
#include "ampwire/log.hpp"

namespace ampwire::client {

// Switches or reloads a preset and then polls the status until the load is over. select_preset and
// reload_active_preset both end in wait_for_load, which calls nudge_volume when a slave amplifier
// stays busy. Completion is judged from the busy state in status reports, since the reply to the
// triggering request only shows that the load was asked for. The status cached in status_ helps
// reload_active_preset decide what a lost reply means.
template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::select_preset(std::uint8_t preset) {
  if (auto p = packet::check_preset(preset); !p) return error::fail(std::move(p.error()));
  auto current = read_status();
  if (!current) return error::fail(std::move(current.error()));
  if (current->preset == preset) return current;
  auto written = write_status([preset](status::StatusEdit& e) { return e.set_preset(preset); });
  if (!written) return error::fail(std::move(written.error()));
  return wait_for_load();
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::wait_for_load() {
  if (timing_.load_initial_sleep > Duration::zero()) clock_->sleep_for(timing_.load_initial_sleep);
  // Taken after the initial sleep, so neither the grace period nor the timeout includes that
  // sleep.
  const TimePoint start = now();
  TimePoint next_nudge = start + timing_.load_release_interval;
  bool busy_seen = false;
  for (;;) {
    auto s = read_status();
    if (!s) return error::fail(std::move(s.error()));
    const bool is_busy = busy(*s);
    // An idle status right after the request may mean that the load has not begun. It counts as
    // finished only once busy has been seen or the grace period has passed, and it is tested
    // before the timeout so that a load finishing on the last poll still succeeds.
    if (!is_busy && (busy_seen || now() - start >= timing_.load_grace)) return s;
    if (now() - start >= timing_.load_timeout) return error::fail(error::Error::LoadTimeout{timing_.load_timeout});
    // A slave amplifier may stay busy until its volume is applied again.
    const bool slave = (s->options.value & 0x04) != 0;
    if (is_busy && slave && now() >= next_nudge) {
      // The first nudge waits a full interval and later ones half of it: with an interval of 10 s,
      // the first comes after 10 s and the next no sooner than 5 s after that one began.
      next_nudge = now() + timing_.load_release_interval / 2;
      auto nudged = nudge_volume(*s);
      if (!nudged) return error::fail(std::move(nudged.error()));
      if (*nudged) {
        // The load was busy in this round, so the next idle status may end the wait without the
        // grace period. The poll sleep is skipped because the nudge has already taken its own
        // time.
        busy_seen = true;
        continue;
      }
    }
    busy_seen = is_busy;
    clock_->sleep_for(timing_.load_poll_interval);
  }
}

template <transport::Transport T>
error::Result<bool> Zev3<T>::nudge_volume(const status::StatusReport& s) {
  using error::Error;
  auto log = log::logger();
  const double m = s.master_volume_db;
  // The step goes down unless that would pass the -96 dB floor: -20.00 becomes -20.01, but -96.00
  // becomes -95.99. A real change is needed because write_status sends nothing for an edit without
  // effect.
  const double nudge = m - 0.01 < -96.0 ? m + 0.01 : m - 0.01;
  log->warn("slave load still busy: re-applying the volume to finish it (FW-44) volume_db={}", base::plain(m));

  // Losing the device ends the load wait with an error; other failures give false, so
  // wait_for_load keeps polling and may try again later.
  auto tolerate = [&](Error e) -> error::Result<bool> {
    if (e.is<Error::NotResponding>() || e.is<Error::Disconnected>()) return error::fail(std::move(e));
    log->warn("could not re-apply the volume of the slave: {}", e.display());
    return false;
  };

  auto w = write_status([nudge](status::StatusEdit& e) { return e.set_volume_db(nudge); });
  if (!w) return tolerate(std::move(w.error()));
  const TimePoint since = now();
  for (;;) {
    auto st = read_status();
    if (!st) return tolerate(std::move(st.error()));
    // Waiting is bounded: once volume_settle has passed, the original volume is put back even if
    // the amplifier is still busy.
    if (!busy(*st) || now() - since >= timing_.volume_settle) break;
    clock_->sleep_for(timing_.load_poll_interval);
  }
  auto back = write_status([m](status::StatusEdit& e) { return e.set_volume_db(m); });
  if (!back) return tolerate(std::move(back.error()));
  return true;
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::reload_active_preset() {
  using error::Error;
  auto log = log::logger();
  // Noted before the request, because status reports arriving during it can change status_.
  const bool busy_before = status_ && busy(*status_);
  error::Result<packet::Report> reply = request(packet::reload_preset());
  if (reply) {
    if (reply->bytes[1] != 1) log->warn("08 02 status is not 1 status={}", reply->bytes[1]);
    return wait_for_load();
  }
  // If a load was already running, a busy status afterwards proves nothing about this request, so
  // its error is returned.
  if (busy_before) return error::fail(std::move(reply.error()));
  if (reply.error().is<Error::Timeout>() && status_ && busy(*status_)) {
    log->warn("08 02 reply lost, but a status report shows the reload running");
    return wait_for_load();
  }
  return error::fail(std::move(reply.error()));
}

}  // namespace ampwire::client
