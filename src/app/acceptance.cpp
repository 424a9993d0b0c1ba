#include "app/acceptance.hpp"

namespace app {

bool Acceptance::of_this_run(const measurement::Assistant& assistant) {
  const auto& accepted = assistant.auto_eq().accepted();
  return accepted && !accepted->undone;
}

bool Acceptance::held(const measurement::Assistant& assistant) const {
  if (withdrawn_) return false;
  // One made in this run speaks for the units in place of any kept from before, even undone.
  if (assistant.auto_eq().accepted()) return of_this_run(assistant);
  return assistant.accepted_loaded();
}

bool Acceptance::applied(const measurement::Assistant& assistant, const systems::Systems& systems) const {
  return held(assistant) && !systems.restore();
}

void Acceptance::recorded(Beside beside) {
  // An edit not yet recorded is part of this step: the record before it, the notice it answered.
  if (auto e = std::exchange(editing_, std::nullopt)) {
    if (e->before) beside.record = std::move(e->before);
    if (!beside.asked) beside.asked = std::move(e->asked);
    beside.held_before = beside.held_before || e->held_before;
  }
  steps_.push_back(std::move(beside));
}

void Acceptance::editing(std::optional<systems::Remembered> before, std::optional<systems::Restore> asked,
                         bool held_before) {
  if (!editing_) {
    editing_ = Editing{std::move(before), std::move(asked), held_before};
  } else if (asked) {
    editing_->asked = std::move(asked);
  }
}

}  // namespace app
