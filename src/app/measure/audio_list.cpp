/*
 * Asks the audio system for its devices and for the abilities of the chosen pair on short-lived
 * threads, and takes their answers in `poll` without waiting. Each question has its own channel,
 * and replacing the stored receiver abandons the older question. The threads capture the host
 * pointer and copied names, not the object that asked.
 */
#include "app/measure/audio_list.hpp"

#include <algorithm>

namespace app::measurement {

namespace audio = measure::audio;

void OneShots::reap() {
  // Erasing an entry destroys its jthread, which joins; the flag is set after the body, so this
  // hardly waits.
  std::erase_if(running_, [](const Running& r) { return r.done->load(); });
}

namespace {
platform::audio::Host& host_or_default(platform::audio::Host* host) {
  return host ? *host : platform::audio::default_host();
}
}  // namespace

void AudioList::refresh() {
  auto [sending, rx] = base::channel<Done>();
  auto* host = host_;
  threads_.start("audio list", [tx = std::move(sending), host] {
    auto names = audio::devices(host_or_default(host));
    if (names) {
      tx.send(DeviceLists{std::move(names->outputs), std::move(names->inputs)});
    } else {
      tx.send(std::unexpected(measure::MeasureError(measure::MeasureError::Device{names.error().text})));
    }
  });
  // A listing still under way loses its receiver here, so its late answer cannot overwrite the
  // newer one.
  state_ = Listing{std::move(rx)};
}

void AudioList::poll() {
  threads_.reap();
  if (std::holds_alternative<NotStarted>(state_)) {
    refresh();
    return;
  }
  auto* listing = std::get_if<Listing>(&state_);
  if (!listing) return;
  auto got = listing->answer.try_recv();
  if (auto* answer = std::get_if<Done>(&got)) {
    state_ = std::move(*answer);
  } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
    // The thread ended without sending: without this the state would stay `Listing` for good.
    state_ = Done(std::unexpected(measure::MeasureError(measure::MeasureError::Device{"listing failed"})));
  }
}

void CapsCheck::poll(const MeasureSettings& settings, bool simulated) {
  threads_.reap();
  Names wanted{settings.output, settings.input};
  if (simulated) {
    result_.emplace(std::move(wanted), audio::Caps{8, 2, true});
    return;
  }
  if (pending_) {
    auto got = pending_->second.try_recv();
    if (auto* answer = std::get_if<Answer>(&got)) {
      result_.emplace(std::move(pending_->first), std::move(*answer));
      pending_.reset();
    } else if (std::get<base::RecvError>(got) == base::RecvError::Closed) {
      pending_.reset();
    }
  }
  // A pending question counts before the result: with A answered and B pending, going back to A
  // asks A again, while `of` already answers from the old result.
  const bool needed = pending_ ? pending_->first != wanted : result_ ? result_->first != wanted : true;
  if (needed) start(std::move(wanted));
}

void CapsCheck::start(Names names) {
  auto [sending, rx] = base::channel<Answer>();
  auto* host = host_;
  threads_.start("audio check", [tx = std::move(sending), host, names] {
    auto caps = audio::caps(host_or_default(host), names.first, names.second);
    if (caps) {
      tx.send(*caps);
    } else {
      // A failure is kept as the result too, so the same names are not asked again on every pass.
      tx.send(measure::MeasureError(measure::MeasureError::Device{caps.error().text}).text());
    }
  });
  pending_.emplace(std::move(names), std::move(rx));
}

CapsVerdict CapsCheck::of(const MeasureSettings& settings) const {
  // The result may still belong to the names chosen before, so it counts only when both match.
  if (!result_ || result_->first != Names{settings.output, settings.input}) return std::monostate{};
  if (const auto* caps = std::get_if<audio::Caps>(&result_->second)) return *caps;
  return std::get<std::string>(result_->second);
}

}  // namespace app::measurement
