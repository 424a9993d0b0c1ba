// The amplifiers the user switches to and places, and what they refuse.
#include "app/app.hpp"
#include "app/manager.hpp"

namespace app {

void App::switch_manager(bool demo) { replace_manager(devices, device::Devices::create(demo), base_, wanted_); }

void App::place(std::string_view key, speaker_system::Side side) { devices.place(key, side, base_, wanted_); }

void App::unmute_global_muted() { devices.unmute_global_muted(); }

device::Refusal App::sub_refusal(const amplink::DeviceSnapshot& snapshot) { return devices.sub_refusal(snapshot, base_); }

}  // namespace app
