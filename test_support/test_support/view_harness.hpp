// The headless harness every view test drives: a toolkit context with a display size, the theme
// and the brand fonts but no window or renderer; frames with simulated pointer, keys, typed text
// and time; items of the last frame found by their visible label (the themed blocks record them)
// and clicked or typed into; the colours painted in a rectangle.
//
//   view_test::Harness h([&] { app::theme::primary_button("OK"); });
//   h.frame();
//   h.click("OK");
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "window/theme/theme.hpp"

namespace view_test {

using Item = app::theme::probe::Item;

struct Options {
  ImVec2 display{1100.0f, 680.0f};
  bool dark = false;
  // The body font's size in pixels; 12.5 makes one point of the blocks' layout one pixel.
  float body_px = 12.5f;
  // The draw function runs inside a window filling the display; off, it must open its own.
  bool window = true;
  // The blocks record what they draw, for `find` and `click`; a benchmark turns it off.
  bool record = true;
};

class Harness {
 public:
  using Draw = std::function<void()>;

  explicit Harness(Draw draw, Options options = {});
  ~Harness();
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  void set_draw(Draw draw);
  void set_dark(bool dark);
  // The display's size from the next frame on, as a window resized by the user.
  void set_display(ImVec2 display);

  // ---- frames ----
  // One frame `dt` seconds after the last, with the input given since.
  void frame(float dt = 1.0f / 60.0f);
  void frames(int count, float dt = 1.0f / 60.0f);
  // Frames of 1/60 s until `seconds` have passed.
  void advance(float seconds);
  // Frames of 1/60 s past the toolkit's double-click time, as a user takes in a small window that
  // just came up before answering it: until then it answers no press and no key.
  void pause();

  // ---- raw input, applied by the next frame ----
  void move_to(ImVec2 pos);
  void mouse_down(ImGuiMouseButton button = ImGuiMouseButton_Left);
  void mouse_up(ImGuiMouseButton button = ImGuiMouseButton_Left);
  void key_down(ImGuiKey key);
  void key_up(ImGuiKey key);
  void text_input(std::string_view utf8);
  void shift(bool down);
  // The wheel turned by `notches` where the pointer is; up is positive, as the toolkit counts it.
  void wheel(float notches);

  // ---- gestures, each a few frames ----
  // Moves over the centre of the item (a frame), presses (a frame), releases (a frame).
  void click(std::string_view label, std::string_view kind = {});
  void click_at(ImVec2 pos, ImGuiMouseButton button = ImGuiMouseButton_Left);
  // A click at a point of the item: `at` runs from (0, 0), its top left, to (1, 1), its bottom
  // right (a slider's track far from its thumb, say).
  void click_in(std::string_view label, std::string_view kind, ImVec2 at);
  // Presses at `from`, moves by `by` in `steps` frames, releases.
  void drag(ImVec2 from, ImVec2 by, int steps = 4);
  // A key pressed and released over two frames.
  void press(ImGuiKey key);
  // Types the text in one frame.
  void type(std::string_view utf8);
  // Types the text one character a frame, as fingers do: whatever reacts to a half-typed text
  // ("-4" on the way to "-41") sees it.
  void type_each(std::string_view utf8);
  void hover(std::string_view label, std::string_view kind = {});

  // ---- what the last frame drew ----
  const std::vector<Item>& items() const { return items_; }
  // The first item of that label (and kind, when given), or nullptr.
  const Item* find(std::string_view label, std::string_view kind = {}) const;
  // The same, or an exception naming the labels that were drawn.
  const Item& item(std::string_view label, std::string_view kind = {}) const;
  // Whether a vertex inside `rect` is painted in the colour (alpha as the toolkit stores it).
  bool paints(const ImRect& rect, app::theme::Color colour) const;
  bool paints(const ImRect& rect, ImU32 colour) const;
  // The clipping rectangles of the draw commands that paint shapes (lines, fills; not letters)
  // in the colour: where whatever draws in it can show.
  std::vector<ImRect> shape_clips(ImU32 colour) const;
  // The colours of the vertices inside `rect`.
  std::vector<ImU32> colours_in(const ImRect& rect) const;
  // The vertices inside `rect`, in drawing order.
  std::vector<ImDrawVert> vertices_in(const ImRect& rect) const;
  // The text the toolkit shows as a tooltip, if any window of that kind is open.
  bool tooltip_open() const;

  ImGuiContext* context() const { return ctx_; }

 private:
  Draw draw_;
  Options options_;
  ImGuiContext* ctx_;
  std::vector<Item> items_;
};

}  // namespace view_test
