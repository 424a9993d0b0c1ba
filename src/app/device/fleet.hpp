// The connected units as every part of the amplifier manager reaches them: one record per unit,
// the link that reaches them, the queue their jobs wait in and the clock, with the questions the
// parts all ask of them. The manager holds one; each part works over it. UI thread only.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/device/port.hpp"
#include "app/device/queue.hpp"
#include "app/device/unit.hpp"
#include "base/clock.hpp"
#include "text/i18n.hpp"

namespace app::device {

// The mutes of outputs 1 to 3 in a status.
std::array<bool, 3> channel_mutes(const ampwire::status::StatusReport& status);

// Why a change is not made now; none when it may be.
using Refusal = std::optional<i18n::Message>;

struct Fleet {
  using Units = std::map<std::string, Unit, std::less<>>;

  std::unique_ptr<LinkPort> link;
  std::shared_ptr<base::Clock> clock;
  Units units;  // by key
  JobQueue queue;

  Instant now() const { return clock->now(); }
  const amplink::DeviceSnapshot* snapshot(std::string_view key) const { return link->state().device(key); }
  const Unit* unit_of(std::string_view key) const;
  // Some unit the link lists is `unread`.
  bool listed_unread() const;
  // The unit's trimmed serial; none when it is gone or has none.
  std::optional<std::string> serial(std::string_view key) const;
  const amplink::DeviceSnapshot* main_unit() const;
  static bool is_slave(const amplink::DeviceSnapshot& snapshot) { return (snapshot.status.options.value & 4) != 0; }

  void push(std::string key, Job job, amplink::Op op) {
    queue.push(Pending{std::move(key), job, std::move(op), {}, {}, {}, {}});
  }
};

}  // namespace app::device
