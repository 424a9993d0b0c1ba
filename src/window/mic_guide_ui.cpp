// Drawing the microphone position guide with the theme's blocks.
#include <algorithm>
#include <cstdint>

#include "process/edition.hpp"
#include "process/picture.hpp"
#include "window/mic_guide.hpp"
#include "window/theme/texture.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"

namespace app::mic_guide {

namespace {

using namespace app::theme;

constexpr std::string_view CHECK = "✔";

struct Picture {
  unsigned texture = 0;
  float width = 0;
  float height = 0;
};

// Decoded and loaded once, then kept for every later pass; a picture that cannot be decoded is
// tried again on the next pass.
std::optional<Picture> picture_of() {
  auto& kept = memory();
  const ImGuiID id = global_id("mic_positions");
  const ImGuiID width_id = combined(id, "width");
  const ImGuiID height_id = combined(id, "height");
  if (auto w = kept.get<float>(width_id)) {
    return Picture{kept.get<unsigned>(id).value_or(0), *w, kept.get<float>(height_id).value_or(1)};
  }
  const auto rgba = picture::decode_png(EDITION.mic_guide_png);
  if (rgba.empty()) return std::nullopt;
  Picture p{texture::load(rgba), static_cast<float>(rgba.width), static_cast<float>(rgba.height)};
  kept.set<unsigned>(id, p.texture);
  kept.set<float>(width_id, p.width);
  kept.set<float>(height_id, p.height);
  return p;
}

void draw_picture(const Picture& p, float largest_width) {
  const float width = std::max(1.0f, std::min(ImGui::GetContentRegionAvail().x, pt(largest_width)));
  const ImVec2 size(width, p.height * width / std::max(1.0f, p.width));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy(size);
  const ImRect rect(at, at + size);
  if (p.texture != 0) {
    ImGui::GetWindowDrawList()->AddImageRounded(texture::handle(p.texture),
                                                rect.Min, rect.Max, ImVec2(0, 0), ImVec2(1, 1), IM_COL32_WHITE,
                                                pt(6.0f));
  }
  probe::note("mic_positions", "image", rect);
}

void wrapped(std::string_view text, Color colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, vec4(colour));
  theme::wrapped_text(text, 0.0f);
  ImGui::PopStyleColor();
  probe::note_last(text, "label");
}

}  // namespace

void show(bool propose_next, std::size_t taken, float largest_width) {
  if (const auto p = picture_of()) {
    draw_picture(*p, largest_width);
    ImGui::Dummy(ImVec2(0, pt(4.0f)));
  }
  const Tokens& t = tokens_of();
  // Every row's text starts in one column, past the widest name and its check, whether or not
  // the row is ticked: a tick does not push its row's text out of line.
  const SizedFont font = sized_font(12.5f);
  const float gap = ImGui::GetStyle().ItemSpacing.x;
  float names = 0.0f;
  for (std::size_t i = 0; i < POSITIONS; ++i) names = std::max(names, text_size(font, position_name(i)).x);
  const float column = names + gap + text_size(font, CHECK).x + gap;
  for (std::size_t i = 0; i < POSITIONS; ++i) {
    ImGui::PushID(static_cast<int>(i));
    const bool is_taken = !propose_next || i < taken;
    const bool is_next = propose_next && i == taken;
    const Color name_colour = is_taken ? t.text_secondary : is_next ? t.accent_text : t.static_text;
    const Color text_colour = is_taken ? t.text_secondary : is_next ? t.text : t.static_text;
    const float row = ImGui::GetCursorScreenPos().x;
    styled_label(position_name(i), name_colour, 12.5f, 0.0f, is_next ? "next" : "position");
    if (is_taken) {
      ImGui::SameLine();
      styled_label(CHECK, t.success, 12.5f, 0.0f, "check");
    }
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(row + column, ImGui::GetCursorScreenPos().y));
    wrapped(position_text(i), text_colour);
    ImGui::PopID();
  }
}

}  // namespace app::mic_guide
