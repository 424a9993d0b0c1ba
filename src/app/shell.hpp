// The window shell: owns the native window, the OpenGL context and the immediate-mode GUI
// context, keeps the key-value storage (saved every 30 s and at exit), and drives one App from
// the UI thread until the window closes.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/storage.hpp"
#include "picture.hpp"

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

// Called once the window exists, to build the application.
using Creator = std::function<App(const Storage& storage)>;

// Opens the window and runs the loop until it closes. The error is the windowing system's text
// when the window cannot open.
std::expected<void, std::string> run(const Options& options, const Creator& creator);

}  // namespace app::shell
