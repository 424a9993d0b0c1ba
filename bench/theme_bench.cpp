// One frame of the tools panel as the themed blocks draw it (7 step cards, a 9-row band table,
// 3 callouts) against the same content drawn with the toolkit's plain widgets in the same run:
// the ratio of the two is the cost of the theme (aim: at most 1.5).
#include <benchmark/benchmark.h>

#include <string>

#include "app/theme_blocks.hpp"
#include "app/theme_cards.hpp"
#include "test_support/view_harness.hpp"

namespace {

using namespace app::theme;

// Titles and ids are read by the same index in both drawings, so the two arrays must keep one
// order; the bodies also pick cards by position: index 1 gets the messages and buttons, index 5
// the band table.
constexpr const char* TITLES[7] = {"Connection", "Raw measurement", "Target", "Final measurement",
                                   "Placement", "EQ tools", "Sub"};
constexpr const char* IDS[7] = {"measure-setup", "measure-raw", "measure-target", "measure-final",
                                "placement", "eq-tools", "sub"};
constexpr const char* FREQUENCIES[9] = {"31 Hz", "63 Hz", "125 Hz", "250 Hz", "500 Hz", "1k Hz", "2k Hz", "4k Hz", "8k Hz"};

void themed() {
  for (int i = 0; i < 7; ++i) {
    // Numbers count from 1 while i counts from 0, so the current card, i == 1, carries number 2.
    StepHeader header{.summary = std::string("Done"), .number = static_cast<unsigned>(i + 1), .current = i == 1,
                      .numbered = false};
    // The body captures i by reference, so it has to run within this call and not be stored for
    // later.
    step_card_forced(header, TITLES[i], IDS[i], i < 3, std::nullopt, [&] {
      hint("Settings are written after the last change.");
      if (i == 5) {
        table("bands", 3, [] {
          for (const char* f : FREQUENCIES) {
            // A row needs one TableNextColumn per cell, the first included; the three calls match
            // the table's 3 columns, and a fourth would wrap onto a new row.
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            styled_label(f, tokens_of().static_text);
            ImGui::TableNextColumn();
            styled_label("Q 0.71", tokens_of().static_text);
            ImGui::TableNextColumn();
            table_last_cell([] { status_text(Tone::Neutral, "0.0 dB"); });
          }
        });
      }
      if (i == 1) {
        callout(Tone::Information, [] { ImGui::TextUnformatted("Put the microphone at ear height."); });
        callout(Tone::Warning, [] { ImGui::TextUnformatted("One amplifier is not restored yet."); });
        callout(Tone::Danger, [] { ImGui::TextUnformatted("The microphone receives no signal."); });
        action_row([] {
          primary_button("Measure");
          secondary_button("Cancel");
        });
      }
    });
  }
  (void)take_folded_height();
  (void)take_opened_step();
}

// The baseline of the ratio: a text or widget changed in one drawing has to change in the other,
// or the ratio no longer measures the theme alone.
void plain() {
  for (int i = 0; i < 7; ++i) {
    ImGui::PushID(IDS[i]);
    ImGui::BeginGroup();
    // DefaultOpen counts only until ImGui has stored a state for the header. CollapsingHeader
    // pushes nothing onto the tree stack, so no TreePop follows.
    if (ImGui::CollapsingHeader(TITLES[i], i < 3 ? ImGuiTreeNodeFlags_DefaultOpen : 0)) {
      ImGui::TextDisabled("Settings are written after the last change.");
      if (i == 5 && ImGui::BeginTable("bands", 3, ImGuiTableFlags_RowBg)) {
        for (const char* f : FREQUENCIES) {
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          ImGui::TextUnformatted(f);
          ImGui::TableNextColumn();
          ImGui::TextUnformatted("Q 0.71");
          ImGui::TableNextColumn();
          ImGui::TextUnformatted("0.0 dB");
        }
        // EndTable may be called only when BeginTable returned true, hence its place inside the
        // branch.
        ImGui::EndTable();
      }
      if (i == 1) {
        // TextColored takes a printf format, so a percent sign in these texts would have to be
        // doubled.
        ImGui::TextColored(ImVec4(0.1f, 0.4f, 0.8f, 1.0f), "Put the microphone at ear height.");
        ImGui::TextColored(ImVec4(0.7f, 0.4f, 0.0f, 1.0f), "One amplifier is not restored yet.");
        ImGui::TextColored(ImVec4(0.8f, 0.2f, 0.2f, 1.0f), "The microphone receives no signal.");
        ImGui::Button("Measure");
        ImGui::SameLine();
        ImGui::Button("Cancel");
      }
    }
    // EndGroup and PopID stay outside the branch because their counterparts run for folded headers
    // too.
    ImGui::EndGroup();
    ImGui::PopID();
  }
}

void frame_of(benchmark::State& state, void (*draw)()) {
  view_test::Harness h(draw, {.body_px = 17.0f, .record = false});
  // These frames run before the timed loop, which keeps first-use work such as creating the
  // window's state out of the result.
  h.frames(30);
  for (auto _ : state) h.frame();
}

void BM_ToolsPanelPlainWidgets(benchmark::State& state) { frame_of(state, plain); }
BENCHMARK(BM_ToolsPanelPlainWidgets)->Unit(benchmark::kMicrosecond);

void BM_ToolsPanelThemedBlocks(benchmark::State& state) { frame_of(state, themed); }
BENCHMARK(BM_ToolsPanelThemedBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
