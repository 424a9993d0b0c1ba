// The units' global mutes over the application: set on every unit through the job queue, as the
// amplifier manager sends them, and read back as the units report them.
#pragma once

#include <vector>

#include "app/app.hpp"
#include "app/device/devices_rig.hpp"
#include "app_rig.hpp"

namespace app_test {

// Every connected unit muted as a whole, once the queue has sent it.
inline void mute_all(app::App& app) {
  auto& devices = app::AppRig{app}.devices();
  for (const auto& d : devices.link_state().devices) {
    const amplink::Op mute = amplink::Op::Mutes{{false, false, false}, false, true};
    app::device::DevicesRig{devices}.queue().push(
        app::device::Pending{d.descriptor.path, {app::device::Job::Kind::Mutes, 0}, mute, {}, {}, {}, {}});
  }
}

// The global mute of every connected unit, in link order, as the units report it.
inline std::vector<bool> global_mutes(const app::App& app) {
  std::vector<bool> out;
  for (const auto& d : app.devices().link_state().devices) out.push_back(d.status.mute.global);
  return out;
}

}  // namespace app_test
