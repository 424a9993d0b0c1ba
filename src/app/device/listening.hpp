// The amplifier manager's listening controls: the preset the system plays, its master volume and
// input, which outputs play, device settings and the levels and preset volume offsets of each
// side; with their state: the volume edit in progress, the units whose outputs were unmuted once
// at connection, the urgent mutes on their way, and the follow-ups a pass still owes. Masters are
// written before slaves; a slave hears volume and input through its master. UI thread only.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/debounce.hpp"
#include "app/device/offsets.hpp"
#include "app/device/states.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace amplink {
struct DeviceSnapshot;
}
namespace i18n {
class Message;
}
namespace models {
class Base;
}
namespace ampwire::settings {
struct SettingsUpdate;
}
namespace ampwire::status {
class Source;
}

namespace app::device {

struct Fleet;
struct Places;
class Wanted;

// The volume edit in progress: the units keep the distances they had when it began.
struct VolumeEdit {
  std::vector<std::pair<std::string, double>> offsets;  // per unit key, in dB
  Instant until;
  double volume_db = 0;
};

// What the listening controls work over: the connected units, the writes that wait, the
// manager's problem and choices, and where the placement put the units.
struct ListenContext {
  Fleet& fleet;
  const Debounced& debounced;
  std::optional<i18n::Message>& problem;  // the manager's
  Session session = Session::Idle;
  bool all_presets = false;             // a write goes to the units' other presets as well
  std::function<bool()> accept_change;  // whether a change may be sent now
  std::function<Places()> places;
};

class Listening {
 public:
  using Base = std::optional<models::Base>;
  using Context = ListenContext;

  // ---- the controls ----
  void select_preset(const Context& context, std::uint8_t preset);
  void set_volume(const Context& context, double volume_db);
  void set_input(const Context& context, ampwire::status::Source source);
  void set_listen(const Context& context, Listen selection);
  void write_settings(const Context& context, const ampwire::settings::SettingsUpdate& update);
  void write_unit_settings(const Context& context, std::string_view key,
                           const ampwire::settings::SettingsUpdate& update);
  // The global mutes lifted before a measurement, while no session runs.
  void unmute_global_muted(const Context& context);
  // Brings the placed units to a table of offsets, per side.
  void set_volume_offsets(const Context& context, const Offsets& offsets);
  void shift_sub_levels(const Context& context, const std::optional<std::vector<speaker_system::Side>>& only,
                        double change_db);
  void reset_levels(const Context& context);

  // ---- what the units hold ----
  static std::optional<std::uint8_t> preset(const Fleet& fleet);
  static std::vector<std::pair<std::string, double>> volume_offsets(const Fleet& fleet,
                                                                    const amplink::DeviceSnapshot* reference);
  static const amplink::DeviceSnapshot* volume_reference(const Fleet& fleet, const Places& places);
  static Offsets preset_offsets(const Fleet& fleet, const Places& places);
  // The subwoofers' largest volume offset; the one stored with the system opened offline when
  // `offline` and none is connected.
  std::optional<double> subs_volume_offset_db(const Fleet& fleet, bool offline) const;
  static std::vector<std::pair<speaker_system::Side, double>> subs_knob_db(const Fleet& fleet, const Places& places);
  // The mutes of a unit's outputs that let the selection play.
  static std::array<bool, 3> listen_mutes(const Places& places, std::string_view key, Listen selection);
  static bool settings_differ(const Fleet& fleet, const Places& places, const Wanted& wanted, const Base& base);

  // ---- the state ----
  Listen selection() const { return selection_; }
  void select(Listen selection) { selection_ = selection; }

  const std::optional<VolumeEdit>& volume_edit() const { return volume_edit_; }
  // The edit the volume control goes on with, taken out until it is kept again.
  std::optional<VolumeEdit> take_volume_edit() { return std::exchange(volume_edit_, std::nullopt); }
  void keep_volume_edit(VolumeEdit edit) { volume_edit_ = std::move(edit); }
  // The edit whose time is over at `t`, taken out.
  std::optional<VolumeEdit> ended_volume_edit(Instant t) {
    if (!volume_edit_ || t < volume_edit_->until) return std::nullopt;
    return take_volume_edit();
  }

  // Whether the unit (by serial, or key without one) had its outputs unmuted once this run.
  bool unmuted(std::string_view name) const { return unmuted_.contains(name); }
  void mark_unmuted(std::string name) { unmuted_.insert(std::move(name)); }

  // An urgent mute sent straight through the worker, answered under that ticket.
  void urgent_mute_sent(std::uint64_t ticket) { mute_tickets_.push_back(ticket); }
  // Whether the answer under that ticket is an urgent mute's; from then on it is answered.
  bool urgent_mute_answered(std::uint64_t ticket) {
    const auto it = std::find(mute_tickets_.begin(), mute_tickets_.end(), ticket);
    if (it == mute_tickets_.end()) return false;
    mute_tickets_.erase(it);
    return true;
  }

  // Once no session runs, every unit follows its preset again.
  void follow_presets_later() { follow_presets_ = true; }
  bool take_follow_presets() { return std::exchange(follow_presets_, false); }
  // The model and placement are followed again once the base may change.
  void follow_again(bool again) { follow_again_ = again; }
  bool following_again() const { return follow_again_; }

  std::optional<double> offline_sub_offset_db() const { return offline_sub_offset_db_; }
  void set_offline_sub_offset_db(std::optional<double> db) { offline_sub_offset_db_ = db; }

 private:
  Listen selection_ = Listen::All;
  std::optional<VolumeEdit> volume_edit_;
  std::set<std::string, std::less<>> unmuted_;
  std::vector<std::uint64_t> mute_tickets_;
  bool follow_presets_ = false;
  bool follow_again_ = false;
  std::optional<double> offline_sub_offset_db_;

  // The units that receive a volume or input command: the masters, or every unit without one.
  static std::vector<std::string> relay_targets(std::span<const amplink::DeviceSnapshot> connected);
  // The presets an offset write touches.
  static std::vector<std::uint8_t> offset_presets(const Context& context, const amplink::DeviceSnapshot& snapshot);
  // Queues the offsets `target` gives per writable placed unit and preset, rounded and limited,
  // where they differ from what the unit holds.
  using OffsetTarget =
      std::function<std::optional<double>(const amplink::DeviceSnapshot&, const speaker_system::Slot&, std::uint8_t)>;
  static void queue_offsets(const Context& context, const OffsetTarget& target);
  static bool settings_writable(const amplink::DeviceSnapshot& snapshot);
};

}  // namespace app::device
