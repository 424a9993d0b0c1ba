// The manager's measurement sessions, restores from journals, follow-ups of connected units and
// debounced writes, as far as the pass needs them: the hot-plug scan follows the session state
// and a journaled unit that attaches is marked as being put back. The writes themselves, the
// restore steps and the stop come with the sessions.
#include <spdlog/spdlog.h>

#include "app/device.hpp"

namespace app::device {

void Devices::follow_session_scan() {
  // The scan for new units pauses while measuring: a unit appearing then must not be opened.
  const auto sent = link_->activity();
  const bool poll = sent ? (*sent)[1] : true;
  const bool scan = session != Session::Measuring;
  if (sent && (*sent)[0] && (*sent)[2] == scan) return;
  if (!sent && scan) return;  // a placeholder never switched on stays as it is
  link_->set_activity(true, poll, scan);
}

void Devices::follow_preset(std::string_view) {}

void Devices::unmute_at_start() {}

void Devices::start_restore(std::string_view key, journal::Journal journal, Cause cause) {
  auto it = units.find(key);
  if (it == units.end()) return;
  it->second.restore = Restore{++restores, cause, std::move(journal), false, std::nullopt, std::nullopt, false};
}

void Devices::restore_result(Pending&, const amplink::OpResult&, Base&) {}

void Devices::emergency_stop() { spdlog::warn("measurement stopped"); }

void Devices::urgent_mute(std::string_view) {}

void Devices::session_progress() {}

}  // namespace app::device
