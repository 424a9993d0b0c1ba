// The protection policy: the library's mirror of the amplifier's own password
// lock. When a password is set and the amplifier is not unlocked, an item whose bit in the
// protection mask is clear may not be changed; operations that change such an item check it
// first and fail with Error::Locked naming it. Callers: the project-name write (DeviceSettings),
// the input-equaliser switch (Equalizer, on the status it reads), the preset upload, and the
// link for each protected operation and settings change.
//
// The client's gate-off option switches these checks off together with the gate.
// It exists for tests alone: it is a constructor argument here, never read from the
// environment or the settings.
#pragma once

#include <functional>
#include <initializer_list>
#include <span>

#include "ampwire/error.hpp"
#include "ampwire/model.hpp"
#include "ampwire/packet.hpp"
#include "ampwire/status.hpp"

namespace ampwire::protection {

using status::ProtectedItem;

struct ProtectionState {
  bool password_set = false;
  bool unlocked = false;
  status::ProtectionMask mask;

  static ProtectionState of(const status::StatusReport& s) { return {s.password_set, s.unlocked, s.protection_mask}; }

  // Nothing when the list is empty, no password is set or the amplifier is unlocked; otherwise
  // Error::Locked with the first item (in list order) whose mask bit is clear.
  error::Result<void> check(std::span<const ProtectedItem> items) const;
  error::Result<void> check(std::initializer_list<ProtectedItem> items) const {
    return check(std::span<const ProtectedItem>(items.begin(), items.size()));
  }

  friend bool operator==(const ProtectionState&, const ProtectionState&) = default;
};

class Policy {
 public:
  Policy(model::Model platform, bool gate_off) : platform_(platform), gate_off_(gate_off) {}

  // Parses a status reply for the platform (a parse failure is returned unchanged) and applies
  // the protection test to it. With the gate off: nothing, whatever the reply.
  error::Result<void> check(const packet::Report& reply, std::span<const ProtectedItem> items) const;
  // The same on a parsed status report.
  error::Result<void> check_status(const status::StatusReport& report, std::span<const ProtectedItem> items) const;

  model::Model platform() const { return platform_; }
  bool gate_off() const { return gate_off_; }

 private:
  model::Model platform_;
  bool gate_off_;
};

// The body of `ampwire::client::Zev3::ensure_allowed`, apart from the client:
// with the gate off, nothing; otherwise the protection test on `cached` when the client holds a
// status, else on a status read through `read_status` (05 01, or 06 02 on a first-generation
// amplifier, parsed for the platform; not kept). A failed read or parse is returned as is.
error::Result<void> ensure_allowed(bool gate_off, const status::StatusReport* cached,
                                   const std::function<error::Result<status::StatusReport>()>& read_status,
                                   ProtectedItem item);

}  // namespace ampwire::protection
