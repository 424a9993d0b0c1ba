/*
 * Draws views in a toolkit context without window or renderer, and lets a test act on them and
 * look at the result. The input calls only write to the context's IO; nothing reacts until the
 * next frame, which runs the draw function between NewFrame and Render and then copies the items
 * the blocks recorded. Gestures combine the two, and those that name an item look it up in the
 * frame before, so one must have been drawn. The colour queries read the draw data the last Render
 * left.
 */
#include "test_support/view_harness.hpp"

#include <memory>

#include <imgui_internal.h>
#include <stdexcept>

#include "window/theme/theme.hpp"

namespace view_test {
namespace {

// One atlas for every harness: rasterising the brand fonts takes longer than most tests.
ImFontAtlas& shared_atlas() {
  // Built on the first call and kept to the end of the process. A context given an atlas does not
  // own it, so destroying one harness leaves the fonts to the others.
  static const std::unique_ptr<ImFontAtlas> atlas = [] {
    auto a = std::make_unique<ImFontAtlas>();
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGuiContext* ctx = ImGui::CreateContext(a.get());
    ImGui::SetCurrentContext(ctx);
    app::theme::fonts(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas, which a renderer would normally do; NewFrame refuses
    // one that is not built. The pixels themselves are not used.
    a->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::DestroyContext(ctx);
    ImGui::SetCurrentContext(previous);
    return a;
  }();
  return *atlas;
}

// Where the toolkit's keys start among the key codes: past them all, as the window's are.
constexpr int KEY_CODES = 256;

// Makes the harness's context current for the length of a call.
class Current {
 public:
  // The context before is put back, not cleared, so these can nest: paints by theme colour holds
  // one while vertices_in takes another.
  explicit Current(ImGuiContext* ctx) : previous_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
  ~Current() { ImGui::SetCurrentContext(previous_); }

 private:
  ImGuiContext* previous_;
};

}  // namespace

Harness::Harness(Draw draw, Options options) : draw_(std::move(draw)), options_(options) {
  ImFontAtlas& atlas = shared_atlas();
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ctx_ = ImGui::CreateContext(&atlas);
  ImGui::SetCurrentContext(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = options_.display;
  io.FontGlobalScale = options_.body_px / atlas.Fonts[0]->FontSize;
  // As the window's OpenGL 3.3 renderer does: a draw list may pass 65 536 vertices (plots of
  // long curves do).
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  // As the window's backend does, the toolkit's keys map onto key codes of their own: code that
  // asks for a key by the toolkit's name without mapping it sees nothing here, as in the window.
  // Nor is keyboard navigation on, as it is not in the window.
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = KEY_CODES + k;
  // The control height of the layout the blocks are written for: 18 points.
  ImGui::GetStyle().FramePadding = ImVec2(4.0f, options_.body_px * (18.0f / 12.5f - 1.0f) * 0.5f);
  app::theme::apply();
  app::theme::use_dark(options_.dark);
  app::theme::probe::record(options_.record);
  ImGui::SetCurrentContext(previous);
}

Harness::~Harness() { ImGui::DestroyContext(ctx_); }

void Harness::set_draw(Draw draw) { draw_ = std::move(draw); }

void Harness::set_display(ImVec2 display) { options_.display = display; }

void Harness::set_dark(bool dark) {
  Current c(ctx_);
  app::theme::use_dark(dark);
}

// NewFrame finds clicks by comparing the input with the frame before, so a press and its release
// need a frame between them to be seen. `dt` must be above zero.
void Harness::frame(float dt) {
  Current c(ctx_);
  ImGuiIO& io = ImGui::GetIO();
  io.DeltaTime = dt;
  io.DisplaySize = options_.display;
  ImGui::NewFrame();
  if (options_.window) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(options_.display);
    ImGui::Begin("##harness", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
  }
  if (draw_) draw_();
  if (options_.window) ImGui::End();
  ImGui::Render();
  // Copied out, so that pointers from find stay good until the next frame, which replaces the
  // whole list and leaves older ones dangling.
  const auto drawn = app::theme::probe::items();
  items_.assign(drawn.begin(), drawn.end());
}

void Harness::frames(int count, float dt) {
  for (int i = 0; i < count; ++i) frame(dt);
}

void Harness::advance(float seconds) {
  // Whole frames only, so it may run over by part of one: 0.04 s takes three frames, 0.05 s in
  // all. Zero or less draws nothing.
  constexpr float STEP = 1.0f / 60.0f;
  for (float t = 0.0f; t < seconds; t += STEP) frame(STEP);
}

void Harness::pause() {
  float wait = 0.0f;
  {
    Current c(ctx_);
    wait = ImGui::GetIO().MouseDoubleClickTime;
  }
  advance(wait + 1.0f / 60.0f);
}

void Harness::move_to(ImVec2 pos) {
  Current c(ctx_);
  ImGui::GetIO().MousePos = pos;
}
void Harness::mouse_down(ImGuiMouseButton button) {
  Current c(ctx_);
  ImGui::GetIO().MouseDown[button] = true;
}
void Harness::mouse_up(ImGuiMouseButton button) {
  Current c(ctx_);
  ImGui::GetIO().MouseDown[button] = false;
}
void Harness::key_down(ImGuiKey key) {
  Current c(ctx_);
  ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[key]] = true;
}
void Harness::key_up(ImGuiKey key) {
  Current c(ctx_);
  ImGui::GetIO().KeysDown[ImGui::GetIO().KeyMap[key]] = false;
}
void Harness::text_input(std::string_view utf8) {
  Current c(ctx_);
  const std::string text(utf8);
  ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
}
void Harness::shift(bool down) {
  Current c(ctx_);
  ImGui::GetIO().KeyShift = down;
}

void Harness::wheel(float notches) {
  Current c(ctx_);
  ImGui::GetIO().MouseWheel += notches;
}

void Harness::click(std::string_view label, std::string_view kind) { click_at(item(label, kind).rect.GetCenter()); }

void Harness::click_at(ImVec2 pos, ImGuiMouseButton button) {
  // The pointer arrives a frame before the press, so that the item is already hovered when the
  // button goes down.
  move_to(pos);
  frame();
  mouse_down(button);
  frame();
  mouse_up(button);
  frame();
}

void Harness::drag(ImVec2 from, ImVec2 by, int steps) {
  move_to(from);
  frame();
  mouse_down();
  frame();
  for (int i = 1; i <= steps; ++i) {
    // Counting from 1 to `steps` ends exactly on from + by: 40 pixels in 4 steps stop at 10, 20,
    // 30 and 40. With no steps it is a plain click at `from`.
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    move_to(ImVec2(from.x + by.x * f, from.y + by.y * f));
    frame();
  }
  mouse_up();
  frame();
}

void Harness::press(ImGuiKey key) {
  key_down(key);
  frame();
  key_up(key);
  frame();
}

void Harness::type(std::string_view utf8) {
  text_input(utf8);
  frame();
}

void Harness::type_each(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size();) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and go with the byte before: "é" is C3
    // A9 and takes one frame. Starting at 1 keeps the loop moving even on a stray continuation
    // byte.
    std::size_t n = 1;
    while (i + n < utf8.size() && (static_cast<unsigned char>(utf8[i + n]) & 0xC0) == 0x80) ++n;
    type(utf8.substr(i, n));
    i += n;
  }
}

void Harness::click_in(std::string_view label, std::string_view kind, ImVec2 at) {
  const ImRect r = item(label, kind).rect;
  click_at(ImVec2(r.Min.x + r.GetWidth() * at.x, r.Min.y + r.GetHeight() * at.y));
}

void Harness::hover(std::string_view label, std::string_view kind) {
  move_to(item(label, kind).rect.GetCenter());
  frame();
  frame();
}

const Item* Harness::find(std::string_view label, std::string_view kind) const {
  for (const auto& i : items_)
    if (i.label == label && (kind.empty() || i.kind == kind)) return &i;
  return nullptr;
}

const Item& Harness::item(std::string_view label, std::string_view kind) const {
  if (const Item* i = find(label, kind)) return *i;
  std::string seen;
  for (const auto& i : items_) seen += "\n  " + i.kind + " \"" + i.label + "\"";
  throw std::runtime_error("no " + (kind.empty() ? std::string("item") : std::string(kind)) + " \"" +
                           std::string(label) + "\" in the last frame; it drew:" + seen);
}

std::vector<ImDrawVert> Harness::vertices_in(const ImRect& rect) const {
  Current c(ctx_);
  std::vector<ImDrawVert> out;
  ImRect within = rect;
  // Contains leaves out the bottom and right edges; half a pixel more takes in the vertices on
  // them: 10 to 20 accepts 9.5 up to just under 20.5. Only vertices count, so a fill whose corners
  // all lie outside is not found.
  within.Expand(0.5f);
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return out;
  for (int l = 0; l < data->CmdListsCount; ++l)
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
      if (within.Contains(v.pos)) out.push_back(v);
  return out;
}

std::vector<ImRect> Harness::shape_clips(ImU32 colour) const {
  Current c(ctx_);
  std::vector<ImRect> out;
  const ImDrawData* data = ImGui::GetDrawData();
  if (!data) return out;
  // Letters are cut from the font's texture; shapes all sample its one white texel.
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) continue;
      for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount; ++i) {
        // Indices count from the command's own vertex offset: index 3 of a command at offset 65536
        // is vertex 65539. Without the offset, long lists would be read at the wrong vertices.
        const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + list.IdxBuffer[static_cast<int>(i)])];
        if (v.col == colour && v.uv.x == white.x && v.uv.y == white.y) {
          out.emplace_back(cmd.ClipRect);
          break;
        }
      }
    }
  }
  return out;
}

std::vector<ImU32> Harness::colours_in(const ImRect& rect) const {
  std::vector<ImU32> out;
  for (const ImDrawVert& v : vertices_in(rect)) out.push_back(v.col);
  return out;
}

bool Harness::paints(const ImRect& rect, ImU32 colour) const {
  for (ImU32 c : colours_in(rect))
    if (c == colour) return true;
  return false;
}

bool Harness::paints(const ImRect& rect, app::theme::Color colour) const {
  Current c(ctx_);
  return paints(rect, app::theme::u32(colour));
}

bool Harness::tooltip_open() const {
  Current c(ctx_);
  // The toolkit keeps windows in this list after they close; Active picks out those submitted in
  // the last frame.
  for (ImGuiWindow* w : GImGui->Windows)
    if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) return true;
  return false;
}

}  // namespace view_test
