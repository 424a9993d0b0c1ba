// The theme layer over the GUI toolkit: the brand fonts, the light and dark schemes written into
// the toolkit's style, the token set of the frame, sizes that scale with the font, and what the
// toolkit lacks and the themed blocks need (per-id temporary memory, animated values, shadows,
// right-to-left rows, a record of drawn items for tests). The window shell calls `apply` and
// `fonts` once and `use_dark` when the user's choice changes; views and blocks read the rest.
// Everything here acts on the current toolkit context, on the UI thread.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "window/theme/tokens.hpp"

namespace app::theme {

// ---- fonts ----------------------------------------------------------------------------------

// Registers the edition's brand font as the first (default) proportional font, with the symbol
// font merged in for the glyphs the brand font lacks, at the body size, the small-text size and
// the title size. `scale` is the display's content scale.
void fonts(float scale);

// While it lives, text is drawn in the brand font at `points` (scaled like `pt`), from the
// registered size nearest to it.
class TextSize {
 public:
  explicit TextSize(float points);
  ~TextSize();
  TextSize(const TextSize&) = delete;
  TextSize& operator=(const TextSize&) = delete;

 private:
  ImFont* font_;
  float scale_;
};

// The font and pixel size that text of `points` is drawn in while a TextSize of `points` lives
// in the current window, found without making them current: a block drawing a short label at a
// size of its own pushes nothing.
struct SizedFont {
  ImFont* font;
  float size;
};
SizedFont sized_font(float points);
// The extent of a text in that font, its width rounded up to a whole pixel as the toolkit's
// CalcTextSize rounds it.
ImVec2 text_size(const SizedFont& font, std::string_view text);

// ---- schemes --------------------------------------------------------------------------------

// Writes both branded token sets into the context's light and dark visuals (each first reset
// to the toolkit's defaults of its scheme) and shows the light one. Spacing and sizes stay.
void apply();
// The toolkit's spacing grown with the body font, as the blocks' own sizes are: once, after the
// fonts are loaded (the program's window, and view tests that check what fits).
void apply_spacing();
// Shows the dark visuals when `dark` is set, else the light ones; does nothing when they already
// show. Every block follows from the next call on.
void use_dark(bool dark);
// Whether the context shows its dark visuals.
bool is_dark();
// The token set of the visuals the context shows: element 1 of `own()` when dark, else 0.
const Tokens& tokens_of();

// ---- sizes and colours ----------------------------------------------------------------------

// The layout sizes of the blocks are written in points of a 12.5-point body text; this is the
// size in pixels once scaled to the body font the context draws with.
float pt(float points);
// The toolkit's straight-alpha colour of a premultiplied token colour.
ImU32 u32(Color c);
ImVec4 vec4(Color c);

// ---- per-id temporary memory ----------------------------------------------------------------

// Widget state that outlives a frame but not the run, keyed by toolkit ids; one per context.
class Memory {
 public:
  // The open flag of a fold and the full height of its body the last time it was drawn whole.
  struct Collapsing {
    bool open = false;
    std::optional<float> full_height;
  };
  using Value = std::variant<bool, unsigned, float, double, std::string, Collapsing>;

  template <class T>
  std::optional<T> get(ImGuiID id) const {
    auto it = find(id);
    if (!it) return std::nullopt;
    if (const T* v = std::get_if<T>(it)) return *v;
    return std::nullopt;
  }
  template <class T>
  void set(ImGuiID id, T value) {
    put(id, Value(std::in_place_type<T>, std::move(value)));
  }
  // Removes the value and hands it back.
  template <class T>
  std::optional<T> take(ImGuiID id) {
    auto v = get<T>(id);
    remove(id);
    return v;
  }
  void remove(ImGuiID id);

 private:
  const Value* find(ImGuiID id) const;
  void put(ImGuiID id, Value value);
  std::unordered_map<ImGuiID, Value> values_;
};

// The memory of the current context.
Memory& memory();
// An id made from the text alone, whatever the id stack: for values shared across windows.
ImGuiID global_id(std::string_view text);
// An id derived from another id and a text: a key of its own beside a widget's id.
ImGuiID combined(ImGuiID id, std::string_view text);

// The toolkit's animation of a flag towards `on`, 0 (off) to 1 (on), linear over `seconds`;
// advances once per frame however often it is asked; starts at its target.
inline constexpr float ANIMATION_TIME = 1.0f / 12.0f;
float animate_bool(ImGuiID id, bool on, float seconds = ANIMATION_TIME);
// The same with an ease-out curve, for controls that should answer at once.
float animate_bool_responsive(ImGuiID id, bool on, float seconds = ANIMATION_TIME);

// ---- painting -------------------------------------------------------------------------------

// A blurred shadow of a rounded rectangle as layered translucent rectangles; nothing for a
// transparent shadow.
void paint_shadow(ImDrawList* dl, const ImRect& shape, float rounding, const Shadow& shadow);
// A filled rectangle with every corner rounded by `rounding` pixels, as the toolkit draws it.
void fill_rect(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding);
// The outline of such a rectangle, `thickness` pixels wide, as the toolkit draws it.
void stroke_rect(ImDrawList* dl, const ImRect& r, ImU32 col, float rounding, float thickness);
// A disc (`thickness` 0) or a ring, as the toolkit draws it.
void circle(ImDrawList* dl, ImVec2 centre, float radius, ImU32 col, float thickness = 0.0f);
// These four tessellate a shape once per radius and width and replay its vertices afterwards:
// a frame full of cards costs copies, not curves.

// ---- what the blocks report -----------------------------------------------------------------

// The toolkit's answer for one drawn block.
struct Response {
  ImRect rect;
  ImGuiID id = 0;
  bool hovered = false;
  bool clicked = false;
  // The value edited by the block changed this frame.
  bool changed = false;
};

// A container's content result with the container's own response.
template <class R>
struct InnerResponse {
  R inner;
  Response response;
};

// A borrowed callable, cheaper than std::function for content drawn every frame; the callable
// must outlive the call it is passed to.
template <class Sig>
class FnRef;
template <class R, class... A>
class FnRef<R(A...)> {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FnRef> && std::is_invocable_r_v<R, F&, A...>)
  FnRef(F&& f)  // NOLINT: implicit on purpose, like a function parameter
      : obj_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, A... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...); }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

// ---- layout ---------------------------------------------------------------------------------

// A horizontal row the blocks place themselves in, one after the other from a moving edge:
// left to right from its left edge, or right to left from its right edge; `height` high, its
// items vertically centred and `spacing` apart. Rows nest; the innermost one is in force.
struct Row {
  bool rtl = false;
  float edge = 0;  // where the next item starts (its left edge, or its right edge when rtl)
  float top = 0;
  float height = 0;
  float spacing = 0;
};
class RowScope {
 public:
  explicit RowScope(const Row& row);
  ~RowScope();
  RowScope(const RowScope&) = delete;
  RowScope& operator=(const RowScope&) = delete;
  // The row as it stands: its edge has moved past what was placed.
  const Row& row() const;
  // The far edge of what was placed: the right edge of the last item, or the left edge when rtl.
  float reached() const;
};
// The innermost row, or nothing when blocks follow the toolkit's cursor.
Row* current_row();

// Where the next block goes: inside a row, at the row's moving edge; otherwise at the toolkit's
// cursor, laid out as any toolkit item. `baseline` is the offset of the text baseline the
// toolkit aligns neighbours on.
ImRect allocate(ImVec2 size, float baseline = -1.0f);

// ---- scoped button visuals ------------------------------------------------------------------

// The look of a widget in one state: weak fill (buttons), fill, outline, text, corner radius
// (in points).
struct WidgetVisuals {
  Color weak_fill;
  Color fill;
  float stroke_width = 1.0f;
  Color stroke;
  Color text;
  float rounding = 4.0f;
};
// Resting, hovered, pressed.
struct ButtonVisuals {
  std::array<WidgetVisuals, 3> states;
};
// The scheme's resting, hovered and pressed widget visuals.
ButtonVisuals scheme_button_visuals();
// The visuals in force for the next button: the innermost ButtonScope's, else the scheme's.
ButtonVisuals current_button_visuals();
// Buttons drawn while it lives take these visuals.
class ButtonScope {
 public:
  explicit ButtonScope(const ButtonVisuals& visuals);
  ~ButtonScope();
  ButtonScope(const ButtonScope&) = delete;
  ButtonScope& operator=(const ButtonScope&) = delete;
};

// ---- layers ---------------------------------------------------------------------------------

// Two layers of the current window's draw list, so that a frame can be painted behind content
// drawn before it is measured. Nest freely; each holds a reused splitter of the context.
class BackLayer {
 public:
  BackLayer();
  ~BackLayer();
  BackLayer(const BackLayer&) = delete;
  BackLayer& operator=(const BackLayer&) = delete;
  // Subsequent drawing goes behind what was drawn so far; then merges the layers.
  void paint_behind(FnRef<void(ImDrawList*)> paint);

 private:
  ImDrawList* dl_;
  ImDrawListSplitter* splitter_;
  bool merged_ = false;
};

// A colour with the alpha of the current (possibly disabled) style applied.
ImU32 ink(Color c);

// ---- record of drawn items (tests) ----------------------------------------------------------

// While recording is on, every block notes the visible label and rectangle of what it draws, so
// that a test can find an item by its label and click or type into it. The list is emptied at
// the start of every frame; recording costs nothing when off.
namespace probe {

struct Item {
  std::string label;
  std::string kind;  // "button", "label", "header", "card", "field", "toggle", "segment", ...
  ImRect rect;
  ImGuiID id = 0;
  bool enabled = true;
  // Where the item could be seen when it was drawn: its window's visible area, or its table
  // cell's.
  ImRect clip;
};

void record(bool on);
bool recording();
// Notes an item drawn this frame.
void note(std::string_view label, std::string_view kind, const ImRect& rect, ImGuiID id = 0);
// Notes the toolkit's last item (for a plain toolkit widget drawn by a view).
void note_last(std::string_view label, std::string_view kind);
// The items of the frame drawn last (or being drawn).
std::span<const Item> items();

}  // namespace probe

}  // namespace app::theme
