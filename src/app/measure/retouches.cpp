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

void put_shelf(const ShelfSetting& shelf, std::vector<eqmodel::EqModel>& eqs) {
  for (std::size_t i = 0; i < std::min(shelf.shelves.size(), eqs.size()); ++i) {
    const auto& s = shelf.shelves[i];
    if (!s || s->band < 1 || s->band > eqmodel::BANDS) continue;
    eqs[i].bands[s->band - 1] = s->band_at_hz(shelf.gain_db, shelf.hz.value_or(s->hz));
  }
}

bool AutoEq::follow_retouches(bool commit) {
  if (drafts.empty()) {
    retouches = Retouches{};
    return false;
  }
  auto snapshot = draft_eqs(drafts);
  auto old = std::exchange(retouches.current, snapshot);
  if (!old || *old == snapshot) return false;
  if (!commit) {
    // An edit in progress: the state before the whole edit stays the one to go back to.
    retouches.current = std::move(old);
    return false;
  }
  if (retouches.undo.size() >= Retouches::MAX_STEPS) retouches.undo.erase(retouches.undo.begin());
  retouches.undo.push_back({std::move(*old), basis});
  retouches.redo.clear();
  return true;
}

bool AutoEq::step_retouch(std::vector<Retouch>& from, std::vector<Retouch>& to) {
  if (from.empty()) return false;
  auto s = std::move(from.back());
  from.pop_back();
  if (auto previous = std::exchange(retouches.current, s.eqs)) to.push_back({std::move(*previous), basis});
  basis = s.basis;
  set_draft_eqs(s.eqs);
  return true;
}

bool AutoEq::undo_retouch() { return step_retouch(retouches.undo, retouches.redo); }

bool AutoEq::redo_retouch() { return step_retouch(retouches.redo, retouches.undo); }

void AutoEq::resume_retouches() {
  auto history = std::exchange(carried, {});
  if (drafts.empty() || history.empty()) return;
  auto snapshot = draft_eqs(drafts);
  const auto same_shape = [&](const Retouch& step) {
    const auto& s = step.eqs;
    return s.size() == snapshot.size() &&
           std::ranges::equal(s, snapshot, [](const auto& a, const auto& b) { return a.size() == b.size(); });
  };
  if (!std::ranges::all_of(history, same_shape)) return;
  if (history.size() > Retouches::MAX_STEPS) {
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(Retouches::MAX_STEPS));
  }
  retouches = Retouches{std::move(history), {}, std::move(snapshot)};
}

void AutoEq::set_draft_eqs(const Snapshot& snapshot) {
  for (std::size_t i = 0; i < std::min(drafts.size(), snapshot.size()); ++i) drafts[i].eqs = snapshot[i];
}

void AutoEq::shelve_retouches() {
  if (!shelf) return;
  const auto shelve = [&](Snapshot& s) {
    for (auto& eqs : s) put_shelf(*shelf, eqs);
  };
  if (retouches.current) shelve(*retouches.current);
  for (auto& s : retouches.undo) shelve(s.eqs);
  for (auto& s : retouches.redo) shelve(s.eqs);
  for (auto& s : carried) shelve(s.eqs);
}

std::vector<Draft> AutoEq::take_accepted() {
  auto handed = std::exchange(drafts, {});
  accepted = Accepted{balance, std::nullopt, std::nullopt, handed, std::exchange(retouches, {}), basis, false};
  applied = true;
  return handed;
}

void AutoEq::unaccept() {
  if (!accepted) return;
  accepted->undone = true;
  drafts = accepted->drafts;
  retouches = accepted->retouches;
  basis = accepted->basis;
  balance = accepted->balance;
  applied = false;
  if (shelf) {
    for (auto& d : drafts) put_shelf(*shelf, d.eqs);
    shelve_retouches();
  }
}

void AutoEq::reaccept() {
  if (!accepted) return;
  accepted->drafts = std::exchange(drafts, {});
  accepted->retouches = std::exchange(retouches, {});
  accepted->undone = false;
  applied = true;
}

bool AutoEq::drop_undone_accept() {
  if (!accepted || !accepted->undone) return false;
  accepted.reset();
  return true;
}

Offsets levels_set(const Results& raw, const Balance& balance, std::span<const DraftLevel> levels) {
  const auto sub_base = largest(raw.offsets.subs_db) ? largest(raw.offsets.subs_db) : raw.sub_offset_db;
  Offsets out;
  for (const auto side : {Side::Left, Side::Right}) {
    const auto s = static_cast<std::size_t>(side);
    const auto pick = [&](const std::optional<std::pair<double, double>>& p) { return s == 0 ? p->first : p->second; };
    std::optional<double> v;
    for (const auto& l : levels) {
      if (!l.side || *l.side == side) {
        v = l.sub_level_db;
        break;
      }
    }
    if (balance.monitors_db) {
      out.monitors_db[s] = 0.0 + largest(raw.offsets.monitors_db).value_or(0.0) + pick(balance.monitors_db);
    }
    if (v) {
      if (balance.subs_db) {
        out.subs_db[s] = *v + sub_base.value_or(0.0) + pick(balance.subs_db);
      } else {
        const auto own = raw.offsets.subs_db[s] ? raw.offsets.subs_db[s] : sub_base;
        out.subs_db[s] = *v + own.value_or(0.0);
      }
    }
  }
  return out;
}

}  // namespace app::measurement
