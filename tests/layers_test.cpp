// The layers of the source tree hold: no include runs from a lower layer up, the subsystems'
// folders include each other in one order only, and only the window sees the GUI toolkit. Read
// from the sources themselves, so that a new file is checked the day it is added.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path ROOT = VELAMO_SOURCE_ROOT;

// base < ampwire < the subsystems' folders < the application < the window < the program.
enum Layer { Base, Ampwire, Subsystem, Application, Window, Program };
constexpr const char* LAYER_NAMES[] = {"base", "ampwire", "subsystems", "app", "window", "main"};

// The subsystems' folders under src/, lowest first: a folder includes only the folders before it.
constexpr std::array<std::string_view, 13> SUBSYSTEMS = {
    "platform", "text", "process", "update", "response", "design", "align",
    "products", "system", "link", "measure", "autoeq", "report"};

// The folders inside the application and inside the window, lowest first, in the same way; ""
// stands for the files at the top of the folder. The application's own files (its state, the
// modules only it uses) come after its folders, its actions on them last. The window's top files
// (the main window and the views that several folders share) are in no order.
constexpr std::array<std::string_view, 6> APP_FOLDERS = {"device", "measure", "kept", "systems", "", "actions"};
constexpr std::array<std::string_view, 7> WINDOW_FOLDERS = {
    "theme", "systems_view", "graphs", "cards", "dialogs", "view", "ui"};

// Where a file sits: its layer and, for a subsystem, its folder under src/.
struct Place {
  Layer layer;
  std::string folder;
};

// The place of a file by where it lives, the program's folders named by their first component.
std::optional<Place> place_of(const fs::path& relative) {
  const auto first = relative.begin()->string();
  if (first == "base") return Place{Base, first};
  if (first == "ampwire") return Place{Ampwire, first};
  if (first != "src") return std::nullopt;
  const auto second = std::next(relative.begin())->string();
  if (second == "main.cpp") return Place{Program, second};
  if (second == "app") return Place{Application, second};
  if (second == "window") return Place{Window, second};
  return Place{Subsystem, second};
}

std::optional<Layer> layer_of(const fs::path& relative) {
  const auto place = place_of(relative);
  if (!place) return std::nullopt;
  return place->layer;
}

// The place of an included path, rooted at src/, base/ or ampwire/ as the build's include folders are.
std::optional<Place> place_of_include(const fs::path& includer, const std::string& include) {
  if (fs::exists(includer.parent_path() / include)) return place_of(fs::relative(includer.parent_path() / include, ROOT));
  const auto first = fs::path(include).begin()->string();
  if (first == "base") return Place{Base, first};
  if (first == "ampwire") return Place{Ampwire, first};
  if (fs::exists(ROOT / "src" / include)) return place_of(fs::path("src") / include);
  return std::nullopt;
}

// A subsystem folder's rank in SUBSYSTEMS; nothing for a folder the order does not name.
std::optional<std::size_t> rank_of(std::string_view folder) {
  const auto at = std::find(SUBSYSTEMS.begin(), SUBSYSTEMS.end(), folder);
  if (at == SUBSYSTEMS.end()) return std::nullopt;
  return static_cast<std::size_t>(at - SUBSYSTEMS.begin());
}

// The folder below src/app/ or src/window/ that a file is in, "" for a file at their top.
std::string inner_folder(const fs::path& relative) {
  const std::vector<fs::path> parts(relative.begin(), relative.end());
  return parts.size() > 3 ? parts[2].string() : std::string();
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

// The findings, one a line.
std::string lines(const std::vector<std::string>& list) {
  std::string s;
  for (const auto& l : list) s += l + "\n";
  return s;
}

TEST(Layers, NoIncludeRunsFromALowerLayerUp) {
  const auto includes = program_includes();
  ASSERT_GT(includes.size(), 1000u) << "the sources were not found under " << ROOT;
  std::vector<std::string> upward;
  for (const auto& inc : includes) {
    if (inc.toolkit) continue;
    const auto from = layer_of(fs::relative(inc.file, ROOT));
    const auto to = place_of_include(inc.file, inc.target);
    if (from && to && to->layer > *from)
      upward.push_back(fs::relative(inc.file, ROOT).string() + " (" + LAYER_NAMES[*from] + ") includes " + inc.target +
                       " (" + LAYER_NAMES[to->layer] + ")");
  }
  EXPECT_TRUE(upward.empty()) << lines(upward);
}

TEST(Layers, SubsystemsIncludeOnlyTheFoldersBeforeThem) {
  std::vector<std::string> wrong;
  for (const auto& inc : includes_under("src")) {
    if (inc.toolkit) continue;
    const auto from = place_of(fs::relative(inc.file, ROOT));
    const auto to = place_of_include(inc.file, inc.target);
    if (!from || !to || from->layer != Subsystem || to->layer != Subsystem || from->folder == to->folder) continue;
    const auto from_rank = rank_of(from->folder), to_rank = rank_of(to->folder);
    if (from_rank && to_rank && *to_rank < *from_rank) continue;
    wrong.push_back(fs::relative(inc.file, ROOT).string() + " (" + from->folder + ") includes " + inc.target + " (" +
                    to->folder + ")" +
                    (from_rank && to_rank ? ", which comes later in the order" : ", one of two folders the order does not name"));
  }
  EXPECT_TRUE(wrong.empty()) << lines(wrong);
}

// Inside the application and the window, a folder includes only those before it in its order.
TEST(Layers, TheApplicationsAndTheWindowsFoldersIncludeOnlyThoseBeforeThem) {
  std::vector<std::string> wrong;
  for (const auto& [top, order] : {std::pair{"app", std::span<const std::string_view>(APP_FOLDERS)},
                                   std::pair{"window", std::span<const std::string_view>(WINDOW_FOLDERS)}}) {
    for (const auto& inc : includes_under(fs::path("src") / top)) {
      if (inc.toolkit) continue;
      // The program's includes are rooted at src/.
      const auto to_file = fs::path("src") / inc.target;
      if (*std::next(to_file.begin()) != top || !fs::exists(ROOT / to_file)) continue;
      const auto from_file = fs::relative(inc.file, ROOT);
      const auto from = inner_folder(from_file), into = inner_folder(to_file);
      if (from == into) continue;
      const auto from_rank = std::find(order.begin(), order.end(), from);
      const auto to_rank = std::find(order.begin(), order.end(), into);
      if (from_rank == order.end() || to_rank == order.end() || to_rank < from_rank) continue;
      wrong.push_back(from_file.string() + " includes " + inc.target + ", which comes later in " + top + "'s order");
    }
  }
  EXPECT_TRUE(wrong.empty()) << lines(wrong);
}

// Every subsystem folder under src/ has its place in the order, and the order names no folder
// that is gone.
TEST(Layers, TheOrderNamesEverySubsystemFolder) {
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(ROOT / "src"))
    if (entry.is_directory() && place_of(fs::path("src") / entry.path().filename())->layer == Subsystem)
      folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  std::vector<std::string> named(SUBSYSTEMS.begin(), SUBSYSTEMS.end());
  std::sort(named.begin(), named.end());
  EXPECT_EQ(folders, named);
}

// Beside its folders, src/ holds the program's main.cpp and its build file only: any other file
// there would stand in no folder, so in no layer's order.
TEST(Layers, TheTopOfTheSourcesHoldsOnlyTheProgram) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(ROOT / "src"))
    if (!entry.is_directory()) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"CMakeLists.txt", "main.cpp"}));
}

TEST(Layers, OnlyTheWindowSeesTheToolkit) {
  std::vector<std::string> outside;
  for (const auto& inc : program_includes()) {
    if (!inc.toolkit) continue;
    const auto relative = fs::relative(inc.file, ROOT);
    if (layer_of(relative) != Window) outside.push_back(relative.string() + " includes " + inc.target);
  }
  EXPECT_TRUE(outside.empty()) << lines(outside);
}

// Every folder inside the application and the window has its place in their orders.
TEST(Layers, TheInnerOrdersNameEveryFolder) {
  for (const auto& [top, order] : {std::pair{"app", std::span<const std::string_view>(APP_FOLDERS)},
                                   std::pair{"window", std::span<const std::string_view>(WINDOW_FOLDERS)}}) {
    std::vector<std::string> folders;
    for (const auto& entry : fs::directory_iterator(ROOT / "src" / top))
      if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    std::sort(folders.begin(), folders.end());
    std::vector<std::string> named;
    for (const auto folder : order)
      if (!folder.empty()) named.emplace_back(folder);
    std::sort(named.begin(), named.end());
    EXPECT_EQ(folders, named) << top;
  }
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
