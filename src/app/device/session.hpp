// The amplifier manager's measurement session: where it stands, how it begins (every unit
// journaled first) and ends, the temporary programs it arms, the emergency stop, the restores
// that put units back from their journals, what the units held before a raw measurement, the
// journals set to go once their unit has kept its settings a while, and the notice a restore
// leaves for the user. The manager holds its `Sessions` part and calls it over a
// `SessionContext`. UI thread only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/debounce.hpp"
#include "app/device/fleet.hpp"
#include "app/device/journal.hpp"
#include "app/device/states.hpp"
#include "app/device/wanted.hpp"
#include "products/models/base.hpp"
#include "text/i18n.hpp"

namespace measure::session {
struct Probe;
}

namespace app::device {

class Identification;
class Journals;
class Listening;

inline constexpr std::chrono::seconds JOURNAL_DELAY{3};

// What a unit held before a raw measurement.
struct BeforeRaw {
  std::uint8_t preset = 1;
  journal::Image image;
  bool eq_on = false;
};

// What a session works over: the connected units and their journals, what it changes of the
// manager's other parts, and the few questions and steps of the manager it needs.
struct SessionContext {
  using Base = std::optional<models::Base>;

  Fleet& fleet;
  Journals& journals;
  Debounced& debounced;  // the writes that wait: a session waits for them; a stop drops them
  Listening& listening;
  const Identification& identification;
  std::optional<i18n::Message>& problem;  // the manager's
  bool eq_only = true;                     // only the input equaliser is written
  const SystemRef& system;                 // the system the units form
  const models::ModelRef& model;           // the speaker model they are recognised as
  std::function<Refusal()> refusal;        // the manager's refusal of any change
  std::function<Refusal()> coupling_gap;   // the first coupled place missing, locked or unread
  std::function<std::optional<std::size_t>(std::string_view)> slot_of;
  std::function<void(const amplink::DeviceSnapshot&)> queue_reads;
  std::function<void(std::string_view, std::uint8_t, Base&)> install_guard_of;
};

class Sessions {
 public:
  using Base = std::optional<models::Base>;
  using Context = SessionContext;
  // By serial.
  using Kept = std::map<std::string, BeforeRaw, std::less<>>;

  // ---- the session ----
  Refusal begin(const Context& context);
  std::expected<std::vector<measure::session::Probe>, i18n::Message> arm_probes(
      const Context& context, std::span<const std::pair<std::size_t, std::string>> targets, Base& base);
  Refusal record_temporary(const Context& context, std::string_view key, std::optional<journal::Image> image,
                           bool fir_switch, std::uint8_t fir_flags);
  static std::vector<std::pair<std::string, journal::Journal>> journaled(const Fleet& fleet, bool with_restoring);
  // What each read unit holds in the preset it plays, kept once until forgotten.
  void keep_before_raw(const Fleet& fleet);
  void end(const Context& context);
  // The journaled units are muted at once before the session ends.
  void end_muted(const Context& context);
  void emergency_stop(const Context& context);
  // The sound comes back after a stop: the units are put back or unmuted.
  void restore_sound(const Context& context);
  // The refusal shown for a session or restore goes once changes may be made again.
  static void clear_refusal(const Context& context);

  // ---- what the manager's pass and its units call ----
  // Ending and Stopping move on once their restores are over.
  void progress(const Context& context);
  // The scan for new units pauses while measuring.
  void follow_scan(Fleet& fleet) const;
  // Lifts the mutes found on units at the start, once per unit and run.
  static void unmute_at_start(const Context& context);
  // Removes the journals whose time has come.
  void remove_due_journals(const Context& context);
  // Puts a unit back from its journal; nothing happens for a unit not connected.
  void start_restore(const Context& context, std::string_view key, journal::Journal journal, Cause cause);
  // The reads a restore starts with.
  static void restore_reads(const Context& context, std::string_view key);
  // The result of a restore's step: its reads make the plan, its writes end it.
  void restore_result(const Context& context, Pending& done, const amplink::OpResult& result, Base& base);
  // Mutes at once, straight through the worker: nobody waits for the answers.
  static void urgent_mute(const Context& context, std::span<const std::string> keys);
  // Takes the session's write guards away from the units.
  static void disarm(Fleet& fleet);

  Session state() const { return state_; }
  // Moves the session on; its own steps do so as its journals are written and its restores end.
  void enter(Session state) { state_ = state; }

  const std::optional<Kept>& before_raw() const { return before_raw_; }
  void forget_before_raw() { before_raw_.reset(); }

  // The serials whose journal goes at the time given, in order.
  const std::vector<std::pair<std::string, Instant>>& finished_journals() const { return finished_; }
  // The serials whose time has come at `t` (every one without `t`), no longer waiting.
  std::vector<std::string> take_due_journals(std::optional<Instant> t) {
    std::vector<std::string> due;
    std::erase_if(finished_, [&](const auto& entry) {
      if (t && entry.second > *t) return false;
      due.push_back(entry.first);
      return true;
    });
    return due;
  }

  void restore_tones_next() { restore_tones_ = true; }
  bool take_restore_tones() { return std::exchange(restore_tones_, false); }

  // The information the status line shows until something else is done, such as the restore
  // after a crash. The systems store's notice has its own slot in the manager.
  const std::optional<i18n::Message>& notice() const { return notice_; }
  void set_notice(std::optional<i18n::Message> notice) { notice_ = std::move(notice); }

 private:
  // A new restore's id, never given before in this run.
  std::uint64_t next_restore() { return ++restores_; }
  // The serial's journal goes at `at`, no longer at any time set before.
  void remove_journal_at(std::string serial, Instant at) {
    keep_journal(serial);
    finished_.emplace_back(std::move(serial), at);
  }
  // The serial's journal stays: a new session needs it.
  void keep_journal(std::string_view serial) {
    std::erase_if(finished_, [&](const auto& entry) { return entry.first == serial; });
  }
  void plan_writes(const Context& context, std::string_view key, Base& base);
  void restore_done(const Context& context, std::string_view key, Base& base);
  void reprogrammed(const Context& context, std::string_view key, Base& base);
  void restore_failed(const Context& context, std::string_view key, const i18n::Message& why, Base& base);
  void after_restore(const Context& context, std::string_view key, Base& base);

  friend struct DevicesRig;

  Session state_ = Session::Idle;
  std::uint64_t restores_ = 0;
  std::optional<Kept> before_raw_;
  std::vector<std::pair<std::string, Instant>> finished_;
  bool restore_tones_ = false;
  std::optional<i18n::Message> notice_;
};

}  // namespace app::device
