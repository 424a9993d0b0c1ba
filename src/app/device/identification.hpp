// The amplifier manager's identification: the reads that recognise a unit (its configured names,
// the speaker model they name, its presets) and the write guards that follow them, the unit whose
// lights blink and how to stop them, the password questions shown to the user, the passwords
// given this run, and the administrator's naming. The manager holds its `Identification` part and
// calls it over an `IdentificationContext`. UI thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "app/device/debounce.hpp"
#include "app/device/fleet.hpp"
#include "app/device/states.hpp"
#include "app/device/wanted.hpp"
#include "products/models/base.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace app::device {

class Sessions;

// What the identification works over: the connected units, the session (which refuses an
// identification and keeps the notice a naming clears), and the few questions and steps of the
// manager it needs.
struct IdentificationContext {
  using Base = std::optional<models::Base>;

  Fleet& fleet;
  Sessions& sessions;
  std::optional<i18n::Message>& problem;  // the manager's
  bool eq_only = true;                     // only the input equaliser is written
  bool demo = false;                       // the demonstration's units
  const SystemRef& system;                 // the system the units form
  std::function<Refusal()> refusal;        // the manager's refusal of any change
  std::function<std::optional<std::size_t>(std::string_view)> slot_of;
  // The speaker model and the placement follow the names a unit was read with.
  std::function<void(Base&, Wanted&, std::string_view)> follow_names;
};

class Identification {
 public:
  using Mutes = std::array<bool, 3>;
  using Base = std::optional<models::Base>;
  using Context = IdentificationContext;

  // ---- reading units ----
  // Queues the reads of the unit's active preset, and of its other presets in its place.
  static void queue_reads(const Context& context, const amplink::DeviceSnapshot& snapshot);
  // The unit's configured names were read again: it is recognised anew and read.
  static void names_read(const Context& context, const amplink::DeviceSnapshot& snapshot, Base& base,
                         Wanted& wanted);
  // Every unit but `except` is read again; one being put back is read once it is.
  static void reread_except(const Context& context, Base& base, std::optional<std::string_view> except);
  // The write guard of the unit's active preset.
  static void install_guard(const Context& context, std::string_view key, Base& base);
  static void install_guard_of(const Context& context, std::string_view key, std::uint8_t preset, Base& base);

  // ---- identification, passwords and naming ----
  // The unit's lights blink for a while; a unit that cannot blink shows it with its outputs muted.
  void identify(const Context& context, std::string_view key);
  void stop_identify(Fleet& fleet);
  void unlock(Fleet& fleet, std::string_view key, std::string password);
  void answer_question(Fleet& fleet, std::optional<std::string> password);
  // Writes the project name to the units that may be named (only one, or of the families given).
  static Refusal write_project_name_on(const Context& context, std::string_view name,
                                       std::optional<std::string_view> only,
                                       std::span<const speaker_system::DspModel> models);

  std::optional<std::string_view> identifying() const {
    if (!identifying_) return std::nullopt;
    return identifying_->first;
  }
  // Whether the blinking is over at `t`.
  bool over(Instant t) const { return identifying_ && t >= identifying_->second; }

  const std::deque<Question>& questions() const { return questions_; }
  // Asks for the unit's password, once, behind the questions asked before.
  void ask(std::string_view key, bool wrong) {
    forget_questions(key);
    questions_.push_back(Question{std::string(key), wrong});
  }
  void forget_questions(std::string_view key) {
    std::erase_if(questions_, [&](const Question& q) { return q.key == key; });
  }

  // The password given for a unit (by serial, or key without one) this run.
  const std::string* password(std::string_view name) const {
    const auto it = passwords_.find(name);
    return it == passwords_.end() ? nullptr : &it->second;
  }

 private:
  friend struct DevicesRig;

  // The unit blinks until `until`; a unit that cannot blink by itself shows it with its outputs
  // muted, and `mutes` are then the channel mutes to put back.
  void start(std::string key, Instant until, std::optional<Mutes> mutes) {
    identifying_.emplace(std::move(key), until);
    mutes_ = mutes;
  }
  // The unit that blinked and the mutes to put back, if it blinked by its mutes.
  struct Stopped {
    std::string key;
    std::optional<Mutes> mutes;
  };
  std::optional<Stopped> stop() {
    if (!identifying_) return std::nullopt;
    Stopped stopped{std::move(identifying_->first), std::exchange(mutes_, std::nullopt)};
    identifying_.reset();
    return stopped;
  }
  // Drops the first question; the key of the unit it was about.
  std::optional<std::string> answered() {
    if (questions_.empty()) return std::nullopt;
    std::string key = std::move(questions_.front().key);
    questions_.pop_front();
    return key;
  }
  // By serial, or key without one; kept in memory for the run only, never stored.
  void keep_password(std::string name, std::string password) {
    passwords_.insert_or_assign(std::move(name), std::move(password));
  }

  std::optional<std::pair<std::string, Instant>> identifying_;
  std::optional<Mutes> mutes_;
  std::deque<Question> questions_;
  std::map<std::string, std::string, std::less<>> passwords_;
};

}  // namespace app::device
