// The proposal once the automatic equaliser has answered: a draft per request whose equalisers the
// user may retouch, the retouch history stepped through by undo and redo, the listener's bass
// shelf kept on every draft and step, the acceptance that can be undone as a whole, and the
// per-side volume offsets an acceptance writes. `AutoEq` (auto_eq.hpp) holds these and its
// retouch operations live in retouches.cpp; the main loop and the proposal bar call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/measure/balance.hpp"
#include "app/measure/measure.hpp"
#include "app/measure/offsets.hpp"
#include "autoeq/design.hpp"
#include "products/eqmodel.hpp"
#include "products/product.hpp"

namespace app::measurement {

// One request's proposal with the equaliser per group the user has now.
struct Draft {
  autoeq::SharedProposal proposal;
  std::optional<Side> side;  // none: the whole system
  std::vector<eqmodel::EqModel> eqs;
};

// The `eqs` of every draft, in draft order.
using Snapshot = std::vector<std::vector<eqmodel::EqModel>>;
Snapshot draft_eqs(std::span<const Draft> drafts);

// The settings of the user's that a proposal is computed with: the calibration (dry or natural)
// and the target's bass (none: the product's).
struct Basis {
  bool dry = false;
  std::optional<double> target_bass_db;

  friend bool operator==(const Basis&, const Basis&) = default;
};

// The proposals of one computation, one per draft, shared by the history steps edited from them.
using Computed = std::shared_ptr<const std::vector<autoeq::SharedProposal>>;
Computed computed_of(std::span<const Draft> drafts);

// One step of the retouch history, the settings its proposal was computed with and that
// proposal: a step of an earlier proposal, carried over a recomputation, brings those settings
// and that proposal (its deviation, sub level and prediction) back with it.
struct Retouch {
  Snapshot eqs;
  Basis basis;
  Computed computed;
};

struct Retouches {
  static constexpr std::size_t MAX_STEPS = 200;
  std::vector<Retouch> undo;  // oldest first
  std::vector<Retouch> redo;  // the next to redo last
  std::optional<Snapshot> current;
};

// The listener's bass shelf: one optional shelf per equaliser group, its gain and corner.
struct ShelfSetting {
  std::vector<std::optional<product::BassShelf>> shelves;
  double gain_db = 0.0;
  std::optional<double> hz;
};

// Puts the shelf into the band it owns of each group's equaliser.
void put_shelf(const ShelfSetting& shelf, std::vector<eqmodel::EqModel>& eqs);

struct Accepted {
  Balance balance;
  // The units' volume offsets before the acceptance and those it wrote.
  std::optional<std::pair<Offsets, Offsets>> offsets;
  std::vector<Draft> drafts;
  Retouches retouches;
  Basis basis;
  bool undone = false;
};

// The sub level of one draft and the side it is for.
struct DraftLevel {
  std::optional<Side> side;
  double sub_level_db = 0.0;
};
// The per-side volume offsets an acceptance writes: the balance on top of the largest offsets
// already held, and the drafts' sub levels.
Offsets levels_set(const Results& raw, const Balance& balance, std::span<const DraftLevel> levels);

}  // namespace app::measurement
