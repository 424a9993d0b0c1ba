// Every failure on the amplifier link as one value: a kind from a closed list, an English detail
// for the log, and for a refusal of the write guard its four-language reason. The application
// shows an error through `message`; the worker makes them from the protocol library's errors,
// from its own refusals and from the guard's. Values only: copied and sent across threads freely.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ampwire/error.hpp"
#include "link/op.hpp"
#include "text/i18n.hpp"

namespace amplink {

enum class ErrorKind : std::uint8_t {
  NotConnected = 0,   // the unit named is not open
  Busy = 1,           // another operation of the application's handle is still running
  Disconnected = 2,   // the unit went away during the operation
  NotResponding = 3,  // the unit stopped answering
  OpenFailed = 4,     // the USB device could not be opened
  Bootloader = 5,     // the unit is in its bootloader
  Locked = 6,         // the password lock protects the item to be changed (see `LinkError::item`)
  Refused = 7,        // the protocol client's own safety checks refused the request
  Timeout = 8,        // no answer in time
  NotVerified = 9,    // the read-back after a write differs
  Invalid = 10,       // an argument out of range or malformed
  Unsupported = 11,   // the unit cannot do this, or the gate refused the operation
  Guard = 12,         // a content check refused the write
  NotFound = 13,      // the unit is no longer attached
  Other = 14,         // anything else, the worker having stopped too
};

// "NotConnected", "Locked", …
std::string_view name(ErrorKind kind);

// The four texts naming what a password lock protects, in the interface languages' order.
const i18n::Texts& item_name(ampwire::status::ProtectedItem item);

struct LinkError {
  ErrorKind kind = ErrorKind::Other;
  std::string detail;                   // English, for the log and the texts that quote it
  std::optional<i18n::Message> reason;  // only errors made by `guard` carry one
  // The protected item of a Locked error; absent for every other kind.
  std::optional<ampwire::status::ProtectedItem> item;

  LinkError() = default;
  LinkError(ErrorKind k, std::string d) : kind(k), detail(std::move(d)) {}
  // The protocol library's error: its kind by the conversion table, its English display text as
  // detail, no reason.
  explicit LinkError(const ampwire::error::Error& error);

  static LinkError locked(ampwire::status::ProtectedItem item, std::string detail);
  // A refusal of the content checks for an operation of `kind`: the refusal put into the
  // operation's template ("Reload refused: {}.", "Preset selection refused: {}.", else "Upload
  // refused: {}.") in each language; kind Guard, the English result as detail.
  static LinkError guard(OpKind kind, const i18n::Message& refusal);

  // The details the link writes itself.
  static LinkError not_connected();                          // "the device is not connected"
  static LinkError busy(OpKind pending);                     // "{} is still running"
  static LinkError worker_stopped();                         // "the ZEV3 worker stopped"
  static LinkError no_result(std::uint64_t ticket, std::chrono::nanoseconds waited);  // Timeout
  static LinkError not_attached(std::string_view path);      // "{} is not attached"
  static LinkError device_gone();                            // Disconnected

  // The four-language message, made afresh: the kind's text with the detail (or, for Locked,
  // the item's name) woven in; a Guard error with a reason shows the reason as it is.
  i18n::Message message() const;
  // The kind's text form: its name, and for Locked the item in parentheses ("Locked(Equalizer)").
  std::string kind_text() const;
  // "LinkError { kind: Timeout, detail: \"…\", reason: None }".
  std::string debug() const;

  friend bool operator==(const LinkError&, const LinkError&) = default;
};

// Why the worker closed a unit.
struct DisconnectReason {
  struct Requested {  // a Release command asked for it
    friend bool operator==(const Requested&, const Requested&) = default;
  };
  struct Released {  // activity was switched off, or the worker is stopping
    friend bool operator==(const Released&, const Released&) = default;
  };
  struct Lost {  // the unit stopped answering or vanished
    LinkError error;
    friend bool operator==(const Lost&, const Lost&) = default;
  };

  std::variant<Requested, Released, Lost> value;

  // "Requested", "Released", "Lost(LinkError { … })".
  std::string text() const;
  friend bool operator==(const DisconnectReason&, const DisconnectReason&) = default;
};

}  // namespace amplink

template <>
struct fmt::formatter<amplink::ErrorKind> : fmt::formatter<std::string_view> {
  auto format(amplink::ErrorKind kind, format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(amplink::name(kind), ctx);
  }
};
