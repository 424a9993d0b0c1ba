// The amplifier manager's listening state: which outputs play, the volume edit in progress, the
// units whose outputs were unmuted once at connection, the urgent mutes on their way, and the
// follow-ups a pass still owes. UI thread only.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/device/debounce.hpp"
#include "app/device/states.hpp"

namespace app::device {

// The volume edit in progress: the units keep the distances they had when it began.
struct VolumeEdit {
  std::vector<std::pair<std::string, double>> offsets;  // per unit key, in dB
  Instant until;
  double volume_db = 0;
};

class Listening {
 public:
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

  // The subwoofers' volume offset stored with the system opened offline.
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
};

}  // namespace app::device
