// The status write: every change of an amplifier's live state is one read-modify-write-verify
// cycle through here. Included by ampwire/client.hpp.
#pragma once

#include "ampwire/client.hpp"
#include "ampwire/log.hpp"
#include "base/numbers.hpp"

namespace ampwire::client {

template <transport::Transport T>
template <class Edit>
error::Result<status::StatusReport> Zev3<T>::write_status(Edit&& edit) {
  using error::Error;
  using error::fail;
  for (int attempt = 1;; ++attempt) {
    auto current = read_status();
    if (!current) return fail(std::move(current.error()));
    auto set = status::StatusEdit::from_status(*current);
    if (error::Result<void> ok = edit(set); !ok) return fail(std::move(ok.error()));
    if (set.is_noop()) return current;
    if (auto ok = set.check(); !ok) return fail(std::move(ok.error()));

    const Matcher matcher = [&set](const packet::Report& r) {
      if (r.code() != 0x05) return ReplyVerdict::Default;
      return set.reply_matches(r.bytes) ? ReplyVerdict::Accept : ReplyVerdict::Status;
    };
    auto reply = exchange(packet::Request::from_bytes(set.image), true, 0x05, timing_.reply_timeout, 0,
                          packet::RetryClass::Never, matcher);
    if (reply) return status::StatusReport::parse(model_, **reply);
    if (!reply.error().template is<Error::Timeout>()) return fail(std::move(reply.error()));

    // The reply was lost or never matched: a fresh status decides whether the SET took.
    auto fresh = read_status();
    if (!fresh) return fail(std::move(fresh.error()));
    auto bad = set.applied_mismatches(fresh->raw.bytes);
    if (bad.empty()) return fresh;
    log::logger()->warn("05 00 not applied bad={} attempt={}", base::debug(bad), attempt);
    if (attempt >= 2) return fail(Error::NotApplied{std::move(bad)});
  }
}

}  // namespace ampwire::client
