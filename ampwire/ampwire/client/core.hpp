// The machinery under every operation of the client: pacing, draining, the request/reply
// exchange with its matching, time-outs and retries, the status cache with its events, and the
// reaction to a lost transport. Included by ampwire/client.hpp.
#pragma once

#include "ampwire/client.hpp"
#include "ampwire/log.hpp"
#include "ampwire/protection.hpp"
#include "base/numbers.hpp"

namespace ampwire::client {

template <transport::Transport T>
error::Result<std::optional<packet::Report>> Zev3<T>::send(const packet::Request& request) {
  const auto expected = request.expected_reply();
  const auto cls = request.retry_class();
  const Matcher defaults = [](const packet::Report&) { return ReplyVerdict::Default; };
  // The 0 that stands in for a missing reply code is never matched: without a reply to await,
  // `exchange` returns right after the write.
  return exchange(request, expected.has_value(), expected.value_or(0), timing_.timeout_of(request.reply_timeout()),
                  timing_.retries_of(cls), cls, defaults);
}

template <transport::Transport T>
error::Result<packet::Report> Zev3<T>::request(const packet::Request& request) {
  auto reply = send(request);
  if (!reply) return error::fail(std::move(reply.error()));
  if (!*reply) {
    return error::fail(error::Error::invalid_argument(fmt::format("{} has no reply; use send()", request.summary())));
  }
  return std::move(**reply);
}

template <transport::Transport T>
error::Result<std::optional<packet::Report>> Zev3<T>::exchange(const packet::Request& request, bool await_reply,
                                                                std::uint8_t expected, Duration reply_timeout,
                                                                unsigned retries, packet::RetryClass retry_class,
                                                                const Matcher& matcher) {
  using error::Error;
  using error::fail;
  auto log = log::logger();

  if (gone_) return fail(Error::Disconnected{});
  if (!timing_.gate_off) {
    if (auto ok = gate_.check(request); !ok) return fail(std::move(ok.error()));
  }

  // Each pass is one complete attempt: pace, drain, write, wait. The gate was asked once before
  // the loop, so a retry is not checked again. `retries` counts the writes after the first, so 2
  // allows three.
  for (unsigned attempt = 0;; ++attempt) {
    if (last_write_) clock_->sleep_until(*last_write_ + timing_.write_gap);
    // Takes out what is already waiting, so that a late reply to an earlier write is not matched
    // to this one. Status reports among it still reach the cache.
    if (auto drained = drain(); !drained) return fail(std::move(drained.error()));

    if (auto written = transport_.write(request); !written) return fail(transport_failed(written.error()));
    last_write_ = now();
    // Told as soon as the write succeeds, so the gate's state follows what was sent even when the
    // reply is lost.
    gate_.after_sent(request);
    if (!await_reply) return std::optional<packet::Report>{};

    // Fixed once per attempt, so unrelated reports cannot prolong the wait: with 500 ms, a status
    // handled after 200 ms leaves 300 ms for the next read.
    const TimePoint deadline = now() + reply_timeout;
    bool quiet = true;
    std::optional<packet::Report> reply;
    while (!reply) {
      const TimePoint t = now();
      if (t >= deadline) break;
      auto read = transport_.read(deadline - t);
      if (!read) return fail(transport_failed(read.error()));
      if (!*read) continue;
      const packet::Report& report = **read;
      const std::uint8_t c = report.code();
      // Noted before matching, so even a report that is then discarded ends the quiet and keeps a
      // `OnceIfQuiet` request from being written twice.
      if (c == 0x05 || c == 0x08 || c == 0x64) quiet = false;
      ReplyVerdict verdict = matcher(report);
      if (verdict == ReplyVerdict::Default) {
        // The expected code is tested first: when 0x05 itself is awaited, a status report has to
        // end the wait instead of being handled as a passing one.
        verdict = c == expected ? ReplyVerdict::Accept : c == 0x05 ? ReplyVerdict::Status : ReplyVerdict::Discard;
      }
      switch (verdict) {
        case ReplyVerdict::Accept: reply = report; break;
        case ReplyVerdict::Status: handle_status(report); break;
        case ReplyVerdict::Discard:
        case ReplyVerdict::Default:
          log->debug("discarding unexpected report report={}", report.to_hex_trimmed());
          break;
      }
    }

    if (reply) {
      // The `Accept` branch only stored the report, so a status that is itself the reply enters
      // the cache here, before the caller sees it.
      if (reply->code() == 0x05) handle_status(*reply);
      consecutive_timeouts_ = 0;
      gate_.on_reply(*reply);
      return reply;
    }

    // The count runs on across calls and only an accepted reply clears it; reports that were
    // drained or discarded do not.
    ++consecutive_timeouts_;
    log->warn("no 0x{:02X} reply within {} request={} attempt={}", expected, base::debug(reply_timeout),
              request.summary(), attempt);
    // Tested before the retry rules, so it wins over Timeout: with the default limit of 3 and two
    // read retries, a read that starts from a count of 0 and gets no reply ends as NotResponding
    // on its third attempt. The client is not marked gone by this.
    if (consecutive_timeouts_ >= timing_.max_consecutive_timeouts) {
      return fail(Error::NotResponding{consecutive_timeouts_});
    }
    if (retry_class == packet::RetryClass::OnceIfQuiet && !quiet) {
      return fail(Error::Timeout{request.summary(), expected});
    }
    if (attempt >= retries) return fail(Error::Timeout{request.summary(), expected});
  }
}

template <transport::Transport T>
error::Result<std::size_t> Zev3<T>::drain() {
  std::size_t count = 0;
  // The cap lets the call return even when the module sends reports without pause; what is left
  // over meets the matcher in `exchange`.
  while (count < MAX_DRAIN) {
    auto read = transport_.read(Duration::zero());
    if (!read) return error::fail(transport_failed(read.error()));
    if (!*read) break;
    ++count;
    if ((*read)->code() == 0x05) {
      handle_status(**read);
    } else {
      log::logger()->debug("drained a stray report report={}", (*read)->to_hex_trimmed());
    }
  }
  return count;
}

template <transport::Transport T>
error::Result<status::StatusReport> Zev3<T>::read_status() {
  const auto req = gate_.first_generation() ? packet::Request::of({0x06, 0x02}) : packet::Request::of({0x05, 0x01});
  auto reply = request(req);
  if (!reply) return error::fail(std::move(reply.error()));
  // `handle_status` silently ignores a report it cannot decode; parsing the reply here gives the
  // caller that error.
  return status::StatusReport::parse(model_, *reply);
}

template <transport::Transport T>
std::vector<Event> Zev3<T>::take_events() {
  std::vector<Event> out(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
  // Moving the events out leaves emptied elements in the queue, so they must still be removed.
  events_.clear();
  return out;
}

template <transport::Transport T>
error::Result<void> Zev3<T>::ensure_allowed(status::ProtectedItem item) {
  return protection::ensure_allowed(timing_.gate_off, status_ ? &*status_ : nullptr, [this] { return read_status(); },
                                    item);
}

template <transport::Transport T>
void Zev3<T>::handle_status(const packet::Report& report) {
  auto parsed = status::StatusReport::parse(model_, report);
  if (!parsed) return;  // not decodable: no error, no event
  auto changes = status::ChangeSet::all();
  if (status_) {
    changes = parsed->changes_from(*status_);
    // Without a change no event is queued, but the cache still takes the newer report.
    if (changes.empty()) {
      status_ = std::move(*parsed);
      return;
    }
  }
  // The old report has to be taken before the cache is overwritten. The new one is copied into the
  // cache because the event then takes `parsed` itself.
  std::optional<status::StatusReport> old = std::move(status_);
  status_ = *parsed;
  push_event(Event{Event::Status{std::move(*parsed), std::move(old), changes}});
}

template <transport::Transport T>
void Zev3<T>::push_event(Event event) {
  // An owner that does not take its events must not make the client grow without bound.
  if (events_.size() >= MAX_EVENTS) events_.pop_front();
  events_.push_back(std::move(event));
}

template <transport::Transport T>
error::Error Zev3<T>::transport_failed(const error::Error& e) {
  log::logger()->warn("transport error, device considered gone: {}", e.display());
  // Runs its body for the first failure only, so a repeated transport error queues no second
  // `Gone` event. Whatever the cause, the caller gets Disconnected; the cause itself goes only to
  // the log.
  if (!gone_) {
    gone_ = true;
    // A session the module never finished is over: the gate forgets it as if committed.
    gate_.after_sent(packet::Request::of({0x64, 0x02}));
    push_event(Event{Event::Gone{}});
  }
  return error::Error::Disconnected{};
}

}  // namespace ampwire::client
