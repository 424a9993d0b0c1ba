/*
 * Decides whether a change to protected items may go ahead, from the lock state in a status
 * report. The entry points differ in where the status comes from, but all end in
 * ProtectionState::check. With the gate off they return before a reply is parsed or a status read,
 * so errors in those steps do not show.
 */
#include "ampwire/protection.hpp"

namespace ampwire::protection {

error::Result<void> ProtectionState::check(std::span<const ProtectedItem> items) const {
  if (items.empty() || !password_set || unlocked) return {};
  for (auto item : items) {
    if (!mask.allows(item)) return error::fail(error::Error::Locked{item});
  }
  return {};
}

error::Result<void> Policy::check(const packet::Report& reply, std::span<const ProtectedItem> items) const {
  if (gate_off_) return {};
  auto report = status::StatusReport::parse(platform_, reply);
  if (!report) return error::fail(std::move(report.error()));
  return check_status(*report, items);
}

error::Result<void> Policy::check_status(const status::StatusReport& report,
                                         std::span<const ProtectedItem> items) const {
  if (gate_off_) return {};
  return ProtectionState::of(report).check(items);
}

error::Result<void> ensure_allowed(bool gate_off, const status::StatusReport* cached,
                                   const std::function<error::Result<status::StatusReport>()>& read_status,
                                   ProtectedItem item) {
  if (gate_off) return {};
  const ProtectedItem items[] = {item};
  // The cached status is used however old it is; read_status runs only when there is none.
  if (cached != nullptr) return ProtectionState::of(*cached).check(items);
  auto fresh = read_status();
  if (!fresh) return error::fail(std::move(fresh.error()));
  return ProtectionState::of(*fresh).check(items);
}

}  // namespace ampwire::protection
