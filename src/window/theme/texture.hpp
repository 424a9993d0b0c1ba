// Pictures handed to the window's renderer once and drawn on every later pass: the brand logo and
// the microphone guide's picture. Window library only, UI thread, inside the shell's GL context.
#pragma once

#include <imgui.h>

#include <cstdint>

#include "process/picture.hpp"

namespace app::texture {

// A texture of the renderer holding `rgba` (straight alpha), with linear filtering and no
// mipmaps; 0 when no renderer runs (views drawn headless), where there is nothing to load into.
unsigned load(const picture::Rgba& rgba);

// The toolkit's handle of a texture made by `load`.
inline ImTextureID handle(unsigned texture) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture));
}

}  // namespace app::texture
