// The brand's look: fonts now; the colour schemes and tokens join it.
#pragma once

struct ImFont;

namespace app::theme {

// Registers the edition's brand font as the first (default) proportional font, with the symbol
// font merged in for the glyphs the brand font lacks. `scale` is the display's content scale.
void fonts(float scale);

// The brand font at the size of titles, registered by `fonts` after the body font.
ImFont* title_font();

}  // namespace app::theme
