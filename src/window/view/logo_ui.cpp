/*
 * Fits a picture into a fixed square and draws it, decoding and loading it only when the toolkit's
 * memory holds no entry for the current scheme. The lookup goes by scheme and not by the bytes, so
 * once a scheme has an entry, other bytes passed under it still show the first picture.
 */
#include "window/view/logo.hpp"

#include <algorithm>
#include <optional>

#include "process/edition.hpp"
#include "process/picture.hpp"
#include "window/theme/texture.hpp"
#include "window/theme/theme.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

using theme::pt;

struct Kept {
  unsigned texture = 0;
  float width = 1;
  float height = 1;
};

std::optional<Kept> kept_logo(std::span<const std::uint8_t> png) {
  auto& memory = theme::memory();
  const ImGuiID id = theme::combined(theme::global_id("brand_logo"), theme::is_dark() ? "dark" : "light");
  const ImGuiID width_id = theme::combined(id, "width");
  const ImGuiID height_id = theme::combined(id, "height");
  // The width alone marks an entry as present, so a kept texture of 0 is found again too, without
  // another decode.
  if (const auto width = memory.get<float>(width_id)) {
    return Kept{memory.get<unsigned>(id).value_or(0), *width, memory.get<float>(height_id).value_or(1)};
  }
  const auto rgba = picture::decode_png(png);
  if (rgba.empty()) return std::nullopt;
  const Kept made{texture::load(rgba), static_cast<float>(rgba.width), static_cast<float>(rgba.height)};
  memory.set<unsigned>(id, made.texture);
  memory.set<float>(width_id, made.width);
  memory.set<float>(height_id, made.height);
  return made;
}

}  // namespace

void logo(std::span<const std::uint8_t> png) {
  const auto kept = kept_logo(png);
  if (!kept) return;
  // Fitted into the square, its proportions kept and centred.
  const float side = pt(LOGO_SIDE);
  // The longer side fills the square: with a side of 132, a 400 × 200 picture gets scale 0.33,
  // becomes 132 × 66 and starts 33 below the top.
  const float scale = side / std::max(kept->width, kept->height);
  const ImVec2 size(kept->width * scale, kept->height * scale);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Reserves the whole square whatever the proportions; the cursor is read before this, because
  // Dummy moves it.
  ImGui::Dummy(ImVec2(side, side));
  const ImVec2 min(at.x + (side - size.x) * 0.5f, at.y + (side - size.y) * 0.5f);
  const ImRect rect(min, ImVec2(min.x + size.x, min.y + size.y));
  // Texture 0 skips the image, while the space and the probe's record stay.
  if (kept->texture != 0) ImGui::GetWindowDrawList()->AddImage(texture::handle(kept->texture), rect.Min, rect.Max);
  theme::probe::note("brand_logo", "image", rect);
  ImGui::Dummy(ImVec2(0, pt(LOGO_SPACE)));
}

void brand_logo() { logo(theme::is_dark() ? EDITION.logo_dark_png : EDITION.logo_light_png); }

}  // namespace app::view
