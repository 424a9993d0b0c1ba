/*
 * Runs one App in a GLFW window drawn by Dear ImGui over OpenGL. `run` builds the library, window,
 * storage, GUI context and App in that order, and their destructors release them in reverse on
 * every return, so the GL context outlives the GUI backends that use it. Each turn of the loop
 * then waits for events, runs the logic, draws if the window can be seen, and saves when the
 * interval has passed. The App sets the pace of the loop through the viewport it is handed.
 */
#include "app/shell.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>

#include <spdlog/spdlog.h>

#include "app/theme.hpp"

namespace app::shell {
namespace {

using Clock = std::chrono::steady_clock;

// The storage key of the toolkit's per-widget memory.
constexpr std::string_view IMGUI_KEY = "imgui";

std::shared_ptr<spdlog::logger> shell_log() {
  auto l = spdlog::get("shell");
  return l ? l : spdlog::default_logger();
}

// Holds the latest error only. The text is copied because GLFW does not promise that its
// description outlives the callback; `run` returns it when start-up fails.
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
  ~Window() {
    if (handle) glfwDestroyWindow(handle);
  }
};

// The GUI context with its two backends, torn down in reverse order.
struct Gui {
  // Set from each backend's init result, so that after a partial start only the backends that came
  // up are shut down.
  bool platform = false;
  bool renderer = false;
  Gui() { ImGui::CreateContext(); }
  ~Gui() {
    if (renderer) ImGui_ImplOpenGL3_Shutdown();
    if (platform) ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
  }
};

class GlfwViewport final : public Viewport {
 public:
  explicit GlfwViewport(GLFWwindow* window) : window_(window) {}
  void request_repaint_after(std::chrono::milliseconds delay) override {
    // The shortest delay asked for in a turn wins: requests of 500 ms and 100 ms leave 100, and
    // one longer than the current wait changes nothing.
    wait = std::min(wait, delay);
  }
  void come_forward() override {
    // Restored and shown first, since a minimised or hidden window cannot take the focus; the
    // attention request still signals the user where the system refuses it.
    glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
    glfwRequestWindowAttention(window_);
  }
  std::chrono::milliseconds wait{App::REPAINT_AFTER};

 private:
  GLFWwindow* window_;
};

void save_all(App& app, Storage& storage) {
  app.save(storage);
  std::size_t size = 0;
  const char* ini = ImGui::SaveIniSettingsToMemory(&size);
  // The text belongs to ImGui, so it is copied with its size. A failed flush is only logged: the
  // storage stays marked as changed and the next save tries again.
  storage.set(IMGUI_KEY, std::string(ini, size));
  if (auto done = storage.flush(); !done)
    shell_log()->warn("the window storage could not be saved: {}", done.error().message());
}

}  // namespace

std::expected<void, std::string> run(const Options& options, const Creator& creator) {
  // Set before `glfwInit`, which GLFW allows, so that a failed initialisation also leaves its text
  // to return.
  glfwSetErrorCallback(on_glfw_error);
  GlfwLibrary library;
  if (!library.ok) return std::unexpected(last_glfw_error());

  // Hints act only on windows created after them. macOS grants a 3.x context only as core profile
  // and forward-compatible.
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_MAXIMIZED, options.maximized ? GLFW_TRUE : GLFW_FALSE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());

  Window window;
  window.handle =
      glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (!window.handle) return std::unexpected(last_glfw_error());
  glfwSetWindowSizeLimits(window.handle, options.min_width, options.min_height, GLFW_DONT_CARE,
                          GLFW_DONT_CARE);
  if (!options.icon.empty()) {
    GLFWimage icon{static_cast<int>(options.icon.width), static_cast<int>(options.icon.height),
                   const_cast<unsigned char*>(options.icon.pixels.data())};
    glfwSetWindowIcon(window.handle, 1, &icon);
  }
  glfwMakeContextCurrent(window.handle);
  glfwSwapInterval(1);

  Storage storage = options.storage_file ? Storage::open(*options.storage_file) : Storage::in_memory();

  Gui gui;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the per-widget memory lives in the storage instead
  if (auto ini = storage.get(IMGUI_KEY)) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());
  gui.platform = ImGui_ImplGlfw_InitForOpenGL(window.handle, true);
  gui.renderer = ImGui_ImplOpenGL3_Init("#version 150");
  if (!gui.platform || !gui.renderer) return std::unexpected(std::string("the OpenGL renderer could not start"));

  float scale_x = 1.0f, scale_y = 1.0f;
  glfwGetWindowContentScale(window.handle, &scale_x, &scale_y);
  theme::fonts(std::max(scale_x, scale_y));

  App app = creator(storage);
  auto last_save = Clock::now();
  GlfwViewport viewport(window.handle);
  while (!glfwWindowShouldClose(window.handle)) {
    glfwWaitEventsTimeout(std::chrono::duration<double>(viewport.wait).count());
    // Reset after the wait and before the logic, so a short delay asked for in this turn shapes
    // the next wait only.
    viewport.wait = App::REPAINT_AFTER;

    app.logic(viewport);

    const bool hidden = glfwGetWindowAttrib(window.handle, GLFW_ICONIFIED) == GLFW_TRUE ||
                        glfwGetWindowAttrib(window.handle, GLFW_VISIBLE) == GLFW_FALSE;
    // A minimised or hidden window skips drawing alone; logic and periodic saves go on.
    if (!hidden) {
      ImGui_ImplOpenGL3_NewFrame();
      ImGui_ImplGlfw_NewFrame();
      ImGui::NewFrame();
      app.ui();
      ImGui::Render();
      int w = 0, h = 0;
      // The viewport needs pixels, which differ from the window's size on high-density displays.
      glfwGetFramebufferSize(window.handle, &w, &h);
      glViewport(0, 0, w, h);
      const auto c = App::clear_color();
      glClearColor(c[0], c[1], c[2], c[3]);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
      glfwSwapBuffers(window.handle);
    }

    if (Clock::now() - last_save >= App::auto_save_interval()) {
      save_all(app, storage);
      last_save = Clock::now();
    }
  }
  // Saved before the exit step, so the state is already stored whatever that step does.
  save_all(app, storage);
  app.on_exit();
  // Only written when the exit step changed something (the notes of a just-finished update).
  save_all(app, storage);
  return {};
}

}  // namespace app::shell
