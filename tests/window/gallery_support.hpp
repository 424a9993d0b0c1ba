// What the gallery programs share: their output folder and window, and the last frame of a page
// kept as a PNG file, its path listed on standard output so that the pictures can be found and
// looked at.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include <stb/stb_image_write.h>

#include "process/picture.hpp"
#include "window/shell.hpp"

namespace gallery {

// The folder named on the command line, made when missing; none, after a usage line, without one.
inline std::optional<std::filesystem::path> output_folder(int argc, char** argv, const char* program) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", program);
    return std::nullopt;
  }
  std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  return out;
}

// A window of the given size, not maximised; the error is also written to standard error.
inline auto open_window(const char* title, const char* app_id, int width = 1100, int height = 680) {
  app::shell::Options options;
  options.title = title;
  options.app_id = app_id;
  options.width = width;
  options.height = height;
  options.maximized = false;
  auto canvas = app::shell::Canvas::open(options);
  if (!canvas) std::fprintf(stderr, "no window: %s\n", canvas.error().c_str());
  return canvas;
}

// False, with a line on standard error, when nothing was captured or the file cannot be written.
inline bool save_png(const picture::Rgba& shot, const std::filesystem::path& file) {
  if (shot.empty() || !stbi_write_png(file.c_str(), static_cast<int>(shot.width), static_cast<int>(shot.height), 4,
                                      shot.pixels.data(), static_cast<int>(shot.width * 4))) {
    std::fprintf(stderr, "could not write %s\n", file.c_str());
    return false;
  }
  std::printf("%s\n", file.c_str());
  return true;
}

}  // namespace gallery
