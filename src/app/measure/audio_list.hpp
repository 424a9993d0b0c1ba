// The audio devices the connection step offers, and what the chosen output and input can do
// (channels, one interface or two). Asking the audio system can take a while, so each question
// runs on a short-lived thread that answers once; the cards poll every pass without waiting.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app/measure/measure.hpp"
#include "base/channel.hpp"
#include "base/thread.hpp"
#include "measure/audio/devices.hpp"
#include "measure/error.hpp"
#include "platform/audio.hpp"

namespace app::measurement {

// Threads that answer once on a channel; each is joined once it has finished, or at the end.
// An older question's thread is not stopped when a newer one replaces it: its answer is lost.
class OneShots {
 public:
  OneShots() = default;
  OneShots(OneShots&&) noexcept = default;
  OneShots& operator=(OneShots&&) noexcept = default;
  ~OneShots() = default;  // the jthreads join

  template <class F>
  void start(std::string name, F&& body);
  // Joins the threads that have finished.
  void reap();

 private:
  struct Running {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Running> running_;
};

using DeviceLists = std::pair<std::vector<std::string>, std::vector<std::string>>;  // outputs, inputs

class AudioList {
 public:
  // Asks `host`, or the computer's audio devices when none is given; the host outlives the list.
  explicit AudioList(platform::audio::Host* host = nullptr) : host_(host) {}

  struct NotStarted {};
  struct Listing {
    base::Receiver<std::expected<DeviceLists, measure::MeasureError>> answer;
  };
  using Done = std::expected<DeviceLists, measure::MeasureError>;
  using State = std::variant<NotStarted, Listing, Done>;

  void poll();
  void refresh();
  const State& state() const { return state_; }

 private:
  platform::audio::Host* host_;
  State state_ = NotStarted{};
  OneShots threads_;
};

class CapsCheck {
 public:
  explicit CapsCheck(platform::audio::Host* host = nullptr) : host_(host) {}

  using Names = std::pair<std::optional<std::string>, std::optional<std::string>>;  // output, input
  using Answer = std::variant<measure::audio::Caps, std::string>;                 // or the error text

  // Keeps the check in step with the settings' output and input; with simulated amplifiers the
  // demonstration's interface answers at once.
  void poll(const MeasureSettings& settings, bool simulated);
  // The answer for the settings' current output and input.
  CapsVerdict of(const MeasureSettings& settings) const;

  const std::optional<std::pair<Names, Answer>>& result() const { return result_; }
  bool pending() const { return pending_.has_value(); }

 private:
  void start(Names names);

  platform::audio::Host* host_;
  std::optional<std::pair<Names, Answer>> result_;
  std::optional<std::pair<Names, base::Receiver<Answer>>> pending_;
  OneShots threads_;
};

template <class F>
void OneShots::start(std::string name, F&& body) {
  reap();
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto thread = base::spawn(std::move(name), [done, body = std::forward<F>(body)]() mutable {
    body();
    done->store(true);
  });
  running_.push_back(Running{std::move(done), std::move(thread)});
}

}  // namespace app::measurement
