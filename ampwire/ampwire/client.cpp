/*
 * Turns the time-out and retry class that a request names into the durations and counts of one
 * client's timing record, which `send` hands on to `exchange`.
 */
#include "ampwire/client.hpp"

namespace ampwire::client {

Duration Timing::timeout_of(packet::ReplyTimeout t) const {
  switch (t) {
    case packet::ReplyTimeout::Reply: return reply_timeout;
    case packet::ReplyTimeout::LongReply: return long_reply_timeout;
    case packet::ReplyTimeout::Service: return service_timeout;
    case packet::ReplyTimeout::Erase: return erase_timeout;
    case packet::ReplyTimeout::ConfigWrite: return config_write_timeout;
  }
  return reply_timeout;
}

unsigned Timing::retries_of(packet::RetryClass c) const {
  switch (c) {
    case packet::RetryClass::Idempotent: return read_retries;
    // One retry means at most two writes; `exchange` gives up on `OnceIfQuiet` sooner when certain
    // reports came in.
    case packet::RetryClass::Once:
    case packet::RetryClass::OnceIfQuiet: return 1;
    case packet::RetryClass::Never: return 0;
  }
  return 0;
}

}  // namespace ampwire::client
