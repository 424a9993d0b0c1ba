// The application state the window shell drives from the UI thread: `logic` on every pass (also
// while the window is hidden), then `ui` on every visible pass, `save` every 30 s and at exit,
// and `on_exit` last. Views read this state; logic runs in `logic`.
#pragma once

#include <array>
#include <chrono>
#include <optional>

#include "app/args.hpp"
#include "app/guide.hpp"
#include "app/settings.hpp"
#include "app/storage.hpp"
#include "app/update.hpp"
#include "i18n.hpp"
#include "instance.hpp"

namespace app {

// What the application asks of the window shell during a pass.
class Viewport {
 public:
  virtual ~Viewport() = default;
  // Asks for the next pass within `delay`, even without input.
  virtual void request_repaint_after(std::chrono::milliseconds delay) = 0;
  // Brings the window to the user: not minimised, visible, focused, and a request for the
  // user's attention.
  virtual void come_forward() = 0;
};

class App {
 public:
  // The next pass comes at the latest this long after the last one.
  inline static constexpr std::chrono::milliseconds REPAINT_AFTER{100};

  // Builds the application once the window exists: reads the settings record (the defaults when
  // none is stored or it is refused), sets the current language and notes a refused base file.
  static App create(const Storage* storage, const Args& args);

  // Stores the single-instance guard; one stored earlier is dropped first, releasing its lock.
  void with_instance(instance::Instance guard);

  void logic(Viewport& viewport);
  // Draws the window (in the window library).
  void ui();
  // Writes the settings record under "app".
  void save(Storage& storage) const;
  // Last: lets the updater stop an installation and relaunch. The settings may change here (the
  // notes of an installation that ended meanwhile), so the shell saves them once more after it.
  void on_exit();

  static constexpr std::chrono::seconds auto_save_interval() { return std::chrono::seconds(30); }
  // The colour the window is cleared with before drawing: RGB 8/255, alpha 180/255.
  static constexpr std::array<float, 4> clear_color() {
    return {8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 180.0f / 255.0f};
  }

  Args args;
  Settings settings;
  // The desktop's light or dark preference, read at start; the "System" scheme follows it.
  std::optional<bool> desktop_dark;
  bool admin = false;
  Guide guide;
  // Why the base configuration named on the command line was not taken.
  std::optional<i18n::Message> base_note;
  std::optional<instance::Instance> instance;
  // Always present once `create` has returned.
  std::optional<update::Updater> updater;
};

}  // namespace app
