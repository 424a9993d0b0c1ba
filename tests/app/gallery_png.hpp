// What the gallery programs share: the last frame of a page kept as a PNG file, its path listed
// on standard output so that the pictures can be found and looked at.
#pragma once

#include <cstdio>
#include <filesystem>

#include <stb/stb_image_write.h>

#include "picture.hpp"

namespace gallery {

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
