// The amplifier manager's identification: the unit whose lights blink and how to stop them, the
// password questions shown to the user, and the passwords given this run. UI thread only.
#pragma once

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/device/debounce.hpp"
#include "app/device/states.hpp"

namespace app::device {

class Identification {
 public:
  using Mutes = std::array<bool, 3>;

  // The unit whose lights blink, if one does.
  std::optional<std::string_view> identifying() const {
    if (!identifying_) return std::nullopt;
    return identifying_->first;
  }
  // The unit blinks until `until`; a unit that cannot blink by itself shows it with its outputs
  // muted, and `mutes` are then the channel mutes to put back.
  void start(std::string key, Instant until, std::optional<Mutes> mutes) {
    identifying_.emplace(std::move(key), until);
    mutes_ = mutes;
  }
  // Whether the blinking is over at `t`.
  bool over(Instant t) const { return identifying_ && t >= identifying_->second; }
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

  // The password questions, the first one asked first.
  const std::deque<Question>& questions() const { return questions_; }
  // Asks for the unit's password, once, behind the questions asked before.
  void ask(std::string_view key, bool wrong) {
    forget_questions(key);
    questions_.push_back(Question{std::string(key), wrong});
  }
  void forget_questions(std::string_view key) {
    std::erase_if(questions_, [&](const Question& q) { return q.key == key; });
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
  const std::string* password(std::string_view name) const {
    const auto it = passwords_.find(name);
    return it == passwords_.end() ? nullptr : &it->second;
  }

 private:
  friend struct DevicesRig;

  std::optional<std::pair<std::string, Instant>> identifying_;
  std::optional<Mutes> mutes_;
  std::deque<Question> questions_;
  std::map<std::string, std::string, std::less<>> passwords_;
};

}  // namespace app::device
