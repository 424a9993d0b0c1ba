// The application state as the driver's tests build it: a viewport that records what the
// application asks of the window and gives the input a test sets, and services with no USB, no
// data folder, no audio devices and no update service.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"

namespace app_test {

class FakeViewport final : public app::Viewport {
 public:
  app::Input input() const override { return next; }
  void take_space() override { ++spaces_taken; }
  void request_repaint_after(std::chrono::milliseconds d) override { asked = d; }
  void come_forward() override { ++forward; }
  void cancel_close() override { ++cancelled; }
  void close() override { ++closed; }
  void open_url(std::string_view url) override { opened.emplace_back(url); }

  app::Input next;
  std::optional<std::chrono::milliseconds> asked;
  int forward = 0;
  int cancelled = 0;
  int closed = 0;
  int spaces_taken = 0;
  std::vector<std::string> opened;
};

// Services that reach nothing outside the test: the manager holds no units.
inline app::Services quiet_services(std::shared_ptr<base::Clock> clock = std::make_shared<base::VirtualClock>()) {
  app::Services s;
  s.clock = std::move(clock);
  s.devices = [](bool demo) { return app::device::Devices::idle(demo); };
  s.updates = app::update::Backend{
      .location = {},
      .check = [](std::stop_token) { return ::update::CheckResult{}; },
      .install = [](const ::update::Release&, const std::filesystem::path&,
                    ::update::Progress&) -> app::update::InstallResult { return std::unexpected(app::update::interrupted()); },
      .relaunch = [](const std::filesystem::path&, const std::vector<std::string>&) {},
      .freeze_swaps = [] {},
  };
  return s;
}

}  // namespace app_test
