// The brand's look: fonts now; the colour schemes and tokens join it.
#pragma once

namespace app::theme {

// Registers the edition's brand font as the first (default) proportional font, with the symbol
// font merged in for the glyphs the brand font lacks. `scale` is the display's content scale.
void fonts(float scale);

}  // namespace app::theme
