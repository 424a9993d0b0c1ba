// The accepted equaliser's one owner: whether an acceptance is held (this run's, or one kept with
// the measurements of an earlier run), and what each step of the undo history moved beside the
// wanted values (the units' volume offsets, what the system's record remembered, the restore
// notice it answered, the acceptance itself), so that its undo puts all of it back and its redo
// makes it again. Whether the units hold what was accepted is read from the record's notice, not
// kept here. UI thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/device/offsets.hpp"
#include "app/device/wanted.hpp"
#include "app/history.hpp"
#include "app/measure/assistant.hpp"
#include "app/systems/systems.hpp"

namespace app {

// What a step of the undo history moved beside the wanted values.
struct Beside {
  enum class Kind {
    // "Accept" of a proposal: its undo hands the proposal back for retouching.
    Acceptance,
    // "Restore EQ": the record's equaliser and levels put back on the units.
    Restore,
    // The original settings' "Restore" or the equaliser's "Reset": they withdraw the acceptance.
    Reset,
    // The user's own change of the equaliser.
    Edit,
  };
  Kind kind = Kind::Edit;
  history::Step step;
  // The units' volume offsets before the step, and those it wrote.
  std::optional<std::pair<device::Offsets, device::Offsets>> offsets;
  // What the system's record remembered before the step.
  std::optional<systems::Remembered> record;
  // The restore notice the step answered: its undo asks it again, its redo answers it again.
  std::optional<systems::Restore> asked;
  // A restore's: the levels the record keeps with it.
  std::optional<systems::AcceptedLevels> levels;
  // A restore's: whether the units had their equaliser switched on, which the history does not hold.
  bool eq_on_before = true;
  // Whether an acceptance was held before the step.
  bool held_before = false;

  // The step withdrew the acceptance: the original settings or a reset, or an edit that answered
  // the notice, which keeps what the units hold rather than what was accepted.
  bool withdraws() const { return held_before && (kind == Kind::Reset || (kind == Kind::Edit && asked)); }
};

class Acceptance {
 public:
  // This run's acceptance, not undone.
  static bool of_this_run(const measurement::Assistant& assistant);
  // Whether an acceptance speaks for the equaliser the user wants: this run's, or one kept with
  // the measurements of an earlier run, unless the original settings or a reset withdrew it, or
  // "Continue" kept what the units hold instead.
  bool held(const measurement::Assistant& assistant) const;
  // Whether the units hold it: held, and no restore notice asks (the units then hold another
  // equaliser than the one the record remembers). The applied line and the equaliser step say so.
  bool applied(const measurement::Assistant& assistant, const systems::Systems& systems) const;

  // An acceptance is made (or made again): nothing withdraws it.
  void hold() { withdrawn_ = false; }
  void withdraw() { withdrawn_ = true; }
  // The first acceptance of the run prompts for the result; true that once.
  bool first_prompt() { return !std::exchange(prompted_, true); }

  // A step just recorded by the history, with what it moved beside the values.
  void recorded(Beside beside);
  // The user changed the equaliser, to be recorded as one step once editing settles: what the
  // record remembered before the first change of it, the notice it answered and whether an
  // acceptance was held before.
  void editing(std::optional<systems::Remembered> before, std::optional<systems::Restore> asked, bool held_before);
  // Once per pass, after the history followed the values: an edit recorded becomes a step with
  // what it moved; one that came back to where it began (or the history dropped) is forgotten.
  template <class Values>
  void follow(const history::History<Values>& history, std::uint64_t recorded_before, const Values& current);

  // The step the next undo, respectively redo, takes back or makes again; none when it is a step
  // of the values alone.
  Beside* to_undo(const auto& history) { return const_cast<Beside*>(std::as_const(*this).next(history, false)); }
  Beside* to_redo(const auto& history) { return const_cast<Beside*>(std::as_const(*this).next(history, true)); }
  const Beside* to_redo(const auto& history) const { return next(history, true); }
  // Every step forgotten, with the history (other amplifiers, an update that reset them).
  void clear() {
    steps_.clear();
    editing_.reset();
    withdrawn_ = false;
  }
  const std::vector<Beside>& steps() const { return steps_; }

 private:
  template <class History>
  const Beside* next(const History& history, bool redo) const {
    for (const auto& b : steps_) {
      if (redo ? history.redoes(b.step) : history.undoes(b.step)) return &b;
    }
    return nullptr;
  }
  // Steps no undo or redo can reach any more go.
  template <class History>
  void prune(const History& history);

  struct Editing {
    std::optional<systems::Remembered> before;
    std::optional<systems::Restore> asked;
    bool held_before = false;
  };
  bool withdrawn_ = false;
  bool prompted_ = false;
  std::vector<Beside> steps_;
  std::optional<Editing> editing_;
};

template <class History>
void Acceptance::prune(const History& history) {
  std::erase_if(steps_, [&](const Beside& b) {
    const auto& [generation, length] = b.step.mark;
    if (generation != history.generation()) return true;
    // Undone, then replaced by a step recorded since: nothing makes it again.
    if (b.step.undone_at) return *b.step.undone_at != history.recorded();
    return length > history.undo_steps().size() + history.redo_steps().size();
  });
}

template <class Values>
void Acceptance::follow(const history::History<Values>& history, std::uint64_t recorded_before, const Values& current) {
  if (history.recorded() != recorded_before && editing_) {
    auto e = std::exchange(editing_, std::nullopt);
    Beside edit;
    edit.step = history.step();
    edit.record = std::move(e->before);
    edit.asked = std::move(e->asked);
    edit.held_before = e->held_before;
    recorded(std::move(edit));
  } else if (editing_ && history.last() == current && !editing_->asked) {
    // Edited back to where it began: no step, and the record follows nothing new.
    editing_.reset();
  }
  prune(history);
}

}  // namespace app
