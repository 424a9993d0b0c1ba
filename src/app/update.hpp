// The window side of the self-update: when the maker's web service is asked for a newer release,
// the offered release and how far its installation got, the check and install threads that answer
// once on their channels, the notices of the update card, the three settings fields it keeps, and
// the exit step (stop an installation, freeze swaps, relaunch). Driven only from the UI thread:
// created by App, `pump` every pass of App::logic, `check_now` from the menu, `apply` from the
// update card, `at_exit` from App::on_exit. The card draws itself from the accessors below.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/update.hpp"
#include "base/channel.hpp"
#include "text/i18n.hpp"
#include "update/install.hpp"
#include "update/location.hpp"

namespace notation {
struct Value;
}

namespace app {
struct Settings;
}

namespace app::self_update {

// Release notes of the version just installed, kept in the settings record until that version
// has started once.
struct Notes {
  std::string version;
  i18n::Message text;
  friend bool operator==(const Notes&, const Notes&) = default;
};

// The settings-text form: "(version:\"…\",text:(fr:…,en:…,de:…,nb:…))". Both fields are needed;
// the record name "Notes" may stand in front.
std::string to_notation(const Notes& notes);
std::expected<Notes, std::string> notes_from_notation(const notation::Value& value);

using Clock = std::chrono::steady_clock;
using InstallResult = std::expected<void, i18n::Message>;

// How far the installation of the offered release got.
struct Stage {
  struct Offered {};
  struct Installing {
    base::Receiver<InstallResult> answer;
    std::shared_ptr<update::Progress> progress;
  };
  // The new version is in place; it opens at the next start.
  struct Installed {};
  // The last attempt failed; the card shows why and offers it again.
  struct Failed {
    i18n::Message message;
  };
  std::variant<Offered, Installing, Installed, Failed> state;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(state);
  }
  // Installing or installed: checks leave such an offer alone.
  bool busy() const { return is<Installing>() || is<Installed>(); }
};

struct Offer {
  update::Release release;
  Stage stage;
};

// The result of a check the user asked for, shown for 8 s.
struct UpToDate {};
struct CheckFailed {
  i18n::Message message;
};
using Said = std::variant<std::monostate, UpToDate, CheckFailed>;

// The "updated" notice, shown after a new version first starts, with the notes kept for it.
struct Updated {
  std::optional<i18n::Message> notes;
};

// The actions of the update card, one per pass at most.
enum class Action : std::uint8_t { None, Dismiss, Install, Later, Stop, Restart };

// What the user asked of the notices in one pass: the card's action, and whether the "updated"
// notice was dismissed.
struct Answer {
  Action action = Action::None;
  bool dismissed = false;
};

// What the updater runs: where this copy is, the check, the installation and the relaunch. The
// standard one is the maker's service and this system; tests give their own.
struct Backend {
  update::Location location;
  std::function<update::CheckResult(std::stop_token)> check;
  std::function<InstallResult(const update::Release&, const std::filesystem::path&, update::Progress&)> install;
  std::function<void(const std::filesystem::path&, const std::vector<std::string>&)> relaunch;
  // Process-wide and for good: tests give their own.
  std::function<void()> freeze_swaps;

  static Backend standard();
};

// "Interrupted.": a check or install thread that ended without answering.
i18n::Message interrupted();
// "This copy is not updated in-app."
i18n::Message not_in_app();

class Updater {
 public:
  // The time between two automatic checks.
  inline static constexpr std::chrono::seconds CHECK_EVERY{14400};
  // How long the result of a check the user asked for is shown.
  inline static constexpr std::chrono::seconds SAID_FOR{8};
  // How long the exit waits for an installation to stop.
  inline static constexpr std::chrono::seconds EXIT_WAIT{3};

  // Takes the notes out of the settings (shown once, for this version only), sets "last_version"
  // to this version unless a newer one ran before, and reads "update_later". The first automatic
  // check is due at the first pass.
  Updater(Settings& settings, std::vector<std::string> relaunch_args);
  Updater(Settings& settings, std::vector<std::string> relaunch_args, Backend backend,
          Clock::time_point now = Clock::now());
  Updater(Updater&&) noexcept = default;
  Updater& operator=(Updater&&) = delete;
  // Stops a check or an installation under way and waits for their threads.
  ~Updater();

  // Once per pass; never blocks.
  void pump(Settings& settings, Clock::time_point now = Clock::now());
  // The menu's "Check for updates": reports its result, shows the card again; nothing while an
  // installation runs or is done.
  void check_now(Clock::time_point now = Clock::now());
  // Applies a card action after the card is drawn. `busy`: a measurement is running. True when
  // the window must close (Restart after an installation).
  bool apply(Action action, bool busy);
  // The "updated" notice's Dismiss.
  void dismiss_updated() { updated_.reset(); }
  // Both, as the notices answered in a pass; true when the window must close.
  bool take(Answer answer, bool busy) {
    const bool close = apply(answer.action, busy);
    if (answer.dismissed) dismiss_updated();
    return close;
  }
  // At exit, once: stops an installation (at most 3 s; notes of one that ends well meanwhile are
  // kept in the settings), freezes swaps, and relaunches when the user asked for it.
  void at_exit(Settings& settings);

  // What the card reads.
  const std::optional<Offer>& offer() const { return offer_; }
  // The offer the card shows: none when the user put it off with "Later".
  const Offer* shown_offer() const;
  // Whether the card is drawn: not hidden, and an offer, a check notice, or a check the user
  // asked for still running.
  bool card_wanted() const;
  bool checking() const { return checking_.has_value(); }
  bool manual() const { return manual_; }
  const std::optional<std::string>& later() const { return later_; }
  const update::Location& location() const { return location_; }
  const Said& said() const { return said_; }
  const std::optional<Updated>& updated() const { return updated_; }
  bool hidden() const { return hidden_; }
  bool relaunch() const { return relaunch_; }

 private:
  void start_check(bool manual, Clock::time_point now);
  void install();

  std::optional<Offer> offer_;
  std::optional<base::Receiver<update::CheckResult>> checking_;
  bool manual_ = false;
  std::vector<std::string> relaunch_args_;
  std::optional<std::string> later_;
  update::Location location_;
  Said said_;
  Clock::time_point said_at_{};
  std::optional<Updated> updated_;
  Clock::time_point next_check_{};
  Backend backend_;
  bool hidden_ = false;
  bool relaunch_ = false;
  bool frozen_ = false;
  // Declared last: destroyed (stopped and joined) first.
  std::jthread check_thread_;
  std::jthread install_thread_;
};

}  // namespace app::self_update
