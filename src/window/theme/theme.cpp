/*
 * Keeps one State per toolkit context, found through the context's own hook list, and answers the
 * theme's calls from it. The looks of both schemes are computed up front, so a switch copies one
 * of them into the toolkit's style. Rows, button looks and splitters work as stacks that scope
 * objects push and pop in nested order. A hook at the start of a new frame resets those stacks and
 * the item record, while memory, animations and cached shapes carry over. A toolkit context must
 * be current whenever the state is reached.
 */
#include "window/theme/theme.hpp"

#include "window/theme/theme_paint.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace app::theme {
namespace {

// The body text the layout sizes are written against, in points.
constexpr float BODY_POINTS = 12.5f;

// What the toolkit's style holds of one scheme's look; spacing and sizes are not part of it.
struct Visuals {
  ImVec4 colors[ImGuiCol_COUNT];
  float window_rounding, child_rounding, popup_rounding, frame_rounding, grab_rounding,
      tab_rounding;
  float window_border, popup_border, frame_border;
};

// Everything the theme keeps per toolkit context; created on first use and freed with the
// context, through the context's shutdown hook.
struct State {
  // Index 0 holds the light look and index 1 the dark one, in the order of `own()`.
  Visuals schemes[2];
  bool applied = false;
  bool dark = false;
  Memory memory;
  // A deque: blocks keep a pointer to the row they sit in while nested rows come and go.
  std::deque<Row> rows;
  std::vector<ButtonVisuals> buttons;
  // Splitters are kept and reused so that frames drawn every frame do not allocate.
  std::vector<std::unique_ptr<ImDrawListSplitter>> splitters;
  // Splitters below this index are held by living layers; those from it on are free for reuse.
  std::size_t splitters_in_use = 0;
  bool recording = false;
  std::vector<probe::Item> items;
  ShapeCache shapes;
  // The animated value of a flag and the frame it was last advanced on, by the flag's id.
  struct Animation {
    float value;
    int frame;
  };
  // Entries stay for the life of the context, as `new_frame` does not clear them.
  std::unordered_map<ImGuiID, Animation> animations;
};

constexpr ImGuiID OWNER = 0x7E6E7E01;  // marks this layer's hooks among the context's

// Takes the State back into a unique_ptr, which frees it when the function returns.
void shut_down(ImGuiContext*, ImGuiContextHook* hook) {
  std::unique_ptr<State> owned(static_cast<State*>(hook->UserData));
  // With the pointer cleared, the lookup in `state()` no longer matches this hook and cannot hand
  // out the freed State.
  hook->UserData = nullptr;
}

// Finds the State through the shutdown hook of the context it is given, not through `state()`,
// which would create one and add hooks while the hooks are being walked.
void new_frame(ImGuiContext* ctx, ImGuiContextHook*) {
  for (auto& h : ctx->Hooks)
    if (h.Owner == OWNER && h.Type == ImGuiContextHookType_Shutdown && h.UserData) {
      auto* st = static_cast<State*>(h.UserData);
      st->items.clear();
      st->rows.clear();
      st->buttons.clear();
      // Just the count is reset; the splitters themselves are kept, with the memory they have
      // grown.
      st->splitters_in_use = 0;
    }
}

// The first call in a context finds no matching hook, so it makes the State and registers both
// hooks. The State does not move afterwards: references to it hold until the context shuts down.
State& state() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  for (auto& h : ctx->Hooks)
    if (h.Owner == OWNER && h.Type == ImGuiContextHookType_Shutdown && h.UserData)
      return *static_cast<State*>(h.UserData);
  auto fresh = std::make_unique<State>();
  ImGuiContextHook shutdown;
  shutdown.Type = ImGuiContextHookType_Shutdown;
  shutdown.Owner = OWNER;
  shutdown.Callback = shut_down;
  shutdown.UserData = fresh.get();
  ImGui::AddContextHook(ctx, &shutdown);
  ImGuiContextHook frame;
  frame.Type = ImGuiContextHookType_NewFramePre;
  frame.Owner = OWNER;
  frame.Callback = new_frame;
  ImGui::AddContextHook(ctx, &frame);
  // From here on the shutdown hook owns the State; the unique_ptr lets go after both hooks are in
  // place.
  return *fresh.release();
}

// The accent as the fill of a selected entry of a list, moved towards the window's fill until the
// entry's text reads on it: the dark scheme's light text does not on the bright accent itself.
Color selection_fill(const Tokens& t) {
  constexpr float READABLE = 4.5f;  // WCAG's ratio for body text
  for (int step = 0; step <= 20; ++step) {
    // Step 0 is the pure accent and step 20 the pure window fill, 0.05 apart. The first fill that
    // reads is taken, so the result stays as near to the accent as the text allows.
    const Color fill = lerp(t.accent, t.window_fill, static_cast<float>(step) / 20.0f);
    if (contrast(t.static_text, fill) >= READABLE) return fill;
  }
  return t.window_fill;
}

// Fills a local style with the toolkit's colours of the matching scheme first, so that an entry
// not set below still holds a fitting colour. The context's own style is not touched; `show` does
// that.
Visuals visuals_of(const Tokens& t) {
  ImGuiStyle style;
  if (t.dark)
    ImGui::StyleColorsDark(&style);
  else
    ImGui::StyleColorsLight(&style);
  Visuals v{};
  std::copy(std::begin(style.Colors), std::end(style.Colors), std::begin(v.colors));
  // Token colours are premultiplied, while the style holds straight alpha; `vec4` converts between
  // them.
  auto set = [&](ImGuiCol col, Color c) { v.colors[col] = vec4(c); };
  set(ImGuiCol_Text, t.static_text);
  set(ImGuiCol_TextDisabled, t.text_muted);
  set(ImGuiCol_WindowBg, t.window_fill);
  set(ImGuiCol_ChildBg, TRANSPARENT);
  set(ImGuiCol_PopupBg, t.window_fill);
  set(ImGuiCol_Border, t.border);
  set(ImGuiCol_BorderShadow, TRANSPARENT);
  set(ImGuiCol_FrameBg, t.field_fill);
  set(ImGuiCol_FrameBgHovered, lerp(t.field_fill, t.hovered_weak_fill, 0.5f));
  set(ImGuiCol_FrameBgActive, t.field_fill);
  set(ImGuiCol_TitleBg, t.bar_fill);
  set(ImGuiCol_TitleBgActive, t.bar_fill);
  set(ImGuiCol_TitleBgCollapsed, t.bar_fill);
  set(ImGuiCol_MenuBarBg, t.bar_fill);
  set(ImGuiCol_ScrollbarBg, TRANSPARENT);
  set(ImGuiCol_ScrollbarGrab, t.inactive_fill);
  set(ImGuiCol_ScrollbarGrabHovered, t.hovered_fill);
  set(ImGuiCol_ScrollbarGrabActive, t.active_stroke);
  set(ImGuiCol_CheckMark, t.accent);
  set(ImGuiCol_SliderGrab, t.accent);
  set(ImGuiCol_SliderGrabActive, lerp(t.accent, BLACK, 0.15f));
  set(ImGuiCol_Button, t.inactive_weak_fill);
  set(ImGuiCol_ButtonHovered, t.hovered_weak_fill);
  set(ImGuiCol_ButtonActive, t.active_weak_fill);
  // Selection: the accent, as selected items are drawn.
  set(ImGuiCol_Header, selection_fill(t));
  set(ImGuiCol_HeaderHovered, t.hovered_weak_fill);
  set(ImGuiCol_HeaderActive, t.active_weak_fill);
  set(ImGuiCol_Separator, t.border);
  set(ImGuiCol_SeparatorHovered, t.hovered_stroke);
  set(ImGuiCol_SeparatorActive, t.accent);
  set(ImGuiCol_ResizeGrip, TRANSPARENT);
  set(ImGuiCol_ResizeGripHovered, t.hovered_stroke);
  set(ImGuiCol_ResizeGripActive, t.accent);
  set(ImGuiCol_Tab, t.inactive_weak_fill);
  set(ImGuiCol_TabHovered, t.hovered_weak_fill);
  set(ImGuiCol_TabActive, t.surface);
  set(ImGuiCol_TabUnfocused, t.inactive_weak_fill);
  set(ImGuiCol_TabUnfocusedActive, t.surface);
  set(ImGuiCol_PlotLines, t.accent);
  set(ImGuiCol_PlotLinesHovered, t.accent_text);
  set(ImGuiCol_PlotHistogram, t.accent);
  set(ImGuiCol_PlotHistogramHovered, t.accent_text);
  set(ImGuiCol_TableHeaderBg, t.panel_fill);
  set(ImGuiCol_TableBorderStrong, t.border_strong);
  set(ImGuiCol_TableBorderLight, t.border);
  set(ImGuiCol_TableRowBg, TRANSPARENT);
  set(ImGuiCol_TableRowBgAlt, t.dark ? t.window_fill : t.panel_fill);
  // The text stays readable over its selection.
  set(ImGuiCol_TextSelectedBg, scaled(t.accent, 0.35f));
  set(ImGuiCol_DragDropTarget, t.accent);
  set(ImGuiCol_NavHighlight, t.accent);
  set(ImGuiCol_ModalWindowDimBg, Color{0, 0, 0, static_cast<std::uint8_t>(t.dark ? 110 : 60)});
  v.window_rounding = 8.0f;
  v.child_rounding = 6.0f;
  v.popup_rounding = 6.0f;
  v.frame_rounding = 4.0f;
  v.grab_rounding = 4.0f;
  v.tab_rounding = 4.0f;
  v.window_border = 1.0f;
  v.popup_border = 1.0f;
  v.frame_border = 1.0f;
  return v;
}

// Writes colours, roundings and border widths and leaves the paddings and spacings alone, so what
// `apply_spacing` set for those survives a change of scheme.
void show(const Visuals& v) {
  ImGuiStyle& s = ImGui::GetStyle();
  std::copy(std::begin(v.colors), std::end(v.colors), std::begin(s.Colors));
  s.WindowRounding = v.window_rounding;
  s.ChildRounding = v.child_rounding;
  s.PopupRounding = v.popup_rounding;
  s.FrameRounding = v.frame_rounding;
  s.GrabRounding = v.grab_rounding;
  s.TabRounding = v.tab_rounding;
  s.WindowBorderSize = v.window_border;
  s.PopupBorderSize = v.popup_border;
  s.FrameBorderSize = v.frame_border;
}

// Divides the alpha back out, adding half the divisor to round to nearest: channel 64 at alpha 128
// gives (16320 + 64) / 128 = 128. The alpha must not be 0. A channel larger than its alpha would
// pass 255 and is capped.
std::uint8_t unpremultiplied(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>(std::min(255, (channel * 255 + alpha / 2) / alpha));
}

}  // namespace

// ---- schemes --------------------------------------------------------------------------------

void apply() {
  State& st = state();
  const auto& pair = own();
  st.schemes[0] = visuals_of(pair[0]);
  st.schemes[1] = visuals_of(pair[1]);
  st.applied = true;
  // This flag must agree with the look shown next, because `use_dark` compares against it and
  // returns early when they match.
  st.dark = false;
  show(st.schemes[0]);
}

void use_dark(bool dark) {
  State& st = state();
  // Without this, a first call asking for light would return at the next line with the toolkit's
  // own style still showing, and one asking for dark would show empty visuals.
  if (!st.applied) apply();
  if (st.dark == dark) return;
  st.dark = dark;
  show(st.schemes[dark ? 1 : 0]);
}

bool is_dark() { return state().dark; }

const Tokens& tokens_of() { return own()[state().dark ? 1 : 0]; }

// ---- sizes and colours ----------------------------------------------------------------------

void apply_spacing() {
  ImGuiStyle& style = ImGui::GetStyle();
  // Multiplies the sizes the style holds at this moment, so a second call would grow them again.
  style.ScaleAllSizes(pt(1.0f));
  // These come after the scaling because `pt` has already scaled them; set before it, they would
  // be scaled twice.
  style.FramePadding = ImVec2(pt(6.0f), pt(3.0f));
  style.ItemSpacing = ImVec2(pt(8.0f), pt(5.0f));
  style.ScrollbarSize = pt(9.0f);
}

// Measures against the default font, or the first loaded one, and falls back to 13 pixels when
// there is none. A font pushed for the moment does not count, so layout sizes stay the same inside
// a TextSize. With a 25-pixel body font and a global scale of 1, pt(6) is 6 * 25 / 12.5 = 12.
float pt(float points) {
  const ImGuiIO& io = GImGui->IO;
  const ImFont* font = io.FontDefault ? io.FontDefault : (io.Fonts->Fonts.Size ? io.Fonts->Fonts[0] : nullptr);
  const float body = font ? font->FontSize * io.FontGlobalScale : 13.0f;
  return points * body / BODY_POINTS;
}

ImU32 u32(Color c) {
  // This also keeps a zero alpha from reaching the division in `unpremultiplied`.
  if (c.a == 0) return 0;
  return IM_COL32(unpremultiplied(c.r, c.a), unpremultiplied(c.g, c.a), unpremultiplied(c.b, c.a), c.a);
}

ImVec4 vec4(Color c) { return ImGui::ColorConvertU32ToFloat4(u32(c)); }

// ---- memory ---------------------------------------------------------------------------------

const Memory::Value* Memory::find(ImGuiID id) const {
  auto it = values_.find(id);
  return it == values_.end() ? nullptr : &it->second;
}
// Replaces what the id held even when the type differs; a `get` for the former type then finds
// nothing.
void Memory::put(ImGuiID id, Value value) { values_.insert_or_assign(id, std::move(value)); }
void Memory::remove(ImGuiID id) { values_.erase(id); }

Memory& memory() { return state().memory; }

ImGuiID global_id(std::string_view text) { return ImHashStr(text.data(), text.size(), 0); }
ImGuiID combined(ImGuiID id, std::string_view text) { return ImHashStr(text.data(), text.size(), id); }

// With the default time and 60 frames a second, a step is (1/60) / (1/12) = 0.2, so a full change
// takes five frames. A flag that flips midway turns round from the value it has reached.
float animate_bool(ImGuiID id, bool on, float seconds) {
  const float target = on ? 1.0f : 0.0f;
  const int frame = ImGui::GetFrameCount();
  const auto [it, fresh] = state().animations.try_emplace(id, State::Animation{target, frame});
  State::Animation& a = it->second;
  if (fresh) return target;
  // Later calls in the same frame skip this and read the stored value. An id left unasked for many
  // frames moves on by one frame's step, not by the time missed.
  if (a.frame != frame) {
    // A time of zero or less gives a step of 1, the whole range, so the value lands on its target
    // at once.
    const float step = seconds > 0 ? ImGui::GetIO().DeltaTime / seconds : 1.0f;
    a.value = a.value < target ? std::min(target, a.value + step) : std::max(target, a.value - step);
    a.frame = frame;
  }
  return a.value;
}

// After a fifth of the time a rising flag has t = 0.2 and returns 1 - 0.8^3 = 0.488; a falling one
// has t = 0.8 and returns 0.512, having covered the same distance.
float animate_bool_responsive(ImGuiID id, bool on, float seconds) {
  const float t = animate_bool(id, on, seconds);
  const float u = 1.0f - t;
  // Ease out (cubic) when rising, mirrored when falling, so both directions start briskly.
  return on ? 1.0f - u * u * u : t * t * t;
}

// ---- painting -------------------------------------------------------------------------------

void paint_shadow(ImDrawList* dl, const ImRect& shape, float rounding, const Shadow& shadow) {
  if (shadow.colour.a == 0) return;
  ImRect r = shape;
  r.Translate(ImVec2(pt(shadow.offset_x), pt(shadow.offset_y)));
  r.Expand(pt(shadow.spread));
  const float blur = pt(shadow.blur);
  // One layer for every 3 pixels of blur, kept between 1 and 6: a blur of 10 pixels gives 4
  // layers.
  const int layers = std::clamp(static_cast<int>(std::ceil(blur / 3.0f)), 1, 6);
  // Layers that pile up to the shadow's opacity where they all overlap.
  const float total = static_cast<float>(shadow.colour.a) / 255.0f;
  // Solves 1 - (1 - each)^layers = total. A total of 0.5 over 4 layers needs about 0.16 each;
  // simply dividing by 4 would give 0.125 and come out too faint.
  const float each = 1.0f - std::pow(1.0f - total, 1.0f / static_cast<float>(layers));
  // The shadow is drawn black: of the token's colour, just the alpha is used.
  const ImU32 col = IM_COL32(0, 0, 0, static_cast<int>(std::lround(each * 255.0f)));
  // A faint shadow spread over several layers can round to alpha 0, which would draw nothing
  // visible.
  if ((col >> IM_COL32_A_SHIFT) == 0) return;
  state().shapes.shadow(dl, r, col, rounding, blur, layers);
}

void fill_rect(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding) { state().shapes.fill(dl, r, col, rounding); }

void stroke_rect(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float thickness) {
  state().shapes.stroke(dl, r, col, rounding, thickness);
}

void circle(ImDrawList* dl, ImVec2 centre, float radius, ImU32 col, float thickness) {
  state().shapes.circle(dl, centre, radius, col, thickness);
}

// ---- layout ---------------------------------------------------------------------------------

RowScope::RowScope(const Row& row) { state().rows.push_back(row); }
RowScope::~RowScope() { state().rows.pop_back(); }
// Reads the innermost row, which is this scope's own once the scopes nested inside it have ended.
const Row& RowScope::row() const { return state().rows.back(); }
// Placing an item leaves the edge one spacing beyond it, and that gap is taken off here. The
// result has a meaning once something has been placed.
float RowScope::reached() const {
  const Row& r = row();
  return r.rtl ? r.edge + r.spacing : r.edge - r.spacing;
}
Row* current_row() {
  State& st = state();
  return st.rows.empty() ? nullptr : &st.rows.back();
}

ImRect allocate(ImVec2 size, float baseline) {
  // Inside a row the toolkit's cursor does not move, so the row's own space has to be reserved
  // outside this function. From edge 100 with spacing 8, an item 40 wide covers 100 to 140 and
  // leaves the edge at 148; right to left it covers 60 to 100 and leaves 52.
  if (Row* row = current_row()) {
    const float x0 = row->rtl ? row->edge - size.x : row->edge;
    // Rounded so that the centring offset is a whole number of pixels; an item taller than the row
    // sticks out above and below.
    const float y0 = row->top + std::round((row->height - size.y) * 0.5f);
    row->edge = row->rtl ? x0 - row->spacing : x0 + size.x + row->spacing;
    return {x0, y0, x0 + size.x, y0 + size.y};
  }
  ImGuiWindow* w = ImGui::GetCurrentWindow();
  // Text on a line aligned to controls (AlignTextToFramePadding) moves down to their baseline.
  const float lower = baseline >= 0.0f ? std::max(0.0f, w->DC.CurrLineTextBaseOffset - baseline) : 0.0f;
  // Read before `ItemSize`, which moves the cursor past the item. `ItemSize` works out the same
  // downward shift from the baseline, so the line's height takes it into account.
  const ImVec2 at(w->DC.CursorPos.x, w->DC.CursorPos.y + lower);
  ImGui::ItemSize(size, baseline);
  return {at, at + size};
}

// ---- scoped button visuals ------------------------------------------------------------------

ButtonVisuals scheme_button_visuals() {
  const Tokens& t = tokens_of();
  return {{{
      {t.inactive_weak_fill, t.inactive_fill, 1.0f, t.inactive_stroke, t.inactive_text, 4.0f},
      {t.hovered_weak_fill, t.hovered_fill, 1.0f, t.hovered_stroke, t.hovered_text, 4.0f},
      {t.active_weak_fill, t.active_fill, 1.0f, t.active_stroke, t.active_text, 4.0f},
  }}};
}

// Returns a copy, which stays good after the scope it came from has ended.
ButtonVisuals current_button_visuals() {
  const State& st = state();
  return st.buttons.empty() ? scheme_button_visuals() : st.buttons.back();
}

ButtonScope::ButtonScope(const ButtonVisuals& visuals) { state().buttons.push_back(visuals); }
ButtonScope::~ButtonScope() {
  State& st = state();
  // The stack may already be empty if a new frame began while the scope lived, and popping an
  // empty vector is undefined.
  if (!st.buttons.empty()) st.buttons.pop_back();
}

// ---- layers ---------------------------------------------------------------------------------

BackLayer::BackLayer() : dl_(ImGui::GetWindowDrawList()) {
  State& st = state();
  if (st.splitters_in_use == st.splitters.size())
    st.splitters.push_back(std::make_unique<ImDrawListSplitter>());
  // Splitters are handed out by nesting depth, so layers must end in the reverse of the order they
  // began. The raw pointer survives growth of the vector, which moves the unique_ptrs and not the
  // splitters.
  splitter_ = st.splitters[st.splitters_in_use++].get();
  splitter_->Split(dl_, 2);
  // Content goes to channel 1 from the start, leaving channel 0 free for what is painted behind it
  // later.
  splitter_->SetCurrentChannel(dl_, 1);
}

void BackLayer::paint_behind(FnRef<void(ImDrawList*)> paint) {
  // After the first call the layers are gone, so a further call returns without running `paint`.
  if (merged_) return;
  // Merging puts channel 0 ahead of channel 1 in the draw list, so what `paint` draws ends up
  // underneath although it is issued last.
  splitter_->SetCurrentChannel(dl_, 0);
  paint(dl_);
  splitter_->Merge(dl_);
  merged_ = true;
}

BackLayer::~BackLayer() {
  // A layer that nothing was painted behind must still merge, or the draw list would stay split
  // after this object is gone.
  if (!merged_) splitter_->Merge(dl_);
  State& st = state();
  if (st.splitters_in_use > 0) --st.splitters_in_use;
}

ImU32 ink(Color c) {
  ImU32 col = u32(c);
  const float alpha = ImGui::GetStyle().Alpha;
  if (alpha >= 1.0f) return col;
  // The colour is straight-alpha, so scaling its alpha alone fades it. Half is added to round to
  // nearest: 200 at a style alpha of 0.5 gives 100.
  const auto a = static_cast<ImU32>(static_cast<float>((col >> IM_COL32_A_SHIFT) & 0xFF) * alpha + 0.5f);
  return (col & ~IM_COL32_A_MASK) | (a << IM_COL32_A_SHIFT);
}

// ---- record of drawn items ------------------------------------------------------------------

namespace probe {

void record(bool on) {
  State& st = state();
  st.recording = on;
  // Switching off empties the list too, so read the items before that.
  st.items.clear();
}
bool recording() { return state().recording; }

void note(std::string_view label, std::string_view kind, const ImRect& rect, ImGuiID id) {
  State& st = state();
  // Leaves before the strings are copied, so a call with recording off allocates nothing for the
  // item.
  if (!st.recording) return;
  // Reads the flags in force at the time of the call, so an item must be noted before the disabled
  // section around it ends.
  const bool enabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  const ImGuiWindow* window = GImGui->CurrentWindow;
  st.items.push_back({std::string(label), std::string(kind), rect, id, enabled,
                      window ? window->ClipRect : ImRect(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX)});
}

void note_last(std::string_view label, std::string_view kind) {
  // Must directly follow the widget it notes: the next item submitted replaces the toolkit's
  // last-item data.
  note(label, kind, GImGui->LastItemData.Rect, GImGui->LastItemData.ID);
}

// A view of the live list: noting another item, calling `record` or starting a new frame can leave
// it dangling.
std::span<const Item> items() { return state().items; }

}  // namespace probe

}  // namespace app::theme
