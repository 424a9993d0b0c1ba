/*
 * Runs update checks and installations on worker threads and turns their answers into the state
 * the update card reads. start_check and install open a channel and spawn a thread that sends one
 * result; pump polls both channels and moves the offer from Installing to Installed or Failed. The
 * card's buttons come in through apply, which changes that state or raises a cancel flag. Settings
 * are written in the constructor, in pump and in at_exit, where a relaunch asked for earlier is
 * carried out.
 */
#include "app/update.hpp"

#include <system_error>

#include <spdlog/spdlog.h>

#include "app/settings.hpp"
#include "app/update_texts.hpp"
#include "base/escaped.hpp"
#include "base/thread.hpp"
#include "text/i18n_format.hpp"
#include "text/notation.hpp"

namespace app::self_update {

using namespace update_texts;

std::string to_notation(const Notes& notes) {
  return notation::RecordWriter()
      .field("version", notation::quoted(notes.version))
      .field("text", i18n::to_notation(notes.text))
      .finish();
}

std::expected<Notes, std::string> notes_from_notation(const notation::Value& value) {
  auto record = notation::RecordReader::open(value, "Notes");
  if (!record) return std::unexpected(record.error());
  Notes notes;
  auto version = record->require("version");
  if (!version) return std::unexpected(version.error());
  auto v = notation::as_string(**version);
  if (!v) return std::unexpected(v.error());
  notes.version = std::move(*v);
  auto text = record->require("text");
  if (!text) return std::unexpected(text.error());
  auto t = i18n::message_from_notation(**text);
  if (!t) return std::unexpected(t.error());
  notes.text = std::move(*t);
  return notes;
}

Backend Backend::standard() {
  return Backend{
      .location = update::Location::this_copy(),
      .check = [](std::stop_token stop) { return update::check(stop); },
      .install = [](const update::Release& release, const std::filesystem::path& folder,
                    update::Progress& progress) { return update::install(release, folder, progress); },
      .relaunch = &update::relaunch,
      .freeze_swaps = &update::freeze_swaps,
  };
}

i18n::Message interrupted() { return i18n::format(INTERRUPTED); }

i18n::Message not_in_app() { return i18n::format(NOT_UPDATED_IN_APP); }

Updater::Updater(Settings& settings, std::vector<std::string> relaunch_args)
    : Updater(settings, std::move(relaunch_args), Backend::standard()) {}

// The initialisers run in the order the members are declared: location_ is copied out of backend
// before backend_ takes it by move. Declaring location_ after backend_ would make it read a
// moved-from value.
Updater::Updater(Settings& settings, std::vector<std::string> relaunch_args, Backend backend,
                 Clock::time_point now)
    : relaunch_args_(std::move(relaunch_args)),
      later_(settings.update_later),
      location_(backend.location),
      next_check_(now),
      backend_(std::move(backend)) {
  // Notes are shown once, and only by the version they were written for.
  std::optional<Notes> taken = std::exchange(settings.update_notes, std::nullopt);
  std::optional<i18n::Message> kept;
  if (taken && taken->version == update::VERSION) kept = std::move(taken->text);

  // With 1.4.0 remembered and 1.5.0 running, 1.5.0 is stored and the notice appears. With 1.6.0
  // remembered nothing is stored, and the notice appears only if notes were kept. An unreadable
  // value is replaced without counting as an update.
  const auto last = update::SemVer::parse(settings.last_version);
  const auto current = update::current();
  const bool newer_now = last && *last < current;
  // A newer version that ran before stays the one remembered.
  if (!last || newer_now) settings.last_version = std::string(update::VERSION);
  if (newer_now || kept) updated_ = Updated{std::move(kept)};
}

// The install function takes no stop token, so the cancel flag is what can end it early before its
// jthread joins. progress is null in an Updater that was moved from, whose offer_ can still hold
// the Installing stage.
Updater::~Updater() {
  if (offer_)
    if (auto* installing = std::get_if<Stage::Installing>(&offer_->stage.state); installing && installing->progress)
      installing->progress->cancel = true;
  // The check thread is told through its stop token when its jthread goes.
}

void Updater::pump(Settings& settings, Clock::time_point now) {
  // The answer of a check.
  if (checking_) {
    // An error other than Closed means no answer yet and leaves checking_ for a later pass. Closed
    // means the thread ended without sending, and becomes the interrupted() failure below.
    auto got = checking_->try_recv();
    const auto* error = std::get_if<base::RecvError>(&got);
    if (!error || *error == base::RecvError::Closed) {
      checking_.reset();
      update::CheckResult result =
          error ? update::CheckResult(std::unexpected(interrupted())) : std::move(std::get<0>(got));
      // Install can be pressed while a check is running, so the check may answer afterwards.
      // Replacing offer_ then would drop the receiver through which the installation is followed.
      if (offer_ && offer_->stage.busy()) {
        // An installation under way or done is not disturbed.
      } else if (!result) {
        spdlog::info("update check: {}", base::escaped(result.error().en));
        if (manual_) {
          said_ = CheckFailed{result.error()};
          said_at_ = now;
        }
      } else if (!*result) {
        offer_.reset();
        if (manual_) {
          said_ = UpToDate{};
          said_at_ = now;
        }
      } else {
        update::Release& release = **result;
        // A manual check that finds the put-off release lifts the "Later"; an automatic one leaves
        // it, and shown_offer goes on hiding the offer.
        if (manual_ && later_ == update::label(release.version, release.build)) later_.reset();
        if (offer_ && offer_->release.version == release.version) {
          // The same version keeps its stage (a failure stays on the card), but takes what the
          // website says now: a file published again has another digest.
          offer_->release = std::move(release);
        } else {
          spdlog::info("update {} available", base::escaped(release.version.text()));
          offer_ = Offer{std::move(release), Stage{Stage::Offered{}}};
          hidden_ = false;
        }
      }
    }
  }

  // The answer of an installation.
  if (offer_) {
    if (auto* installing = std::get_if<Stage::Installing>(&offer_->stage.state)) {
      auto got = installing->answer.try_recv();
      const auto* error = std::get_if<base::RecvError>(&got);
      if (!error || *error == base::RecvError::Closed) {
        // Assigning the stage below destroys the Installing alternative, so installing dangles
        // from then on; result stays valid because it refers into the local got.
        const std::string version = offer_->release.version.text();
        if (error) {
          offer_->stage = Stage{Stage::Failed{interrupted()}};
        } else if (auto& result = std::get<0>(got); result) {
          spdlog::info("update {} installed", base::escaped(version));
          // The next start takes these notes and shows them if it runs this version. A release
          // without notes clears the field, so notes of an earlier release do not linger.
          settings.update_notes = offer_->release.notes
                                      ? std::optional(Notes{version, *offer_->release.notes})
                                      : std::nullopt;
          offer_->stage = Stage{Stage::Installed{}};
        } else {
          spdlog::warn("update {} not installed: {}", base::escaped(version), base::escaped(result.error().en));
          offer_->stage = Stage{Stage::Failed{result.error()}};
        }
        hidden_ = false;
      }
    }
  }

  // What a manual check said stays on the card for a while, then goes.
  if (!std::holds_alternative<std::monostate>(said_) && now >= said_at_ + SAID_FOR) said_ = std::monostate{};

  // The next check when its time has come, unless the copy cannot update itself or an
  // installation is under way.
  if (location_.kind != update::Location::Kind::Unbundled && !checking_ && !(offer_ && offer_->stage.busy()) &&
      now >= next_check_)
    start_check(false, now);

  // The version put off with "Later" is kept in the settings, so that it is not offered again at
  // each start.
  if (settings.update_later != later_) settings.update_later = later_;
}

void Updater::check_now(Clock::time_point now) {
  hidden_ = false;
  said_ = std::monostate{};
  if (offer_ && offer_->stage.busy()) return;
  if (checking_) {
    manual_ = true;
    return;
  }
  // Unlike the automatic check in pump, this one does not wait for next_check_ and also runs for
  // an unbundled copy.
  start_check(true, now);
}

void Updater::start_check(bool manual, Clock::time_point now) {
  // Set before the thread is tried, so a failed spawn is retried after CHECK_EVERY, 14400 s or 4
  // hours, and not on every pass. A manual check pushes the automatic one back just as far.
  next_check_ = now + CHECK_EVERY;
  auto [sending, receiver] = base::channel<update::CheckResult>();
  // The previous check has answered (or ended without answering): its thread is at its end.
  if (check_thread_.joinable()) check_thread_.join();
  try {
    check_thread_ = base::spawn("update check", [check = backend_.check, sender = std::move(sending)](
                                                    std::stop_token stop) { sender.send(check(stop)); });
  } catch (const std::system_error& e) {
    spdlog::warn("update check: {}", base::escaped(e.what()));
    return;
  }
  checking_ = std::move(receiver);
  manual_ = manual;
}

void Updater::install() {
  if (!offer_ || !(offer_->stage.is<Stage::Offered>() || offer_->stage.is<Stage::Failed>())) return;
  if (location_.kind != update::Location::Kind::Bundle) {
    offer_->stage = Stage{Stage::Failed{not_in_app()}};
    return;
  }
  auto progress = std::make_shared<update::Progress>();
  auto [sending, receiver] = base::channel<InstallResult>();
  // A failed attempt has answered: its thread is at its end.
  if (install_thread_.joinable()) install_thread_.join();
  try {
    install_thread_ = base::spawn(
        "update install", [install = backend_.install, release = offer_->release, folder = location_.folder,
                           progress, sender = std::move(sending)] { sender.send(install(release, folder, *progress)); });
  } catch (const std::system_error& e) {
    offer_->stage = Stage{Stage::Failed{i18n::Message::same(e.what())}};
    return;
  }
  offer_->stage = Stage{Stage::Installing{std::move(receiver), std::move(progress)}};
}

bool Updater::apply(Action action, bool busy) {
  switch (action) {
    case Action::None:
      break;
    case Action::Dismiss:
      hidden_ = true;
      said_ = std::monostate{};
      break;
    case Action::Install:
      install();
      break;
    // Putting off records the release's label in later_, which pump copies to the settings. An
    // installed release is past that choice, so its card is only hidden.
    case Action::Later:
      if (!offer_) break;
      if (offer_->stage.is<Stage::Installed>())
        hidden_ = true;
      else
        later_ = update::label(offer_->release.version, offer_->release.build);
      break;
    // Only raises the flag: the stage stays Installing until the thread answers and pump reads it,
    // and that answer can still be a success.
    case Action::Stop:
      if (offer_)
        if (auto* installing = std::get_if<Stage::Installing>(&offer_->stage.state)) installing->progress->cancel = true;
      break;
    case Action::Restart: {
      if (busy) break;
      // Only a finished installation may close the window. relaunch_ stays set from then on, and
      // at_exit acts on it later.
      const bool installed = offer_ && offer_->stage.is<Stage::Installed>();
      relaunch_ = relaunch_ || installed;
      return installed;
    }
  }
  return false;
}

void Updater::at_exit(Settings& settings) {
  if (offer_) {
    if (auto* installing = std::get_if<Stage::Installing>(&offer_->stage.state)) {
      installing->progress->cancel = true;
      // Waits at most 3 s. Without an answer by then, or with a failure, got holds no successful
      // result, the notes stay untouched and the exit goes on.
      auto got = installing->answer.recv_for(EXIT_WAIT);
      // Past the swap the stop comes too late: the new version is in place, and its notes must
      // reach the settings saved after this.
      if (auto* result = std::get_if<InstallResult>(&got); result && *result) {
        spdlog::info("update {} installed", base::escaped(offer_->release.version.text()));
        if (offer_->release.notes)
          settings.update_notes = Notes{offer_->release.version.text(), *offer_->release.notes};
        offer_->stage = Stage{Stage::Installed{}};
      }
    }
  }
  if (!frozen_) {
    backend_.freeze_swaps();
    frozen_ = true;
  }
  if (relaunch_ && location_.kind == update::Location::Kind::Bundle)
    backend_.relaunch(location_.folder, relaunch_args_);
}

const Offer* Updater::shown_offer() const {
  if (!offer_) return nullptr;
  const bool open = offer_->stage.is<Stage::Offered>() || offer_->stage.is<Stage::Failed>();
  // Only an open offer can be put off: one that is installing or installed is shown even if its
  // label equals later_.
  if (open && later_ == update::label(offer_->release.version, offer_->release.build)) return nullptr;
  return &*offer_;
}

bool Updater::card_wanted() const {
  if (hidden_) return false;
  // An automatic check does not bring up the card by itself; a running check counts only together
  // with manual_.
  return shown_offer() || !std::holds_alternative<std::monostate>(said_) || (checking_ && manual_);
}

}  // namespace app::self_update
