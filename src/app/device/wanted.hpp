// What the user wants the amplifiers to hold: the sub level and delay and the equaliser of each
// place of the system, what the views show and edit (one equaliser per equaliser group, one pair
// of sub values), and how each of the three linked values applies. The application owns one
// `Wanted` and edits it from the views; the amplifier manager keeps its system in step, feeds it
// what the units hold until the user has chosen, and turns it into writes. `Values` is the undo
// history's snapshot of it. UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "design/model.hpp"
#include "products/eqmodel.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace notation {
struct Value;
}

namespace app::device {

// How a linked value (gain, delay, equaliser) applies: one value for all units, or one per unit.
enum class Link : std::uint8_t { Same = 0, PerUnit = 1 };

// The indexes of the three links, in the settings record's order.
inline constexpr std::size_t SUB_LEVEL = 0;
inline constexpr std::size_t SUB_DELAY = 1;
inline constexpr std::size_t EQUALISER = 2;

using Links = std::array<Link, 3>;
using SystemRef = std::shared_ptr<const speaker_system::System>;

// The empty system: no places, no equaliser groups. Shared by every holder.
const SystemRef& empty_system();

// What a place is to hold: its sub settings and its equaliser.
struct SlotValues {
  model::Adjustments adjustments;
  eqmodel::EqModel eq;

  friend bool operator==(const SlotValues&, const SlotValues&) = default;
};

// A snapshot of the editable part of `Wanted`, for undo and redo.
struct Values {
  std::vector<eqmodel::EqModel> eqs;
  std::vector<SlotValues> per_slot;
  model::Adjustments adjustments;
  Links links{Link::Same, Link::Same, Link::Same};

  // Whether the equalisers differ: the shown ones, the equaliser link, or any place's equaliser
  // (sub values are not looked at). Bands compare as floating-point numbers.
  bool eq_differs(const Values& other) const;

  friend bool operator==(const Values&, const Values&) = default;
};

class Wanted {
 public:
  explicit Wanted(Links links = {Link::Same, Link::Same, Link::Same});

  // Fits the shown equalisers to the system's groups (copies of the first when growing) and
  // brings `shown` back to 0 when it points at a shared sub or past the last place.
  void set_system(SystemRef system);
  // Shows the per-place values of `shown` where a link is per unit.
  void load_shown();
  // The shown values become those of every place of the shown speaker.
  void store();
  // What to send to a place; never grows the per-place list.
  SlotValues of(std::size_t slot) const;
  Values values() const;
  void restore(Values values);
  void set_link(std::size_t which, Link link, std::size_t count);
  void set_delays(std::span<const std::pair<std::size_t, std::int64_t>> delays, std::size_t count);
  void set_delays_per_unit(std::span<const std::pair<std::size_t, std::int64_t>> delays, std::size_t count);
  // `slots` absent: the shown equalisers too, and every place; given: only those places.
  void set_eqs(const std::optional<std::vector<std::size_t>>& slots, std::span<const eqmodel::EqModel> by_group,
               std::size_t count);
  // Values read from a unit; ignored once the user has chosen.
  void read_eq(std::optional<std::size_t> slot, const eqmodel::EqModel& eq, bool is_main,
               std::optional<std::size_t> main_slot);
  void read_sub(std::optional<std::size_t> slot, const model::Adjustments& adjustments, bool is_main);
  std::optional<double> bass_shelf_db() const;
  std::optional<double> bass_shelf_hz() const;
  void set_bass_shelf_at(double gain_db, std::optional<double> corner_hz);
  // The listener's shelf as a unit of `product` plays it: the product's shelf band at the wanted
  // gain and corner (flat at its own corner where none is wanted); none without a shelf.
  std::optional<eqmodel::Band> bass_shelf_of(const product::Product* product) const;

  const SystemRef& system() const { return system_; }
  // The group of a place, limited to the last shown equaliser.
  std::size_t group_of(std::size_t slot) const;

  // The shown equalisers, one per equaliser group.
  const std::vector<eqmodel::EqModel>& eqs() const { return eqs_; }
  // Each place's own values, kept for the links that are per unit.
  const std::vector<SlotValues>& per_slot() const { return per_slot_; }
  // The shown sub values.
  const model::Adjustments& adjustments() const { return adjustments_; }
  // The place whose values are shown.
  std::size_t shown() const { return shown_; }
  // Whether the user has chosen the sub values, or the equalisers: the units' values no longer
  // replace them.
  bool sub_chosen() const { return sub_chosen_; }
  bool eq_chosen() const { return eq_chosen_; }
  const Links& links() const { return links_; }

  // The values of `slot` are shown.
  void show(std::size_t slot);
  // The shown equalisers become `eqs`, as the editor left them; `store` hands them to the places.
  void edit_eqs(std::vector<eqmodel::EqModel> eqs);
  // The shown equaliser of `group` becomes `eq`.
  void edit_eq(std::size_t group, const eqmodel::EqModel& eq);
  // The shown sub values become `adjustments`; `store` hands them to the places.
  void set_sub_values(const model::Adjustments& adjustments);
  void set_sub_delay(std::int64_t samples);
  // The shown sub values and every place's go back to none.
  void clear_sub_values();
  // Every sub level, the shown one and each place's, becomes `to` of itself.
  void change_sub_levels(const std::function<double(double)>& to);
  // The links become `links` as they are: unlike `set_link`, no values move between the shown
  // ones and the places'.
  void set_links(const Links& links);
  void mark_sub_chosen() { sub_chosen_ = true; }
  void mark_eq_chosen() { eq_chosen_ = true; }
  // What the units hold counts again.
  void forget_sub_choice() { sub_chosen_ = false; }
  void forget_eq_choice() { eq_chosen_ = false; }
  void forget_choices() { sub_chosen_ = eq_chosen_ = false; }

 private:
  // Appends new entries until `slot` has one.
  void cover(std::size_t slot);
  std::vector<std::size_t> shown_speaker() const;
  // The first place (in order) whose product has a bass shelf.
  std::optional<std::size_t> shelf_slot() const;

  std::vector<eqmodel::EqModel> eqs_{eqmodel::EqModel::hfd_default()};
  std::vector<SlotValues> per_slot_;
  model::Adjustments adjustments_;
  std::size_t shown_ = 0;
  bool sub_chosen_ = false;
  bool eq_chosen_ = false;
  Links links_;
  SystemRef system_ = empty_system();

  friend struct WantedRig;
};

// The settings-text form: the bare names "Same" and "PerUnit".
std::string to_notation(Link link);
std::expected<Link, std::string> link_from_notation(const notation::Value& value);

}  // namespace app::device
