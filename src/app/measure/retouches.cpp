/*
 * Carries the drafts through edits, undo and redo, acceptance and its reversal, and works out the
 * volume offsets to write. Edits change `drafts_` first; `follow_retouches` then compares them
 * with `retouches_.current` and turns a difference into an undo step. A step also holds the basis
 * and proposals it belongs to, so that stepping can bring them back. A new shelf has to reach
 * drafts and history alike, or the next comparison would take it for a retouch.
 */
#include "app/measure/retouches.hpp"

#include <algorithm>

#include "app/measure/auto_eq.hpp"

namespace app::measurement {

Snapshot draft_eqs(std::span<const Draft> drafts) {
  Snapshot out;
  out.reserve(drafts.size());
  for (const auto& d : drafts) out.push_back(d.eqs);
  return out;
}

Computed computed_of(std::span<const Draft> drafts) {
  std::vector<autoeq::SharedProposal> out;
  out.reserve(drafts.size());
  for (const auto& d : drafts) out.push_back(d.proposal);
  return std::make_shared<const std::vector<autoeq::SharedProposal>>(std::move(out));
}

void put_shelf(const ShelfSetting& shelf, std::vector<eqmodel::EqModel>& eqs) {
  for (std::size_t i = 0; i < std::min(shelf.shelves.size(), eqs.size()); ++i) {
    const auto& s = shelf.shelves[i];
    // Bands count from 1, so band 3 is written at index 2; 0 or a number above `BANDS` is skipped,
    // as it would fall outside the array.
    if (!s || s->band < 1 || s->band > eqmodel::BANDS) continue;
    eqs[i].bands[s->band - 1] = s->band_at_hz(shelf.gain_db, shelf.hz.value_or(s->hz));
  }
}

void AutoEq::edit_draft(std::size_t index, std::span<const eqmodel::EqModel> eqs) {
  if (index >= drafts_.size() || eqs.size() != drafts_[index].eqs.size()) return;
  std::ranges::copy(eqs, drafts_[index].eqs.begin());
  // Whatever the edit put into the shelf's own band is overwritten again.
  reshelve_drafts();
}

void AutoEq::reshelve_drafts() {
  if (!shelf_) return;
  for (auto& draft : drafts_) put_shelf(*shelf_, draft.eqs);
}

void AutoEq::set_shelf(ShelfSetting shelf) {
  for (auto& draft : drafts_) put_shelf(shelf, draft.eqs);
  shelf_ = std::move(shelf);
  shelve_retouches();
}

bool AutoEq::follow_retouches(bool commit) {
  if (drafts_.empty()) {
    retouches_ = Retouches{};
    return false;
  }
  auto snapshot = draft_eqs(drafts_);
  auto old = std::exchange(retouches_.current, snapshot);
  // With no earlier state, this call only notes the one that later calls compare with.
  if (!old || *old == snapshot) return false;
  // Dragging a gain from 0 over 1 and 2 to 3 dB, committed at the end, thus gives one undo step,
  // holding 0 dB.
  if (!commit) {
    // An edit in progress: the state before the whole edit stays the one to go back to.
    retouches_.current = std::move(old);
    return false;
  }
  if (retouches_.undo.size() >= Retouches::MAX_STEPS) retouches_.undo.erase(retouches_.undo.begin());
  retouches_.undo.push_back({std::move(*old), basis_, computed_});
  retouches_.redo.clear();
  return true;
}

bool AutoEq::step_retouch(std::vector<Retouch>& from, std::vector<Retouch>& to) {
  if (from.empty()) return false;
  auto s = std::move(from.back());
  from.pop_back();
  // The state being left goes to the other list with the basis and proposals still in force, so
  // this must come before both are replaced below. It is `current` that is kept, not the drafts:
  // an edit not yet committed is lost.
  if (auto previous = std::exchange(retouches_.current, s.eqs)) {
    to.push_back({std::move(*previous), basis_, computed_});
  }
  basis_ = s.basis;
  // Without exactly one proposal per draft, the drafts keep those they have.
  if (s.computed && s.computed->size() == drafts_.size()) {
    for (std::size_t i = 0; i < drafts_.size(); ++i) drafts_[i].proposal = (*s.computed)[i];
    computed_ = s.computed;
  }
  set_draft_eqs(s.eqs);
  return true;
}

bool AutoEq::undo_retouch() { return step_retouch(retouches_.undo, retouches_.redo); }

bool AutoEq::redo_retouch() { return step_retouch(retouches_.redo, retouches_.undo); }

void AutoEq::resume_retouches() {
  auto history = std::exchange(carried_, {});
  if (drafts_.empty() || history.empty()) return;
  auto snapshot = draft_eqs(drafts_);
  const auto same_shape = [&](const Retouch& step) {
    const auto& s = step.eqs;
    return s.size() == snapshot.size() &&
           std::ranges::equal(s, snapshot, [](const auto& a, const auto& b) { return a.size() == b.size(); });
  };
  // One step of another shape drops the whole carried history: its equalisers would not match the
  // drafts' groups.
  if (!std::ranges::all_of(history, same_shape)) return;
  if (history.size() > Retouches::MAX_STEPS) {
    // The oldest steps go: of 250, the first 50.
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(Retouches::MAX_STEPS));
  }
  retouches_ = Retouches{std::move(history), {}, std::move(snapshot)};
}

void AutoEq::set_draft_eqs(const Snapshot& snapshot) {
  for (std::size_t i = 0; i < std::min(drafts_.size(), snapshot.size()); ++i) drafts_[i].eqs = snapshot[i];
}

void AutoEq::shelve_retouches() {
  if (!shelf_) return;
  const auto shelve = [&](Snapshot& s) {
    for (auto& eqs : s) put_shelf(*shelf_, eqs);
  };
  if (retouches_.current) shelve(*retouches_.current);
  for (auto& s : retouches_.undo) shelve(s.eqs);
  for (auto& s : retouches_.redo) shelve(s.eqs);
  // Carried steps need the shelf too, since `resume_retouches` makes them undo steps as they are.
  for (auto& s : carried_) shelve(s.eqs);
}

std::vector<Draft> AutoEq::hand_over_drafts() {
  auto handed = std::exchange(drafts_, {});
  // `computed_` is not kept here because `unaccept` rebuilds it from the proposals in the drafts.
  accepted_ = Accepted{balance_, std::nullopt, handed, std::exchange(retouches_, {}), basis_, false};
  return handed;
}

void AutoEq::unaccept() {
  if (!accepted_) return;
  accepted_->undone = true;
  // Copied, not moved: the acceptance stays, marked undone, for `reaccept`. Its drafts may hold an
  // older shelf, as `set_shelf` does not reach them, hence the shelving below.
  drafts_ = accepted_->drafts;
  computed_ = computed_of(drafts_);
  retouches_ = accepted_->retouches;
  basis_ = accepted_->basis;
  balance_ = accepted_->balance;
  if (shelf_) {
    for (auto& d : drafts_) put_shelf(*shelf_, d.eqs);
    shelve_retouches();
  }
}

void AutoEq::reaccept() {
  if (!accepted_) return;
  // Retouches made since the acceptance was undone are taken into it.
  accepted_->drafts = std::exchange(drafts_, {});
  accepted_->retouches = std::exchange(retouches_, {});
  accepted_->undone = false;
}

void AutoEq::keep_levels(double sub_level_note, Offsets before, Offsets written) {
  sub_level_note_ = sub_level_note;
  applied_balance_ = balance_;
  if (accepted_) accepted_->offsets.emplace(before, written);
}

void AutoEq::recall_levels(double sub_level_db, std::optional<std::pair<double, double>> monitors_db,
                           std::optional<std::pair<double, double>> subs_db) {
  sub_level_note_ = sub_level_db;
  applied_balance_.monitors_db = monitors_db;
  applied_balance_.subs_db = subs_db;
}

bool AutoEq::drop_undone_accept() {
  if (!accepted_ || !accepted_->undone) return false;
  accepted_.reset();
  return true;
}

Offsets levels_set(const Results& raw, const Balance& balance, std::span<const DraftLevel> levels) {
  // The largest sub offset held on either side, else the single `sub_offset_db`.
  const auto sub_base = largest(raw.offsets.subs_db) ? largest(raw.offsets.subs_db) : raw.sub_offset_db;
  Offsets out;
  for (const auto side : {Side::Left, Side::Right}) {
    const auto s = static_cast<std::size_t>(side);
    const auto pick = [&](const std::optional<std::pair<double, double>>& p) { return s == 0 ? p->first : p->second; };
    std::optional<double> v;
    for (const auto& l : levels) {
      // The first level that fits wins; one without a side fits both.
      if (!l.side || *l.side == side) {
        v = l.sub_level_db;
        break;
      }
    }
    if (balance.monitors_db) {
      // Both sides start from the same base, so that they differ by the balance alone: a base of
      // -2 dB with a balance of (0, -1.5) gives -2 and -3.5.
      out.monitors_db[s] = 0.0 + largest(raw.offsets.monitors_db).value_or(0.0) + pick(balance.monitors_db);
    }
    if (v) {
      if (balance.subs_db) {
        out.subs_db[s] = *v + sub_base.value_or(0.0) + pick(balance.subs_db);
      } else {
        // Without a sub balance each side builds on its own offset: a level of 2 dB over a held -3
        // gives -1.
        const auto own = raw.offsets.subs_db[s] ? raw.offsets.subs_db[s] : sub_base;
        out.subs_db[s] = *v + own.value_or(0.0);
      }
    }
  }
  return out;
}

}  // namespace app::measurement
