// The systems window's operations on the application's values: a stored system opened and
// closed without its amplifiers, the offer for replaced units taken, a record's equaliser put back.
#include "app/app.hpp"

namespace app {

std::expected<void, i18n::Message> App::open_offline(std::string_view id) {
  return systems.open_offline(id, devices, base, wanted, settings.measure);
}

void App::close_offline() { systems.close_offline(devices, base, wanted); }

void App::accept_offer() { systems.accept_offer(devices, base, wanted, settings.measure); }

void App::restore_system_eq() {
  if (systems.restore_eq(devices, wanted)) {
    wanted.store();
    wanted.sub_chosen = true;
    devices.writes().send_sub_at(devices.now() + device::SUB_DEBOUNCE);
  }
}

}  // namespace app
