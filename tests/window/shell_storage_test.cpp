// What the window storage hands to the toolkit at start, loaded into a real toolkit context: a
// stored file must never keep the program from starting.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>
#include <regex>
#include <utility>

#include "app/storage.hpp"
#include "test_support/files.hpp"
#include "test_support/view_harness.hpp"

namespace fs = std::filesystem;

namespace {

static_assert(IMGUI_TABLE_MAX_COLUMNS == 64, "the storage's check assumes the toolkit's column limit");

// A table whose stored order, sort and visibility the toolkit applies when it is drawn.
// In a window of its own: the harness's window keeps no settings, nor would its tables.
void sortable_table() {
  ImGui::Begin("Units");
  constexpr ImGuiTableFlags flags = ImGuiTableFlags_Sortable | ImGuiTableFlags_Reorderable |
                                    ImGuiTableFlags_Hideable | ImGuiTableFlags_Resizable;
  if (ImGui::BeginTable("units", 3, flags)) {
    ImGui::TableSetupColumn("Serial");
    ImGui::TableSetupColumn("Product");
    ImGui::TableSetupColumn("Side", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::TextUnformatted("A1");
    // As a click on a header would: the table's settings are then kept.
    ImGui::GetCurrentTable()->IsSettingsDirty = true;
    ImGui::EndTable();
  }
  ImGui::End();
}

view_test::Options own_window() {
  view_test::Options o;
  o.window = false;
  return o;
}

fs::path stored(const fs::path& dir, std::string_view json) {
  const auto file = dir / app::Storage::FILE_NAME;
  std::ofstream(file, std::ios::binary) << json;
  return file;
}

// A fresh toolkit loading the file as the window shell does at start (the harness's context is
// current only inside its frames), then passes that create and draw the table, which is when the
// toolkit applies its stored settings.
void load_and_draw(const fs::path& file) {
  bool loaded = false;
  view_test::Harness h([&] {
    if (!std::exchange(loaded, true)) {
      if (auto ini = app::Storage::open(file).toolkit_memory()) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());
    }
    sortable_table();
  }, own_window());
  h.frames(3);
}

std::string saved_by_the_toolkit() {
  std::string saved;
  view_test::Harness h([&] {
    sortable_table();
    saved = ImGui::SaveIniSettingsToMemory();
  }, own_window());
  h.frames(3);
  return saved;
}

TEST(StorageToolkit, WhatTheToolkitSavedComesBackWhole) {
  const std::string saved = saved_by_the_toolkit();
  ASSERT_NE(saved.find("[Table][0x"), std::string::npos) << saved;
  EXPECT_EQ(app::checked_toolkit_memory(saved), saved);
}

TEST(StorageToolkit, HostileStoredTablesAreDroppedBeforeTheToolkitSeesThem) {
  test_support::TempFolder folder{"storage-ui"};
  const std::string saved = saved_by_the_toolkit();
  std::smatch header;
  ASSERT_TRUE(std::regex_search(saved, header, std::regex(R"(\[Table\]\[(0x[0-9A-F]{8}),3\])"))) << saved;
  const std::string id = header[1];

  // The file that crashed every start, and the drawn table's own id with counts, orders
  // and sort ranks out of range.
  const std::string hostile[] = {
      R"({"imgui":"[Table][0x12345678,200000000]\n"})",
      R"({"imgui":"[Table][)" + id + R"(,-5]\nColumn 0 Order=0\n"})",
      R"({"imgui":"[Table][)" + id + R"(,3]\nColumn 0 Order=100\nColumn 1 Order=-7 Sort=-3v\nColumn 2 Sort=90^\n"})",
      R"({"imgui":"[Table][)" + id + R"(,3]\nRefScale=nan\nColumn 0 Weight=inf Width=-4\n"})",
      R"({"imgui":"[Window][Debug##Default]\nPos=99999999999,5\nSize=-99999999999,5\n"})",
  };
  for (const auto& json : hostile) {
    SCOPED_TRACE(json);
    load_and_draw(stored(folder.path(), json));
  }
  EXPECT_EQ(app::Storage::open(stored(folder.path(), hostile[0])).toolkit_memory(), "");
}

}  // namespace
