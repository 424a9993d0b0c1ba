// The layers of the source tree hold: no include runs from a lower layer up, and only the window
// sees the GUI toolkit. Read from the sources themselves, so that a new file is checked the day it
// is added.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = VELAMO_SOURCE_ROOT;

// base < ampwire < the subsystems' folders < the application < the window < the program.
enum Layer { Base, Ampwire, Subsystem, Application, Window, Program };
constexpr const char* LAYER_NAMES[] = {"base", "ampwire", "subsystems", "app", "window", "main"};

// The layer of a file by where it lives, the program's folders named by their first component.
std::optional<Layer> layer_of(const fs::path& relative) {
  const auto first = relative.begin()->string();
  if (first == "base") return Base;
  if (first == "ampwire") return Ampwire;
  if (first != "src") return std::nullopt;
  const auto second = std::next(relative.begin())->string();
  if (second == "main.cpp") return Program;
  if (second == "app") return Application;
  if (second == "window") return Window;
  return Subsystem;
}

// The layer of an included path, rooted at src/, base/ or ampwire/ as the build's include folders are.
std::optional<Layer> layer_of_include(const fs::path& includer, const std::string& include) {
  if (fs::exists(includer.parent_path() / include)) return layer_of(fs::relative(includer.parent_path() / include, ROOT));
  const auto first = fs::path(include).begin()->string();
  if (first == "base") return Base;
  if (first == "ampwire") return Ampwire;
  if (fs::exists(ROOT / "src" / include)) return layer_of(fs::path("src") / include);
  return std::nullopt;
}

struct Include {
  fs::path file;
  std::string target;
  bool toolkit = false;
};

std::vector<Include> includes_under(const fs::path& folder) {
  static const std::regex quoted(R"re(^\s*#\s*include\s+"([^"]+)")re");
  static const std::regex toolkit(R"re(^\s*#\s*include\s+[<"]((imgui|GLFW/|backends/imgui)[^>"]*)[>"])re");
  std::vector<Include> out;
  for (const auto& entry : fs::recursive_directory_iterator(ROOT / folder)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
      if (std::regex_search(line, m, toolkit)) out.push_back({entry.path(), m[1].str(), true});
      else if (std::regex_search(line, m, quoted)) out.push_back({entry.path(), m[1].str(), false});
    }
  }
  return out;
}

std::vector<Include> program_includes() {
  std::vector<Include> all;
  for (const char* folder : {"base/base", "ampwire/ampwire", "src"}) {
    auto some = includes_under(folder);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

TEST(Layers, NoIncludeRunsFromALowerLayerUp) {
  const auto includes = program_includes();
  ASSERT_GT(includes.size(), 1000u) << "the sources were not found under " << ROOT;
  std::vector<std::string> upward;
  for (const auto& inc : includes) {
    if (inc.toolkit) continue;
    const auto from = layer_of(fs::relative(inc.file, ROOT));
    const auto to = layer_of_include(inc.file, inc.target);
    if (from && to && *to > *from)
      upward.push_back(fs::relative(inc.file, ROOT).string() + " (" + LAYER_NAMES[*from] + ") includes " + inc.target +
                       " (" + LAYER_NAMES[*to] + ")");
  }
  EXPECT_TRUE(upward.empty()) << [&] {
    std::string s;
    for (const auto& u : upward) s += u + "\n";
    return s;
  }();
}

TEST(Layers, OnlyTheWindowSeesTheToolkit) {
  std::vector<std::string> outside;
  for (const auto& inc : program_includes()) {
    if (!inc.toolkit) continue;
    const auto relative = fs::relative(inc.file, ROOT);
    if (layer_of(relative) != Window) outside.push_back(relative.string() + " includes " + inc.target);
  }
  EXPECT_TRUE(outside.empty()) << [&] {
    std::string s;
    for (const auto& o : outside) s += o + "\n";
    return s;
  }();
}

// The classifier itself, on paths of each layer.
TEST(Layers, EachFolderHasItsLayer) {
  struct Case {
    const char* path;
    Layer layer;
  };
  for (const auto& c : {Case{"base/base/numbers.hpp", Base}, Case{"ampwire/ampwire/client.hpp", Ampwire},
                        Case{"src/measure/dsp.hpp", Subsystem}, Case{"src/app/app.hpp", Application},
                        Case{"src/window/theme.hpp", Window}, Case{"src/main.cpp", Program}}) {
    EXPECT_EQ(layer_of(c.path), c.layer) << c.path;
  }
}

}  // namespace
