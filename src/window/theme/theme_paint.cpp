/*
 * Paints rounded shapes by copying vertices tessellated earlier, and writes letter-spaced text
 * straight into the draw list. A paint call drops invisible colours, lets `check_settings` refresh
 * the scratch list and the cache, then gets its vertices from `geometry`, and `replay` copies them
 * to the target rectangle. The check comes first because it creates `scratch_` and discards
 * outdated entries. A rectangle too small to replay, or a draw list of another ImGui context, is
 * drawn by the toolkit directly.
 */
#include "window/theme/theme_paint.hpp"

#include <algorithm>
#include <cstring>

namespace app::theme {
namespace {

// Radii and widths that vary from frame to frame (an animation, a window being resized) would
// otherwise make a list each; past this many the cache starts afresh.
constexpr std::size_t MOST_ENTRIES = 64;
// Room around a reference shape's corners, so that no vertex of a corner comes near its middle.
constexpr float ROOM = 8.0f;

// All bits are set, so a stored vertex colour works as a mask in `replay`: white & col gives col,
// and the fringe's 0x00FFFFFF & col gives the same tint with alpha 0.
constexpr ImU32 OPAQUE = IM_COL32_WHITE;

// Offsets lie evenly about zero, each at the middle of its layer's share of the blur: blur 20 in 4
// layers gives -7.5, -2.5, 2.5 and 7.5. `layers` must be above 0.
float layer_grow(float blur, int layers, int i) {
  return blur * ((static_cast<float>(i) + 0.5f) / static_cast<float>(layers) - 0.5f);
}

// The layers overlap, so a translucent colour builds up towards the middle, where all of them
// cover, and thins out at the rim.
void draw_shadow(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float blur, int layers) {
  for (int i = 0; i < layers; ++i) {
    const float grow = layer_grow(blur, layers, i);
    dl->AddRectFilled(r.Min - ImVec2(grow, grow), r.Max + ImVec2(grow, grow), col, std::max(0.0f, rounding + grow));
  }
}

}  // namespace

ShapeCache::ShapeCache() = default;
ShapeCache::~ShapeCache() = default;

void ShapeCache::check_settings() {
  const int frame = ImGui::GetFrameCount();
  if (frame == checked_frame_ && scratch_) return;
  checked_frame_ = frame;
  const ImDrawListSharedData* data = ImGui::GetDrawListSharedData();
  // A draw list keeps a pointer to its context's shared data, so another context needs a new
  // scratch list, and vertices made under the old one are dropped with it.
  if (!scratch_ || scratch_->_Data != data) {
    scratch_ = std::make_unique<ImDrawList>(data);
    entries_.clear();
  }
  Settings now;
  now.white_pixel = data->TexUvWhitePixel;
  now.circle_error = data->CircleSegmentMaxError;
  if (data->TexUvLines) std::copy(data->TexUvLines, data->TexUvLines + now.lines.size(), now.lines.begin());
  // Plain floats without padding: equal bytes are equal settings.
  if (std::memcmp(&now, &settings_, sizeof now) != 0) {
    // Texture coordinates are baked into the stored vertices: once a rebuilt font atlas moves the
    // white pixel or the line texels, a replay would sample the wrong place.
    entries_.clear();
    settings_ = now;
  }
}

// The returned reference holds until the next call, which may clear or reallocate `entries_`, so
// callers replay it at once. Key floats are compared exactly: radii 6 and 6.01 make two entries.
const ShapeCache::Geometry& ShapeCache::geometry(const Key& key) {
  for (const auto& [k, g] : entries_)
    if (k == key) return g;
  if (entries_.size() >= MOST_ENTRIES) entries_.clear();

  ImDrawList& dl = *scratch_;
  dl._ResetForNewFrame();
  // The reset puts the list's initial flags back, so the caller's flags must be set after it. They
  // belong to the key because antialiasing changes the vertices.
  dl.Flags = key.flags;
  const float radius = std::max(0.0f, key.rounding);
  Geometry g;
  switch (key.kind) {
    case Kind::Fill: {
      // For radius 6 the side is 2 * (6 + 8) = 28: the corners end 6 pixels in, well short of the
      // middle at 14, and the smallest target is 14 by 14.
      const float side = 2.0f * (radius + ROOM);
      g.size = ImVec2(side, side);
      // Below twice the radius and a pixel each side, the toolkit shrinks the corners.
      const float least = radius > 0.0f ? 2.0f * radius + 2.0f : 0.0f;
      g.min_size = ImVec2(least, least);
      dl.AddRectFilled(ImVec2(0, 0), g.size, OPAQUE, key.rounding);
      break;
    }
    case Kind::Stroke: {
      const float side = 2.0f * (radius + key.width + ROOM);
      g.size = ImVec2(side, side);
      // The outline runs half a pixel inside the rectangle.
      const float least = radius > 0.0f ? 2.0f * radius + 3.0f : 0.0f;
      g.min_size = ImVec2(least, least);
      dl.AddRect(ImVec2(0, 0), g.size, OPAQUE, key.rounding, 0, key.width);
      break;
    }
    case Kind::Shadow: {
      const float side = 2.0f * (radius + key.width + ROOM);
      g.size = ImVec2(side, side);
      bool rounded = false;
      // A layer grown by g is 2g wider and its corners need 2g more, so one bound on the target
      // serves every rounded layer. If no layer has a positive radius, no corner can shrink and
      // the bound is 0.
      for (int i = 0; i < key.layers; ++i) rounded |= key.rounding + layer_grow(key.width, key.layers, i) > 0.0f;
      const float least = rounded ? 2.0f * radius + 2.0f : 0.0f;
      g.min_size = ImVec2(least, least);
      draw_shadow(&dl, ImRect(ImVec2(0, 0), g.size), OPAQUE, key.rounding, key.width, key.layers);
      break;
    }
    case Kind::Circle: {
      const float side = 2.0f * (radius + key.width + ROOM);
      g.size = ImVec2(side, side);
      // A circle is replayed at exactly this size, which makes the four corner offsets equal: the
      // disc moves as a whole instead of being pulled apart.
      g.min_size = g.size;
      if (key.width > 0.0f)
        dl.AddCircle(g.size * 0.5f, key.rounding, OPAQUE, 0, key.width);
      else
        dl.AddCircleFilled(g.size * 0.5f, key.rounding, OPAQUE);
      break;
    }
  }
  keep(dl, g);
  entries_.emplace_back(key, std::move(g));
  return entries_.back().second;
}

void ShapeCache::keep(const ImDrawList& drawn, Geometry& g) {
  const ImVec2 middle = g.size * 0.5f;
  // Adds 1 for the right half and 2 for the bottom half, the order that `corner_end` and the
  // offsets in `replay` share.
  auto corner = [&](const ImDrawVert& v) { return (v.pos.x < middle.x ? 0u : 1u) + (v.pos.y < middle.y ? 0u : 2u); };
  // The vertices sorted by corner, keeping their order within a corner; indices follow them.
  std::vector<ImDrawIdx> moved_to(static_cast<std::size_t>(drawn.VtxBuffer.Size));
  g.vertices.clear();
  for (unsigned c = 0; c < 4; ++c) {
    for (int i = 0; i < drawn.VtxBuffer.Size; ++i)
      if (corner(drawn.VtxBuffer[i]) == c) {
        moved_to[static_cast<std::size_t>(i)] = static_cast<ImDrawIdx>(g.vertices.size());
        g.vertices.push_back(drawn.VtxBuffer[i]);
      }
    g.corner_end[c] = g.vertices.size();
  }
  g.indices.clear();
  for (ImDrawIdx i : drawn.IdxBuffer) g.indices.push_back(moved_to[i]);
}

void ShapeCache::replay(ImDrawList* dl, const Geometry& g, const ImRect& r, ImU32 col) {
  const int vertex_count = static_cast<int>(g.vertices.size());
  const int index_count = static_cast<int>(g.indices.size());
  if (vertex_count == 0) return;
  // Reserving may start a new command past 65 536 vertices: the base index is read after it.
  dl->PrimReserve(index_count, vertex_count);
  // A 28-pixel reference replayed at (100, 50)-(300, 90) has its far offset at (272, 62): a vertex
  // at x = 28 lands on the right edge, 300, while one at x = 0 in a left run lands on 100.
  const ImVec2 far = r.Max - g.size;
  const ImVec2 offsets[4] = {r.Min, ImVec2(far.x, r.Min.y), ImVec2(r.Min.x, far.y), far};
  ImDrawVert* out = dl->_VtxWritePtr;
  const ImDrawVert* in = g.vertices.data();
  // The step reads `corner_end[c]` before raising `c`, so each run begins where the last one
  // ended; an empty run copies nothing.
  for (std::size_t c = 0, begin = 0; c < 4; begin = g.corner_end[c++]) {
    const float dx = offsets[c].x, dy = offsets[c].y;
    const int n = static_cast<int>(g.corner_end[c] - begin);
    const ImDrawVert* from = in + begin;
    ImDrawVert* to = out + begin;
    for (int i = 0; i < n; ++i) {
      to[i].pos.x = from[i].pos.x + dx;
      to[i].pos.y = from[i].pos.y + dy;
      to[i].uv = from[i].uv;
      to[i].col = from[i].col & col;
    }
  }
  const auto base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  const ImDrawIdx* from = g.indices.data();
  ImDrawIdx* to = dl->_IdxWritePtr;
  for (int i = 0; i < index_count; ++i) to[i] = static_cast<ImDrawIdx>(from[i] + base);
  dl->_VtxWritePtr = out + vertex_count;
  dl->_IdxWritePtr = to + index_count;
  dl->_VtxCurrentIdx += static_cast<unsigned>(vertex_count);
}

void ShapeCache::fill(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding) {
  if ((col & IM_COL32_A_MASK) == 0) return;
  check_settings();
  if (dl->_Data != scratch_->_Data) return dl->AddRectFilled(r.Min, r.Max, col, rounding);
  const Geometry& g = geometry({Kind::Fill, rounding, 0.0f, 0, dl->Flags});
  if (r.GetWidth() < g.min_size.x || r.GetHeight() < g.min_size.y) return dl->AddRectFilled(r.Min, r.Max, col, rounding);
  replay(dl, g, r, col);
}

void ShapeCache::stroke(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float thickness) {
  if ((col & IM_COL32_A_MASK) == 0) return;
  check_settings();
  if (dl->_Data != scratch_->_Data) return dl->AddRect(r.Min, r.Max, col, rounding, 0, thickness);
  const Geometry& g = geometry({Kind::Stroke, rounding, thickness, 0, dl->Flags});
  if (r.GetWidth() < g.min_size.x || r.GetHeight() < g.min_size.y)
    return dl->AddRect(r.Min, r.Max, col, rounding, 0, thickness);
  replay(dl, g, r, col);
}

void ShapeCache::shadow(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float blur, int layers) {
  if ((col & IM_COL32_A_MASK) == 0 || layers <= 0) return;
  check_settings();
  if (dl->_Data != scratch_->_Data) return draw_shadow(dl, r, col, rounding, blur, layers);
  const Geometry& g = geometry({Kind::Shadow, rounding, blur, layers, dl->Flags});
  if (r.GetWidth() < g.min_size.x || r.GetHeight() < g.min_size.y) return draw_shadow(dl, r, col, rounding, blur, layers);
  replay(dl, g, r, col);
}

void ShapeCache::circle(ImDrawList* dl, ImVec2 centre, float radius, ImU32 col, float thickness) {
  if ((col & IM_COL32_A_MASK) == 0) return;
  check_settings();
  if (dl->_Data != scratch_->_Data) {
    if (thickness > 0.0f) return dl->AddCircle(centre, radius, col, 0, thickness);
    return dl->AddCircleFilled(centre, radius, col);
  }
  const Geometry& g = geometry({Kind::Circle, radius, std::max(0.0f, thickness), 0, dl->Flags});
  replay(dl, g, ImRect(centre - g.size * 0.5f, centre + g.size * 0.5f), col);
}

void spaced_text(ImDrawList* dl, const ImFont* font, float size, ImVec2 pos, ImU32 col, std::string_view text,
                 float spacing) {
  if ((col & IM_COL32_A_MASK) == 0 || text.empty()) return;
  const float scale = size / font->FontSize;
  const ImVec4 clip = dl->_CmdHeader.ClipRect;
  // The toolkit draws nothing of a line wholly above or below the clip rectangle.
  const float y = IM_FLOOR(pos.y);
  if (y > clip.w || y + size < clip.y) return;
  // White with the text's alpha: coloured glyphs keep their own colours and take only the fading.
  const ImU32 untinted = col | ~IM_COL32_A_MASK;
  // A letter takes at least one byte, so the byte count is an upper bound on the quads needed.
  const int most = static_cast<int>(text.size());
  dl->PrimReserve(most * 6, most * 4);
  ImDrawVert* vtx = dl->_VtxWritePtr;
  ImDrawIdx* idx = dl->_IdxWritePtr;
  auto current = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  int letters = 0;
  for (const char *p = text.data(), *end = text.data() + text.size(); p < end;) {
    unsigned int c = static_cast<unsigned char>(*p);
    if (c < 0x80)
      ++p;
    else
      p += ImTextCharFromUtf8(&c, p, end);
    // Each letter starts on a whole pixel, as a text drawn on its own does.
    const float x = IM_FLOOR(pos.x);
    // The pen itself stays unrounded, so fractions do not add up: steps of 8.4 from 0 start
    // letters at 0, 8 and 16. It moves before the skips below, so a blank or clipped letter still
    // takes its room.
    pos.x += font->GetCharAdvance(static_cast<ImWchar>(c)) * scale + spacing;
    if (c == 0 || c == '\n' || c == '\r') continue;
    const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
    if (!glyph || !glyph->Visible) continue;
    const float x1 = x + glyph->X0 * scale, x2 = x + glyph->X1 * scale;
    if (x1 > clip.z || x2 < clip.x) continue;
    const float y1 = y + glyph->Y0 * scale, y2 = y + glyph->Y1 * scale;
    const ImU32 ink = glyph->Colored ? untinted : col;
    vtx[0] = {ImVec2(x1, y1), ImVec2(glyph->U0, glyph->V0), ink};
    vtx[1] = {ImVec2(x2, y1), ImVec2(glyph->U1, glyph->V0), ink};
    vtx[2] = {ImVec2(x2, y2), ImVec2(glyph->U1, glyph->V1), ink};
    vtx[3] = {ImVec2(x1, y2), ImVec2(glyph->U0, glyph->V1), ink};
    const ImDrawIdx quad[6] = {current, static_cast<ImDrawIdx>(current + 1), static_cast<ImDrawIdx>(current + 2),
                               current, static_cast<ImDrawIdx>(current + 2), static_cast<ImDrawIdx>(current + 3)};
    std::copy(std::begin(quad), std::end(quad), idx);
    vtx += 4;
    idx += 6;
    current = static_cast<ImDrawIdx>(current + 4);
    ++letters;
  }
  dl->_VtxWritePtr = vtx;
  dl->_IdxWritePtr = idx;
  dl->_VtxCurrentIdx += static_cast<unsigned>(letters * 4);
  // Hands back what skipped letters left over, after the write pointers are set: 10 bytes with 8
  // letters drawn return 12 indices and 8 vertices. Otherwise the draw command would count indices
  // never written.
  dl->PrimUnreserve((most - letters) * 6, (most - letters) * 4);
}

}  // namespace app::theme
