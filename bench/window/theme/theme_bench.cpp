// One frame of the tools panel as the themed blocks draw it (7 step cards, a 9-row band table,
// 3 callouts) against the same widgets drawn with the toolkit's plain ones in the same run: each
// card and callout a filled, outlined box painted behind its content, a foldable header with
// the step's number and, folded, its summary. The ratio of the two is the cost of the theme
// (aim: at most 1.5).
#include <benchmark/benchmark.h>

#include <string>

#include "test_support/view_harness.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"

namespace {

using namespace app::theme;

constexpr const char* TITLES[7] = {"Connection", "Raw measurement", "Target", "Final measurement",
                                   "Placement", "EQ tools", "Sub"};
constexpr const char* IDS[7] = {"measure-setup", "measure-raw", "measure-target", "measure-final",
                                "placement", "eq-tools", "sub"};
constexpr const char* FREQUENCIES[9] = {"31 Hz", "63 Hz", "125 Hz", "250 Hz", "500 Hz", "1k Hz", "2k Hz", "4k Hz", "8k Hz"};

void themed() {
  for (int i = 0; i < 7; ++i) {
    StepHeader header{.summary = std::string("Done"), .number = static_cast<unsigned>(i + 1), .current = i == 1,
                      .numbered = false};
    step_card_forced(header, TITLES[i], IDS[i], i < 3, std::nullopt, [&] {
      hint("Settings are written after the last change.");
      if (i == 5) {
        table("bands", 3, [] {
          for (const char* f : FREQUENCIES) {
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

// A box of the toolkit's own frame colours painted behind content once its size is known, as a
// plain toolkit program frames a group; a splitter per level of nesting, kept from frame to frame.
template <class F>
void plain_box(ImDrawListSplitter& splitter, ImU32 fill, ImU32 border, F&& content) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  splitter.Split(dl, 2);
  splitter.SetCurrentChannel(dl, 1);
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max(min.x + ImGui::GetContentRegionAvail().x, ImGui::GetItemRectMax().y);
  splitter.SetCurrentChannel(dl, 0);
  const float rounding = ImGui::GetStyle().ChildRounding;
  dl->AddRectFilled(min, max, fill, rounding);
  dl->AddRect(min, max, border, rounding);
  splitter.Merge(dl);
}

struct Splitters {
  ImDrawListSplitter card, callout;
};

void plain(Splitters& split) {
  const ImU32 fill = ImGui::GetColorU32(ImGuiCol_FrameBg);
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border);
  for (int i = 0; i < 7; ++i) {
    ImGui::PushID(IDS[i]);
    plain_box(split.card, fill, border, [&] {
      ImGui::Text("%d", i + 1);
      ImGui::SameLine();
      const bool open = ImGui::TreeNodeEx(
          TITLES[i], ImGuiTreeNodeFlags_NoTreePushOnOpen | (i < 3 ? ImGuiTreeNodeFlags_DefaultOpen : 0));
      if (!open) {
        ImGui::SameLine();
        ImGui::TextDisabled("Done");
        return;
      }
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
        ImGui::EndTable();
      }
      if (i == 1) {
        const ImVec4 tones[3] = {ImVec4(0.1f, 0.4f, 0.8f, 1.0f), ImVec4(0.7f, 0.4f, 0.0f, 1.0f),
                                 ImVec4(0.8f, 0.2f, 0.2f, 1.0f)};
        const char* texts[3] = {"Put the microphone at ear height.", "One amplifier is not restored yet.",
                                "The microphone receives no signal."};
        for (int k = 0; k < 3; ++k) {
          ImVec4 wash = tones[k];
          wash.w = 0.08f;
          plain_box(split.callout, ImGui::GetColorU32(wash), ImGui::GetColorU32(tones[k]),
                    [&] { ImGui::TextColored(tones[k], "%s", texts[k]); });
        }
        ImGui::Button("Measure");
        ImGui::SameLine();
        ImGui::Button("Cancel");
      }
    });
    ImGui::PopID();
  }
}

void frame_of(benchmark::State& state, view_test::Harness::Draw draw) {
  view_test::Harness h(std::move(draw), {.body_px = 17.0f, .record = false});
  h.frames(30);
  for (auto _ : state) h.frame();
}

void BM_ToolsPanelPlainWidgets(benchmark::State& state) {
  Splitters split;
  frame_of(state, [&] { plain(split); });
}
BENCHMARK(BM_ToolsPanelPlainWidgets)->Unit(benchmark::kMicrosecond);

void BM_ToolsPanelThemedBlocks(benchmark::State& state) { frame_of(state, themed); }
BENCHMARK(BM_ToolsPanelThemedBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
