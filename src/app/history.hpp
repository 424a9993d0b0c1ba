// Undo and redo of the values the user wants in the amplifiers. The per-pass driver calls
// `follow` once per pass; a step is recorded only once the user has let go (no drag, no pointer
// button down, no text field with the keyboard), so one drag or one typed value is one step, and
// values read from the amplifiers before any edit never become steps. UI thread only.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace app::history {

// A place in the history: its generation and the length of its undo list. Taken right after a
// step was recorded, it says when that step is the next to undo or to redo.
using Mark = std::pair<std::uint64_t, std::size_t>;

// A step that moved more than the values (an acceptance, a restore), so that its undo and redo
// put the rest back too: its place, and once undone, the count of recorded steps at its undo
// (while that count stays, it is still the step the next redo makes again).
struct Step {
  Mark mark;
  std::optional<std::uint64_t> undone_at;
};

// `Values` is a snapshot of the wanted values, compared field by field.
template <class Values>
  requires std::equality_comparable<Values> && std::copyable<Values>
class History {
 public:
  static constexpr std::size_t MAX_STEPS = 200;
  using Mark = history::Mark;

  // Records `snapshot` as the newest undo step and makes `current` the recorded state. At the
  // cap the oldest step goes, which renumbers the list and so counts a generation.
  void push(Values snapshot, const Values& current) {
    const bool full = undo_.size() >= MAX_STEPS;
    undo_.push_back(std::move(snapshot));
    if (full) {
      undo_.pop_front();
      ++generation_;
    }
    last_ = current;
    redo_.clear();
    ++recorded_;
  }

  // The snapshot to restore, or nothing when there is nothing to undo.
  std::optional<Values> undo() {
    if (undo_.empty()) return std::nullopt;
    Values s = std::move(undo_.back());
    undo_.pop_back();
    if (last_) redo_.push_back(std::move(*last_));
    last_ = s;
    return s;
  }

  // The snapshot to restore, or nothing when there is nothing to redo. Moving a step back to
  // the undo list neither applies the cap nor counts a generation.
  std::optional<Values> redo() {
    if (redo_.empty()) return std::nullopt;
    Values s = std::move(redo_.back());
    redo_.pop_back();
    if (last_) undo_.push_back(std::move(*last_));
    last_ = s;
    return s;
  }

  // Once per pass. `edited`: the user has changed the values since they were last loaded from
  // the amplifiers. `settled`: no band edit, no pointer button down, no text field with focus.
  void follow(const Values& current, bool edited, bool settled) {
    if (!last_) {
      last_ = current;
      return;
    }
    if (edited) {
      // A change made while dragging or typing becomes one step at the first settled pass.
      if (settled && current != *last_) push(*last_, current);
      return;
    }
    // The values are what the amplifiers hold: nothing to undo to any more.
    last_ = current;
    if (!undo_.empty() || !redo_.empty()) {
      undo_.clear();
      redo_.clear();
      ++generation_;
    }
  }

  // Records a step at once (after accepting a proposal or putting a record's equaliser back);
  // true when one was recorded. `beside`: the step also changed what the values do not hold (the
  // units' volume offsets), and so is one even where the values stay the same.
  bool push_step(const Values& current, bool beside = false) {
    if (!last_) {
      last_ = current;
      return false;
    }
    if (current == *last_ && !beside) return false;
    push(*last_, current);
    return true;
  }

  // Forgets every step (after an amplifier update that reset the settings): the values before it
  // no longer describe anything the amplifiers could hold.
  void clear() {
    if (undo_.empty() && redo_.empty()) return;
    undo_.clear();
    redo_.clear();
    ++generation_;
  }

  // The values an undo or a redo restored, as the application settled them (a band put back in
  // its product's form, which sounds the same): the same position, not a new step.
  void settle(const Values& current) {
    if (last_) last_ = current;
  }

  // Drops the redo steps without counting a generation (an undone acceptance that a retouch
  // made obsolete).
  void clear_redo() { redo_.clear(); }

  Mark mark() const { return {generation_, undo_.size()}; }
  // Whether the next undo takes back the step recorded at `m`.
  bool undoes(const Mark& m) const { return m == mark(); }
  // Whether the next redo makes the step recorded at `m` again, once it was undone.
  bool redoes(const Mark& m) const {
    return !redo_.empty() && m.first == generation_ && m.second == undo_.size() + 1;
  }

  // The step just recorded.
  Step step() const { return {mark(), std::nullopt}; }
  // Whether the next undo takes `s` back.
  bool undoes(const Step& s) const { return !s.undone_at && undoes(s.mark); }
  // Whether the next redo makes `s` again, once it was undone and no step took its place.
  bool redoes(const Step& s) const { return s.undone_at == recorded_ && redoes(s.mark); }
  // `s` was just undone.
  void undone(Step& s) const { s.undone_at = recorded_; }
  // `s` was just made again.
  static void redone(Step& s) { s.undone_at.reset(); }

  const std::deque<Values>& undo_steps() const { return undo_; }
  const std::deque<Values>& redo_steps() const { return redo_; }
  const std::optional<Values>& last() const { return last_; }
  // With the length of the undo list, identifies a position in the history for as long as no
  // recording has dropped or cleared steps.
  std::uint64_t generation() const { return generation_; }
  // How many steps were ever recorded: a step undone is still the next to redo while this stays
  // what it was at its undo (a step recorded since took its place).
  std::uint64_t recorded() const { return recorded_; }

 private:
  std::deque<Values> undo_;  // oldest first
  std::deque<Values> redo_;  // most recently undone last
  std::optional<Values> last_;
  std::uint64_t generation_ = 0;
  std::uint64_t recorded_ = 0;
};

}  // namespace app::history
