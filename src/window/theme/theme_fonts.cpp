#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include "window/theme/theme.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include "process/edition.hpp"

namespace app::theme {
namespace {

constexpr float BASE_SIZE = 17.0f;
constexpr float TITLE_SIZE = 30.0f;
// Section titles, hints and badges are drawn a little smaller than the body (11.5 of 12.5).
constexpr float SMALL_SIZE = BASE_SIZE * 11.5f / 12.5f;

// Latin with its extensions (French, German, Norwegian), typographic punctuation (—, −, …, « »,
// „ “, no-break spaces), and the symbol blocks the views use (arrows, ≈, ☰, geometric shapes).
constexpr ImWchar GLYPHS[] = {
    0x0020, 0x017F,  // Basic Latin, Latin-1, Latin Extended-A
    0x2000, 0x206F,  // General Punctuation
    0x20A0, 0x20CF,  // Currency
    0x2100, 0x214F,  // Letterlike
    0x2190, 0x23FF,  // Arrows, Mathematical Operators, Miscellaneous Technical
    0x25A0, 0x27BF,  // Geometric Shapes, Miscellaneous Symbols, Dingbats
    0,
};

ImFontConfig borrowed(const char* name) {
  ImFontConfig c;
  // The bytes belong to the program image; the atlas must not free them.
  c.FontDataOwnedByAtlas = false;
  std::snprintf(c.Name, sizeof c.Name, "%s", name);
  return c;
}

// The brand font at `size` pixels with the symbol font merged into it.
ImFont* add_brand(ImFontAtlas& atlas, float size) {
  auto brand = EDITION.font_ttf;
  ImFontConfig brand_cfg = borrowed("brand");
  ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(brand.data()),
                                            static_cast<int>(brand.size()), size, &brand_cfg, GLYPHS);
  auto symbols = symbol_font_ttf();
  ImFontConfig symbol_cfg = borrowed("symbols");
  symbol_cfg.MergeMode = true;
  atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(symbols.data()),
                             static_cast<int>(symbols.size()), size, &symbol_cfg, GLYPHS);
  return font;
}

}  // namespace

void fonts(float scale) {
  ImGuiIO& io = ImGui::GetIO();
  io.Fonts->Clear();
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  // Glyphs are rasterised at the display's pixel density and drawn at their point size.
  const float density = scale > 0 ? scale : 1.0f;
  add_brand(*io.Fonts, BASE_SIZE * density);
  add_brand(*io.Fonts, TITLE_SIZE * density);
  add_brand(*io.Fonts, SMALL_SIZE * density);
  io.Fonts->Build();
  io.FontGlobalScale = 1.0f / density;
}

namespace {

// The registered font nearest in size to `want` pixels, so that scaling stays small and text
// crisp, and the scale that brings it to `want`.
std::pair<ImFont*, float> nearest(float want) {
  const ImGuiIO& io = ImGui::GetIO();
  const auto& fonts = io.Fonts->Fonts;
  ImFont* font = fonts.Size > 0 ? fonts[0] : ImGui::GetFont();
  for (int i = 1; i < fonts.Size; ++i) {
    const float have = fonts[i]->FontSize * io.FontGlobalScale;
    if (std::abs(have - want) < std::abs(font->FontSize * io.FontGlobalScale - want)) font = fonts[i];
  }
  return {font, want / (font->FontSize * io.FontGlobalScale)};
}

}  // namespace

TextSize::TextSize(float points) {
  const auto [font, scale] = nearest(pt(points));
  font_ = font;
  scale_ = font_->Scale;
  font_->Scale = scale;
  ImGui::PushFont(font_);
}

SizedFont sized_font(float points) {
  const auto [font, scale] = nearest(pt(points));
  // As the toolkit sizes the current font when it is pushed.
  const ImGuiContext& g = *GImGui;
  const float base = std::max(1.0f, g.IO.FontGlobalScale * font->FontSize * scale);
  const ImGuiWindow* w = g.CurrentWindow;
  float size = 0.0f;
  if (w) {
    size = base * w->FontWindowScale;
    if (w->ParentWindow) size *= w->ParentWindow->FontWindowScale;
  }
  return {font, size};
}

ImVec2 text_size(const SizedFont& font, std::string_view text) {
  if (text.empty()) return ImVec2(0.0f, font.size);
  ImVec2 size = font.font->CalcTextSizeA(font.size, FLT_MAX, -1.0f, text.data(), text.data() + text.size(), nullptr);
  size.x = IM_FLOOR(size.x + 0.99999f);
  return size;
}

TextSize::~TextSize() {
  // The size of the font pushed before is computed again by PopFont, from the restored scale.
  font_->Scale = scale_;
  ImGui::PopFont();
}

}  // namespace app::theme
