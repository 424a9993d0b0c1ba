/*
 * Copies a picture into a new GL texture and returns its number, leaving it bound and owned by the
 * caller.
 */
#include "window/theme/texture.hpp"

#include <GL/gl.h>
#include <GLFW/glfw3.h>

namespace app::texture {

unsigned load(const picture::Rgba& rgba) {
  if (glfwGetCurrentContext() == nullptr || rgba.empty()) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // GL's default minifying filter needs mipmaps; without this line the texture would be
  // incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(rgba.width), static_cast<GLsizei>(rgba.height), 0,
               GL_RGBA, GL_UNSIGNED_BYTE, rgba.pixels.data());
  return texture;
}

}  // namespace app::texture
