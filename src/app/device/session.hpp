// The amplifier manager's measurement session: where it stands, what the units held before a raw
// measurement, the journals set to go once their unit has kept its settings a while, and the
// notice a restore leaves for the user. UI thread only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/debounce.hpp"
#include "app/device/journal.hpp"
#include "app/device/states.hpp"
#include "text/i18n.hpp"

namespace app::device {

inline constexpr std::chrono::seconds JOURNAL_DELAY{3};

// What a unit held before a raw measurement.
struct BeforeRaw {
  std::uint8_t preset = 1;
  journal::Image image;
  bool eq_on = false;
};

class Sessions {
 public:
  // By serial.
  using Kept = std::map<std::string, BeforeRaw, std::less<>>;

  Session state() const { return state_; }
  // The manager moves the session as its journals are written and its restores end.
  void enter(Session state) { state_ = state; }
  // A new restore's id, never given before in this run.
  std::uint64_t next_restore() { return ++restores_; }

  const std::optional<Kept>& before_raw() const { return before_raw_; }
  void keep_before_raw(Kept kept) { before_raw_ = std::move(kept); }
  void forget_before_raw() { before_raw_.reset(); }

  // The serials whose journal goes at the time given, in order.
  const std::vector<std::pair<std::string, Instant>>& finished_journals() const { return finished_; }
  // The serial's journal goes at `at`, no longer at any time set before.
  void remove_journal_at(std::string serial, Instant at) {
    keep_journal(serial);
    finished_.emplace_back(std::move(serial), at);
  }
  // The serial's journal stays: a new session needs it.
  void keep_journal(std::string_view serial) {
    std::erase_if(finished_, [&](const auto& entry) { return entry.first == serial; });
  }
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

  // The tone controls' values go back with the next equaliser write.
  void restore_tones_next() { restore_tones_ = true; }
  bool restores_tones() const { return restore_tones_; }
  bool take_restore_tones() { return std::exchange(restore_tones_, false); }

  // The information the status line shows until something else is done: a restore after a crash,
  // or a note of the systems.
  const std::optional<i18n::Message>& notice() const { return notice_; }
  void set_notice(std::optional<i18n::Message> notice) { notice_ = std::move(notice); }

 private:
  Session state_ = Session::Idle;
  std::uint64_t restores_ = 0;
  std::optional<Kept> before_raw_;
  std::vector<std::pair<std::string, Instant>> finished_;
  bool restore_tones_ = false;
  std::optional<i18n::Message> notice_;
};

}  // namespace app::device
