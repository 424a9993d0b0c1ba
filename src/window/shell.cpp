#include "window/shell.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/escaped.hpp"
#include "platform/browser.hpp"
#include "window/theme/theme.hpp"
#include "window/view/view.hpp"

namespace app::shell {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An idle window sleeps until input comes, or at the latest this long: what arrives without input
// and without a pass asked for (a unit plugged in, a second copy's call, the next automatic
// update check, the 30 s save) is taken up within it. Such a pass runs the logic alone; the window
// is drawn when the logic asks for passes, and otherwise at least this often.
constexpr milliseconds IDLE_WAIT{1000};
constexpr milliseconds IDLE_DRAW{5000};
// After input the window keeps drawing for a moment at the frame rate, so that what the input
// set going (a menu opening, a fold's animation, a hover text) is drawn to its end.
constexpr milliseconds LIVELY_FOR{750};
constexpr milliseconds FRAME{16};

// The storage key of the toolkit's per-widget memory.
constexpr std::string_view IMGUI_KEY = "imgui";

std::shared_ptr<spdlog::logger> shell_log() {
  auto l = spdlog::get("shell");
  return l ? l : spdlog::default_logger();
}

std::string& last_glfw_error() {
  static std::string text;
  return text;
}

void on_glfw_error(int code, const char* description) {
  last_glfw_error() = description ? description : "unknown windowing error";
  shell_log()->warn("windowing error {}: {}", code, last_glfw_error());
}

// GLFW's library state, released whatever the path out.
struct GlfwLibrary {
  bool ok = glfwInit() == GLFW_TRUE;
  ~GlfwLibrary() {
    if (ok) glfwTerminate();
  }
};

struct Window {
  GLFWwindow* handle = nullptr;
  // Input events received so far, counted by the window's callbacks.
  std::uint64_t events = 0;
  ~Window() {
    if (handle) glfwDestroyWindow(handle);
  }
};

// The GUI context with its two backends, torn down in reverse order.
struct Gui {
  bool platform = false;
  bool renderer = false;
  Gui() { ImGui::CreateContext(); }
  ~Gui() {
    if (renderer) ImGui_ImplOpenGL3_Shutdown();
    if (platform) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
};

// The shell's side of a pass: the input the toolkit gathered for it, and the window commands.
class CanvasViewport final : public Viewport {
 public:
  explicit CanvasViewport(Canvas& canvas) : canvas_(canvas) {}

  // Reads this pass's input once the toolkit's frame has begun. A close request stands until
  // the application cancels it.
  void begin_pass() {
    const ImGuiIO& io = ImGui::GetIO();
    const bool command = io.KeyCtrl && !io.KeyAlt && !io.KeySuper;
    input_ = Input{};
    input_.pointer_down = ImGui::IsAnyMouseDown();
    input_.typing = io.WantTextInput;
    input_.redo = command && ((io.KeyShift && ImGui::IsKeyPressed(GLFW_KEY_Z, false)) ||
                              (!io.KeyShift && ImGui::IsKeyPressed(GLFW_KEY_Y, false)));
    input_.undo = command && !io.KeyShift && ImGui::IsKeyPressed(GLFW_KEY_Z, false);
    input_.help = !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper && ImGui::IsKeyPressed(GLFW_KEY_F1, false);
    read_stop_keys(input_);
    input_.close_requested = canvas_.should_close();
    close_ = input_.close_requested;
  }

  // A pass that came without input and draws nothing: no toolkit frame runs, so that what the
  // toolkit keeps between frames (an open list or menu) stays as it was.
  void quiet_pass() {
    input_ = Input{};
    input_.close_requested = canvas_.should_close();
    close_ = input_.close_requested;
  }

  Input input() const override { return input_; }
  void take_space() override {
    ImGuiIO& io = ImGui::GetIO();
    // Held, but not newly pressed, for the views of this pass; and no space typed.
    io.KeysDownDuration[GLFW_KEY_SPACE] = io.DeltaTime > 0.0f ? io.DeltaTime : 0.001f;
    io.InputQueueCharacters.resize(static_cast<int>(
        std::remove(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end(), ImWchar(' ')) -
        io.InputQueueCharacters.begin()));
  }
  void request_repaint_after(milliseconds delay) override { asked = std::min(asked.value_or(delay), delay); }
  void come_forward() override { canvas_.come_forward(); }
  void cancel_close() override {
    close_ = false;
    canvas_.set_should_close(false);
  }
  void close() override {
    close_ = true;
    canvas_.set_should_close(true);
  }
  void open_url(std::string_view url) override {
    if (auto opened = opener_.open(url); !opened) failed(url, opened.error());
  }
  // Each drawn pass: an opener that ended without opening its address is told once. While one
  // runs, the passes keep coming, so that its end is seen without input.
  void watch_openers() {
    for (const auto& url : opener_.failed()) failed(url, "the opener found no browser");
    if (opener_.running() > 0) request_repaint_after(OPENER_WATCH);
  }

  bool closing() const { return close_; }
  // The soonest next pass the application asked for in this pass.
  std::optional<milliseconds> asked;

 private:
  Canvas& canvas_;
  Input input_;
  bool close_ = false;
  platform::browser::Opener opener_;

  static constexpr milliseconds OPENER_WATCH{250};
  void failed(std::string_view url, std::string_view why) {
    shell_log()->warn("the address {} could not be opened: {}", base::escaped(url), base::escaped(why));
    view::address_failed(url);
  }
};

}  // namespace

void read_stop_keys(Input& input) {
  // Every menu, list and dialog of the window is one of the toolkit's popups.
  input.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  input.space = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space), false);
  input.keys_taken =
      ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel) || ImGui::GetIO().WantTextInput;
}

namespace {

void save_all(App& app, Storage& storage) {
  app.save(storage);
  std::size_t size = 0;
  const char* ini = ImGui::SaveIniSettingsToMemory(&size);
  storage.set(IMGUI_KEY, std::string(ini, size));
  if (auto done = storage.flush(); !done)
    shell_log()->warn("the window storage could not be saved: {}", done.error().message());
  app.settings_written(storage.not_written());
}

void note_event(GLFWwindow* window) {
  if (auto* events = static_cast<std::uint64_t*>(glfwGetWindowUserPointer(window))) ++*events;
}

// Counts the window's input. Set before the toolkit's backend installs its own callbacks, which
// call these in turn.
void count_events(GLFWwindow* w, std::uint64_t& events) {
  glfwSetWindowUserPointer(w, &events);
  glfwSetCursorPosCallback(w, [](GLFWwindow* h, double, double) { note_event(h); });
  glfwSetMouseButtonCallback(w, [](GLFWwindow* h, int, int, int) { note_event(h); });
  glfwSetScrollCallback(w, [](GLFWwindow* h, double, double) { note_event(h); });
  glfwSetKeyCallback(w, [](GLFWwindow* h, int, int, int, int) { note_event(h); });
  glfwSetCharCallback(w, [](GLFWwindow* h, unsigned) { note_event(h); });
  glfwSetWindowFocusCallback(w, [](GLFWwindow* h, int) { note_event(h); });
  glfwSetCursorEnterCallback(w, [](GLFWwindow* h, int) { note_event(h); });
  glfwSetWindowSizeCallback(w, [](GLFWwindow* h, int, int) { note_event(h); });
  glfwSetWindowRefreshCallback(w, [](GLFWwindow* h) { note_event(h); });
  glfwSetWindowIconifyCallback(w, [](GLFWwindow* h, int) { note_event(h); });
  glfwSetWindowMaximizeCallback(w, [](GLFWwindow* h, int) { note_event(h); });
  glfwSetWindowContentScaleCallback(w, [](GLFWwindow* h, float, float) { note_event(h); });
}

// Fills the back buffer with the clear colour over the whole framebuffer; its size in pixels.
std::pair<int, int> clear(GLFWwindow* window) {
  int w = 0, h = 0;
  glfwGetFramebufferSize(window, &w, &h);
  glViewport(0, 0, w, h);
  const auto c = App::clear_color();
  glClearColor(c[0], c[1], c[2], c[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  return {w, h};
}

}  // namespace

// Declared in this order so that they are released in reverse: toolkit, window, library.
struct Canvas::Parts {
  GlfwLibrary library;
  Window window;
  std::optional<Gui> gui;
};

Canvas::Canvas(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
Canvas::~Canvas() = default;

std::expected<std::unique_ptr<Canvas>, std::string> Canvas::open(const Options& options) {
  glfwSetErrorCallback(on_glfw_error);
  auto parts = std::make_unique<Parts>();
  if (!parts->library.ok) return std::unexpected(last_glfw_error());

  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  // Shown once it has been cleared: a window mapped before its first swap shows whatever the
  // video memory held, old text of other windows among it.
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());

  GLFWwindow* handle = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (!handle) return std::unexpected(last_glfw_error());
  parts->window.handle = handle;
  glfwSetWindowSizeLimits(handle, options.min_width, options.min_height, GLFW_DONT_CARE, GLFW_DONT_CARE);
  if (!options.icon.empty()) {
    GLFWimage icon{static_cast<int>(options.icon.width), static_cast<int>(options.icon.height),
                   const_cast<unsigned char*>(options.icon.pixels.data())};
    glfwSetWindowIcon(handle, 1, &icon);
  }
  count_events(handle, parts->window.events);
  glfwMakeContextCurrent(handle);
  glfwSwapInterval(1);

  Gui& gui = parts->gui.emplace();
  ImGui::GetIO().IniFilename = nullptr;  // the per-widget memory lives in the storage instead
  gui.platform = ImGui_ImplGlfw_InitForOpenGL(handle, true);
  gui.renderer = ImGui_ImplOpenGL3_Init("#version 150");
  if (!gui.platform || !gui.renderer) return std::unexpected(std::string("the OpenGL renderer could not start"));

  float scale_x = 1.0f, scale_y = 1.0f;
  glfwGetWindowContentScale(handle, &scale_x, &scale_y);
  const float scale = std::max(scale_x, scale_y);
  theme::apply();
  theme::fonts(scale);
  theme::apply_spacing();
  glfwShowWindow(handle);
  clear(handle);
  glfwSwapBuffers(handle);
  return std::unique_ptr<Canvas>(new Canvas(std::move(parts)));
}

bool Canvas::should_close() const { return glfwWindowShouldClose(parts_->window.handle); }

bool Canvas::wait_events(milliseconds wait) const {
  const std::uint64_t before = parts_->window.events;
  if (wait <= milliseconds::zero()) {
    glfwPollEvents();
  } else {
    glfwWaitEventsTimeout(std::chrono::duration<double>(wait).count());
  }
  return parts_->window.events != before;
}

bool Canvas::hidden() const {
  GLFWwindow* w = parts_->window.handle;
  return glfwGetWindowAttrib(w, GLFW_ICONIFIED) == GLFW_TRUE || glfwGetWindowAttrib(w, GLFW_VISIBLE) == GLFW_FALSE;
}

namespace {

picture::Rgba read_pixels(int w, int h) {
  picture::Rgba out;
  if (w <= 0 || h <= 0) return out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.pixels.data());
  // OpenGL counts rows from the bottom.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  for (std::size_t y = 0; y < out.height / 2; ++y)
    std::swap_ranges(out.pixels.begin() + static_cast<std::ptrdiff_t>(y * row),
                     out.pixels.begin() + static_cast<std::ptrdiff_t>((y + 1) * row),
                     out.pixels.begin() + static_cast<std::ptrdiff_t>((out.height - 1 - y) * row));
  for (std::size_t i = 3; i < out.pixels.size(); i += 4) out.pixels[i] = 255;
  return out;
}

}  // namespace

void Canvas::frame(const std::function<void()>& draw, picture::Rgba* shot) {
  begin_frame();
  draw();
  end_frame(true, shot);
}

void Canvas::begin_frame() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
}

void Canvas::end_frame(bool show, picture::Rgba* shot) {
  if (!show) {
    ImGui::EndFrame();
    return;
  }
  ImGui::Render();
  const auto [w, h] = clear(parts_->window.handle);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  if (shot) *shot = read_pixels(w, h);
  glfwSwapBuffers(parts_->window.handle);
}

void Canvas::set_should_close(bool close) {
  glfwSetWindowShouldClose(parts_->window.handle, close ? GLFW_TRUE : GLFW_FALSE);
}

void Canvas::hide() { glfwHideWindow(parts_->window.handle); }

void Canvas::come_forward() {
  GLFWwindow* w = parts_->window.handle;
  // Restoring also takes a maximised window back to its normal size: only a minimised one is.
  if (glfwGetWindowAttrib(w, GLFW_ICONIFIED) == GLFW_TRUE) glfwRestoreWindow(w);
  glfwShowWindow(w);
  glfwFocusWindow(w);
  glfwRequestWindowAttention(w);
}

std::expected<void, std::string> run(const Options& options, const Creator& creator) {
  auto opened = Canvas::open(options);
  if (!opened) return std::unexpected(opened.error());
  Canvas& canvas = **opened;

  Storage storage = options.storage_file ? Storage::open(*options.storage_file) : Storage::in_memory();
  if (auto ini = storage.toolkit_memory()) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());

  std::unique_ptr<App> app = creator(storage);
  // A file set aside leaves what could be read only in memory: written back at once, not at the
  // first periodic save.
  if (storage.damaged()) save_all(*app, storage);
  auto last_save = Clock::now();
  CanvasViewport viewport(canvas);
  // The first passes come at once: the layout settles over a few frames.
  auto lively_until = Clock::now() + LIVELY_FOR;
  milliseconds wait{0};
  auto drawn_at = Clock::now();
  bool asked_before = true;
  for (;;) {
    const bool input = canvas.wait_events(wait);
    if (input) lively_until = Clock::now() + LIVELY_FOR;
    viewport.asked.reset();
    const auto now = Clock::now();
    // The pass after the last one asked for draws too, so that the settled state is shown.
    const bool draws = input || now < lively_until || asked_before || now - drawn_at >= IDLE_DRAW;

    // The toolkit's frame begins before `logic`, which reads the pass's input, and is shown
    // only when the window is visible: `logic` runs also while it is hidden.
    if (draws) {
      canvas.begin_frame();
      viewport.begin_pass();
      viewport.watch_openers();
    } else {
      viewport.quiet_pass();
    }
    app->logic(viewport);
    if (viewport.closing()) {
      if (draws) canvas.end_frame(false);
      break;
    }
    const bool visible = draws && !canvas.hidden();
    if (visible) {
      app->before_ui();
      app->ui(viewport);
      drawn_at = now;
    }
    if (draws) canvas.end_frame(visible);
    asked_before = viewport.asked.has_value();
    // An idle window draws nothing more until input comes or the application asks for a pass.
    wait = viewport.asked.value_or(IDLE_WAIT);
    if (Clock::now() < lively_until) wait = std::min(wait, FRAME);

    if (Clock::now() - last_save >= App::auto_save_interval()) {
      const bool said = app->settings_not_written().has_value();
      save_all(*app, storage);
      last_save = Clock::now();
      // The status line follows at the next pass rather than at the next idle draw.
      if (app->settings_not_written().has_value() != said) asked_before = true;
    }
  }
  // The window goes at once: what the exit still does (the amplifiers' last writes, an update's
  // install) takes seconds, during which a window left on the screen would look hung.
  canvas.hide();
  save_all(*app, storage);
  app->on_exit();
  // Only written when the exit step changed something (the notes of a just-finished update).
  save_all(*app, storage);
  return {};
}

}  // namespace app::shell
