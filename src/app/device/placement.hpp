// The amplifier manager's placement: the side chosen for each unit (kept by serial, so that it
// survives a reconnection), whether the subwoofers share one signal, the system the units form and
// the speaker model it is known as, the place each unit takes in it, the record opened without its
// amplifiers, the couplings of units that must play alike and whether they still have to be
// compared, and the presets of each unit ready for writes. The manager holds its `Placement`
// part: its questions read the connected units, its actions work over a `PlacementContext`.
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "app/device/fleet.hpp"
#include "app/device/states.hpp"
#include "app/device/wanted.hpp"
#include "products/models/base.hpp"
#include "products/models/speaker_model.hpp"
#include "products/product.hpp"
#include "products/speaker_system/speaker_system.hpp"
#include "text/i18n.hpp"

namespace app::device {

class Debounced;
class Listening;

// What the placement's actions work over: the connected units, what they change of the manager's
// other parts, and the steps of the manager that read the units again.
struct PlacementContext {
  using Base = std::optional<models::Base>;

  Fleet& fleet;
  Debounced& debounced;  // the writes that wait, dropped when the system changes
  Listening& listening;
  std::optional<i18n::Message>& problem;  // the manager's
  std::optional<i18n::Message>& said;     // the placing's refusal said last on `problem`
  std::function<Refusal()> base_refusal;  // why the base may not change now
  std::function<void(Base&, std::optional<std::string_view>)> reread_except;
  std::function<void(const amplink::DeviceSnapshot&)> queue_reads;
};

class Placement {
 public:
  using Sides = device::Sides;
  using Base = std::optional<models::Base>;
  using Context = PlacementContext;

  // ---- the units' places ----
  // The connected units recognised as products, in the link's order.
  std::vector<std::string> product_units(const Fleet& fleet) const;
  std::optional<std::string> lone_sub(const Fleet& fleet) const;
  // The other product units of the same product.
  std::vector<std::string> twin_of(const Fleet& fleet, std::string_view key) const;
  std::optional<speaker_system::Side> side_of(const Fleet& fleet, std::string_view key) const;
  Assignment assignment(const Fleet& fleet) const;
  std::optional<std::size_t> slot_of(const Fleet& fleet, std::string_view key) const;
  // Why the connected units have no place.
  Refusal placement_refusal(const Fleet& fleet) const;
  std::size_t subs(const Fleet& fleet) const;
  // (serial, product id, key) of each placed product unit, by serial.
  std::vector<std::tuple<std::string, std::string, std::string>> system_units(const Fleet& fleet) const;
  // Whether the target is the user's own: the system gives no allotment of its own.
  bool own_target() const;

  // ---- placing ----
  void place(const Context& context, std::string_view key, std::optional<speaker_system::Side> side, Base& base,
             Wanted& wanted);
  void set_subs_shared(const Context& context, bool shared, Base& base, Wanted& wanted);
  void set_system_key(const Context& context, std::optional<std::string> key, Base& base, Wanted& wanted);
  // The system the placed units compose becomes the one they form; they are read again when it
  // changes.
  void follow_placement(const Context& context, Base& base, Wanted& wanted, std::optional<std::string_view> except);
  // The speaker model the units name becomes the system's; they are read again when it changes.
  void follow_model(const Context& context, Base& base, Wanted& wanted, std::optional<std::string_view> except);
  // A record opened (or closed, without a model) without its amplifiers.
  void set_offline_model(const Context& context, models::ModelRef model, Base& base, Wanted& wanted);
  // A unit read again when its active preset changes.
  static void follow_preset(const Context& context, std::string_view key, Wanted& wanted);

  // ---- couplings ----
  // The first coupled place whose unit is missing, locked or unread.
  Refusal coupling_gap(const Fleet& fleet) const;
  // The sentence that asks for the units of that gap.
  Refusal gap_message(const Fleet& fleet) const;
  // The gap, when one of the keys has a coupled place.
  Refusal gap_refusal(const Fleet& fleet, std::span<const std::string> keys) const;
  // Whether coupled units, with the jobs queued and these, play alike.
  Refusal compare_couplings(const Fleet& fleet, std::span<const Pending> jobs, Base& base, bool strict) const;
  // Why the sub settings cannot be written to a unit.
  Refusal sub_refusal(const Fleet& fleet, const amplink::DeviceSnapshot& snapshot, Base& base, bool eq_only) const;

  // ---- presets ready ----
  std::vector<std::uint8_t> ready_presets(const Fleet& fleet, std::string_view key) const;
  std::array<bool, 3> presets_ready(const Fleet& fleet) const;

  const SystemRef& system() const { return system_; }
  const models::ModelRef& model() const { return model_; }
  const std::optional<std::string>& system_key() const { return system_key_; }

  const std::optional<SystemRef>& offline_system() const { return offline_system_; }
  void use_offline_system(std::optional<SystemRef> system) { offline_system_ = std::move(system); }

  const Sides& sides() const { return sides_; }
  std::optional<speaker_system::Side> side(std::string_view serial) const;
  bool subs_shared() const { return subs_shared_; }
  void take_places(const Sides& sides, bool subs_shared);

  // Why the sides chosen compose no system.
  const std::optional<i18n::Message>& message() const { return message_; }

  // The coupled units are compared again once the manager is quiet.
  void recheck_couplings() { couplings_dirty_ = true; }
  bool couplings_to_check() const { return couplings_dirty_; }
  // The comparison made: why coupled units that should hold the same values do not, if they do not.
  void couplings_checked(std::optional<i18n::Message> message) {
    couplings_dirty_ = false;
    coupling_message_ = std::move(message);
  }
  const std::optional<i18n::Message>& coupling_message() const { return coupling_message_; }

 private:
  friend struct DevicesRig;

  std::vector<std::tuple<std::string, product::ProductRef, std::string>> product_serials(const Fleet& fleet) const;
  // The model the connected units name, a master's first.
  static models::ModelRef named_model(const Fleet& fleet);
  // Keeps the system under that key. True when the placement must be followed again; false when
  // the key is the same or the model only takes the new name.
  [[nodiscard]] bool set_system_key(std::optional<std::string> key);
  // The system the units now compose (none: the empty one), its model named by the record's key.
  // False when the places and the model stay as they were.
  [[nodiscard]] bool settle(const std::optional<SystemRef>& next);
  // The model the units name, and the system it holds.
  void take_model(models::ModelRef model);
  // Neither system nor model.
  void clear_system();
  // A record opened without its amplifiers: its system and model become the placement's.
  void open_offline(models::ModelRef model);
  // False when no record was open offline.
  bool close_offline() { return std::exchange(offline_system_, std::nullopt).has_value(); }
  // Without a side the unit has no place.
  void set_side(std::string_view serial, std::optional<speaker_system::Side> side);
  void set_subs_shared(bool shared) { subs_shared_ = shared; }
  void set_message(std::optional<i18n::Message> message) { message_ = std::move(message); }

  SystemRef system_ = empty_system();
  models::ModelRef model_;
  std::optional<SystemRef> offline_system_;
  std::optional<std::string> system_key_;
  Sides sides_;
  bool subs_shared_ = false;
  std::optional<i18n::Message> message_;
  bool couplings_dirty_ = false;
  std::optional<i18n::Message> coupling_message_;
};

}  // namespace app::device
