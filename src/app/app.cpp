#include "app/app.hpp"

#include <spdlog/spdlog.h>

#include "platform/appearance.hpp"

namespace app {

App App::create(const Storage* storage, const Args& args) {
  App app;
  app.args = args;
  app.admin = args.admin;
  app.settings = Settings::load(storage).value_or(Settings{});
  i18n::set_current(app.settings.lang);
  app.desktop_dark = platform::appearance::prefers_dark();
  app.updater.emplace(app.settings, args.argv());
  // The stored base file is used only in administrator mode, but it stays in the settings
  // whatever the mode, so that a run without --admin does not make the next one forget it.
  if (auto base = args.checked_base_file(); !base) app.base_note = base.error();
  return app;
}

void App::with_instance(instance::Instance guard) {
  instance.reset();
  instance.emplace(std::move(guard));
}

void App::logic(Viewport& viewport) {
  // A second copy asked this one to come forward.
  if (instance && instance->raised(std::chrono::steady_clock::now())) {
    spdlog::info("another copy was started: this window comes forward");
    viewport.come_forward();
  }
  updater->pump(settings);
  viewport.request_repaint_after(REPAINT_AFTER);
}

void App::save(Storage& storage) const { settings.store(storage); }

void App::on_exit() { updater->at_exit(settings); }

}  // namespace app
