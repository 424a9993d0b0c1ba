// The edition's logo as the About dialog shows it: decoded and handed to the renderer once per
// scheme, then drawn from the toolkit's memory on every pass. `view::brand_logo` draws the
// edition's own pictures; tests give other bytes. Window library, UI thread.
#pragma once

#include <cstdint>
#include <span>

namespace app::view {

// The side of the square the logo is fitted into, and the space after it, in points.
inline constexpr float LOGO_SIDE = 132.0f;
inline constexpr float LOGO_SPACE = 6.0f;

// Draws `png`, the logo of the scheme shown, at the cursor. The texture is kept under the id of
// "brand_logo" and the dark flag, so each scheme loads its own once; a picture that cannot be
// decoded draws and keeps nothing, and is tried again on the next pass.
void logo(std::span<const std::uint8_t> png);

}  // namespace app::view
