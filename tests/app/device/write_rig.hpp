// The manager's rig for the tests of the writes, and the jobs a write sends to one unit.
#pragma once

#include <gtest/gtest.h>

#include "manager_rig.hpp"

namespace write_test {

struct Rig : ManagerRig {
  // Fires the debounced equaliser write on an idle queue and gives what it queued.
  std::vector<Pending> eq_write() {
    EXPECT_TRUE(devices.queue().idle());
    devices.send_eq_at(clock->now());
    pump();
    return jobs();
  }
};

// The equaliser a write carries for one preset of one unit.
inline const Pending* write_to(const std::vector<Pending>& jobs, std::string_view key, std::uint8_t preset) {
  for (const auto& j : jobs) {
    const auto* w = std::get_if<Op::WriteInputEq>(&j.op.value);
    if (j.key == key && w && w->preset == preset) return &j;
  }
  return nullptr;
}

}  // namespace write_test
