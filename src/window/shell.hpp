// The window shell: owns the native window, the OpenGL context and the immediate-mode GUI
// context, keeps the key-value storage (saved every 30 s and at exit), and drives one App from
// the UI thread until the window closes.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/storage.hpp"
#include "process/picture.hpp"

namespace app::shell {

struct Options {
  std::string title;
  std::string app_id;
  int width = 1800;
  int height = 1050;
  int min_width = 1100;
  int min_height = 680;
  bool maximized = true;
  picture::Rgba icon;
  // The storage file; in memory only when absent.
  std::optional<std::filesystem::path> storage_file;
};

// The keys that stop a measurement, as the toolkit's frame under way has them: Escape, Space, and
// whether something left open by the last frame (a menu, a list, a popup, a dialog, a text field
// with the keyboard) takes them first. Read before the views of the frame are drawn.
void read_stop_keys(Input& input);

// Called once the window exists, to build the application.
using Creator = std::function<std::unique_ptr<App>(Storage& storage)>;

// The native window with the toolkit on it, themed, with the brand fonts: what `run` draws the
// application in, and what the gallery of the theme's blocks draws its pages in.
class Canvas {
 public:
  // Opens the window; the error is the windowing system's text.
  static std::expected<std::unique_ptr<Canvas>, std::string> open(const Options& options);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool should_close() const;
  // Waits for input at most `wait` (none: only takes what came); whether input came.
  bool wait_events(std::chrono::milliseconds wait) const;
  bool hidden() const;
  // Draws one frame with `draw` between the toolkit's frame start and end, and shows it; with
  // `shot`, its pixels are read into it first (8-bit RGBA, rows top to bottom).
  void frame(const std::function<void()>& draw, picture::Rgba* shot = nullptr);
  // The same in two halves, for a pass that reads the input before it knows whether it draws:
  // `end_frame` shows the frame, or only closes it when `show` is false.
  void begin_frame();
  void end_frame(bool show, picture::Rgba* shot = nullptr);
  // Brings the window forward: unminimised (a maximised window stays maximised), shown, focused,
  // and the user's attention asked for.
  void come_forward();
  // Takes the window off the screen; the program may still have work to finish.
  void hide();
  // The close button's request, which the application may take back.
  void set_should_close(bool close);

 private:
  struct Parts;
  explicit Canvas(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

// Opens the window and runs the loop until it closes. The error is the windowing system's text
// when the window cannot open.
std::expected<void, std::string> run(const Options& options, const Creator& creator);

}  // namespace app::shell
