// The geometry of the theme's frames: rounded fills, outlines, soft shadows and discs, which the
// blocks paint dozens of times a frame at a handful of corner radii and line widths. The toolkit
// tessellates each shape once into a small vertex list, made at a reference size; every later
// shape of that radius and width replays it, its corners moved to the shape's corners, so a frame
// costs a copy per shape instead of curves, normals and fringes. The theme's per-context state
// owns one cache, which the blocks reach through `fill_rect`, `stroke_rect`, `paint_shadow` and
// `circle` (window/theme/theme.hpp). Letter-spaced text, which the blocks also draw every frame, is
// written here in one pass.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>


namespace app::theme {

class ShapeCache {
 public:
  ShapeCache();
  ~ShapeCache();
  ShapeCache(const ShapeCache&) = delete;
  ShapeCache& operator=(const ShapeCache&) = delete;

  // What ImDrawList::AddRectFilled draws, into `dl`.
  void fill(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding);
  // What ImDrawList::AddRect draws (all corners rounded).
  void stroke(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float thickness);
  // `layers` filled rounded rectangles of `col` around `r`, from `blur` / 2 inside it to
  // `blur` / 2 outside, their corner radius growing with them (never below 0).
  void shadow(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float blur, int layers);
  // What ImDrawList::AddCircleFilled (thickness 0) or AddCircle draw, with the toolkit's own
  // segment count.
  void circle(ImDrawList* dl, ImVec2 centre, float radius, ImU32 col, float thickness);

  // The number of vertex lists kept.
  std::size_t size() const { return entries_.size(); }

 private:
  enum class Kind : std::uint8_t { Fill, Stroke, Shadow, Circle };
  struct Key {
    Kind kind;
    float rounding;  // the corner radius, or the circle's radius
    float width;     // line width, or blur
    int layers;
    ImDrawListFlags flags;
    friend bool operator==(const Key&, const Key&) = default;
  };
  // A shape drawn at a reference rectangle from (0, 0) to `size`; vertices left of its middle
  // follow the left edge of the rectangle they are replayed at, the others its right edge, and
  // likewise vertically. They are kept by corner (top left, top right, bottom left, bottom
  // right: `corner_end` ends each run), so that a replay moves each run by one offset.
  // `min_size` is the smallest rectangle the toolkit draws the same way (below it, the toolkit
  // shrinks the corners).
  struct Geometry {
    ImVec2 size;
    ImVec2 min_size;
    std::vector<ImDrawVert> vertices;  // colour: a mask, opaque white or transparent on the fringe
    std::vector<ImDrawIdx> indices;
    std::array<std::size_t, 4> corner_end{};
  };
  // The tessellation settings a vertex list was made under; a change drops them all.
  struct Settings {
    ImVec2 white_pixel;
    float circle_error = 0;
    std::array<ImVec4, IM_DRAWLIST_TEX_LINES_WIDTH_MAX + 1> lines{};
  };

  const Geometry& geometry(const Key& key);
  void check_settings();
  static void keep(const ImDrawList& drawn, Geometry& g);
  static void replay(ImDrawList* dl, const Geometry& g, const ImRect& r, ImU32 col);

  std::vector<std::pair<Key, Geometry>> entries_;
  std::unique_ptr<ImDrawList> scratch_;
  Settings settings_;
  int checked_frame_ = -1;
};

// What drawing each letter of `text` on its own with ImDrawList::AddText draws, `spacing`
// pixels added after every letter's advance, at once: titles are letter-spaced, and a call per
// letter costs more than the letter.
void spaced_text(ImDrawList* dl, const ImFont* font, float size, ImVec2 pos, ImU32 col, std::string_view text,
                 float spacing);

}  // namespace app::theme
