/*
 * Plays the user's part with a single slot, open_, which stays taken from open() until its answer
 * is taken or thrown away.
 */
#include "platform/dialogs.hpp"

namespace platform::dialogs {

bool Scripted::open(std::string_view purpose, Request request) {
  if (open_) return false;
  opened.emplace_back(std::string(purpose), std::move(request));
  open_ = Open{std::string(purpose), std::nullopt};
  return true;
}

std::optional<Answer> Scripted::take(std::string_view purpose) {
  // A cancelled dialog passes this test: its answer is present but holds no path.
  if (!open_ || open_->purpose != purpose || !open_->answer) return std::nullopt;
  auto answer = std::move(*open_->answer);
  open_.reset();
  return answer;
}

void Scripted::drop(std::string_view purpose) {
  if (!open_ || open_->purpose != purpose) return;
  if (open_->answer) {
    open_.reset();
  } else {
    // The slot stays busy until answer() comes and frees it.
    open_->dropped = true;
  }
}

void Scripted::answer(Answer chosen) {
  if (!open_) return;
  if (open_->dropped) {
    open_.reset();
  } else {
    open_->answer = std::move(chosen);
  }
}

}  // namespace platform::dialogs
