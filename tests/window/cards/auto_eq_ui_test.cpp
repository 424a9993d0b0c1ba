// The automatic-EQ block and the proposal bar driven headless: each state of the block with what
// its buttons ask, and the bar's labels, its disabled "Accept" and the step-shift note.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include "shown.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "window/cards/auto_eq.hpp"
#include "window/cards/auto_eq_ui_texts.hpp"
#include "window/theme/theme_blocks.hpp"

namespace {

using namespace app::measure_view;
using view_test::Harness;
using cards_test::has;

TEST(AutoEqBlockUi, EachStateAndWhatItsButtonsAsk) {
  test_support::Language en;
  BlockShown shown;
  BlockAsk ask = BlockAsk::Nothing;
  Harness h([&] {
    const auto a = auto_eq_block(shown);
    if (a != BlockAsk::Nothing) ask = a;
  });
  h.frame();
  h.click("Equalise automatically", "button");
  EXPECT_EQ(ask, BlockAsk::Start);

  ask = BlockAsk::Nothing;
  shown.busy = true;
  h.frame();
  EXPECT_TRUE(has(h, "Computing the equaliser…"));
  EXPECT_FALSE(has(h, "Equalise automatically"));
  h.click("Cancel", "button");
  EXPECT_EQ(ask, BlockAsk::Cancel);

  shown.busy = false;
  shown.failed = "Measurement unusable for the automatic equaliser.";
  h.frame();
  EXPECT_TRUE(has(h, "Measurement unusable for the automatic equaliser."));
  EXPECT_TRUE(has(h, "Equalise automatically"));

  shown.failed.reset();
  shown.proposed = true;
  h.frame();
  EXPECT_TRUE(has(h, "Proposal under the graphs: accept or reject it."));
  EXPECT_FALSE(has(h, "Equalise automatically"));
  ask = BlockAsk::Nothing;
  h.click("Compute again", "button");
  EXPECT_EQ(ask, BlockAsk::Start);

  shown.proposed = false;
  shown.accepted = true;
  shown.sub_level_db = -0.5;
  shown.monitors_db = std::pair{-1.5, 0.0};
  shown.refusal = "Measured with the sub up to 80 Hz, in another preset: measure again in this one (120 Hz).";
  h.frame();
  EXPECT_TRUE(has(h, "Equaliser applied, sub \u22120.5\u00a0dB, left speaker \u22121.5\u00a0dB."));
  EXPECT_FALSE(h.item("Equalise automatically", "button").enabled);
  ask = BlockAsk::Nothing;
  h.click("Equalise automatically", "button");
  EXPECT_EQ(ask, BlockAsk::Nothing);
}

// "Cancel" comes with the click on "Equalise automatically", never where that button was: a
// second click there does not cancel what the first began. In every language, in a panel as
// narrow as the tools panel at the smallest window and in a wide one, with the window's spacing.
TEST(AutoEqBlockUi, CancelNeverComesWhereTheStartWas) {
  BlockShown shown;
  for (const float width : {400.0f, 1000.0f}) {
    Harness h([&] { auto_eq_block(shown); }, {.display = {width, 680.0f}, .body_px = 17.0f});
    ImGui::SetCurrentContext(h.context());
    app::theme::apply_spacing();
    for (const i18n::Lang lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
      SCOPED_TRACE(fmt::format("{} px, {}", width, i18n::name(lang)));
      i18n::set_current(lang);
      shown.busy = false;
      h.frame();
      const ImRect start = h.item(app::measure_view::auto_eq_ui_texts::START.text(), "button").rect;
      shown.busy = true;
      h.frame();
      const view_test::Item* cancel = nullptr;
      for (const auto& item : h.items())
        if (item.kind == "button") cancel = &item;
      ASSERT_TRUE(cancel);
      EXPECT_EQ(cancel->label, app::measure_view::auto_eq_ui_texts::CANCEL.text());
      EXPECT_FALSE(cancel->rect.Overlaps(start)) << cancel->label;
      EXPECT_LE(cancel->rect.Max.x, width);
    }
  }
  i18n::set_current(i18n::Lang::En);
}

// A computation keeps the room of the state it follows for its length: what follows the block
// stays where it was while it computes and once the state it followed is back, in every language,
// in a card as narrow as the tools panel at the smallest window and in a wide one.
TEST(AutoEqBlockUi, AComputationKeepsTheRoomOfWhatItFollows) {
  struct Case {
    const char* name;
    BlockShown before;
  };
  BlockShown proposed;
  proposed.proposed = true;
  BlockShown failed;
  failed.failed = "Measurement unusable for the automatic equaliser.";
  BlockShown applied;
  applied.accepted = true;
  applied.sub_level_db = -0.5;
  applied.monitors_db = std::pair{-1.5, 0.0};
  const Case cases[] = {{"a proposal", proposed}, {"a failure", failed}, {"an acceptance", applied}};
  for (const float width : {400.0f, 1000.0f}) {
    for (const auto& c : cases) {
      BlockShown shown = c.before;
      Harness h(
          [&] {
            auto_eq_block(shown);
            app::theme::primary_button("Below");
          },
          {.display = {width, 680.0f}, .body_px = 17.0f});
      ImGui::SetCurrentContext(h.context());
      app::theme::apply_spacing();
      for (const i18n::Lang lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
        SCOPED_TRACE(fmt::format("{}, {} px, {}", c.name, width, i18n::name(lang)));
        i18n::set_current(lang);
        shown = c.before;
        h.frames(2);
        const float below = h.item("Below", "button").rect.Min.y;
        shown.busy = true;
        h.frame();
        EXPECT_TRUE(has(h, app::measure_view::auto_eq_ui_texts::COMPUTING.text()));
        EXPECT_EQ(h.item("Below", "button").rect.Min.y, below);
        shown = c.before;  // what the computation brings back, of the same kind
        h.frame();
        EXPECT_EQ(h.item("Below", "button").rect.Min.y, below);
      }
    }
  }
  i18n::set_current(i18n::Lang::En);
}

TEST(DraftBarUi, LabelsButtonsAndNotes) {
  test_support::Language en;
  DraftShown shown;
  shown.measured_sub_offset_db = -2.0;
  shown.sub_change_db = 1.5;
  shown.balance = "Left speaker \u22121.5\u00a0dB";
  shown.step_shift_db = 0.15;
  DraftAsk ask = DraftAsk::Nothing;
  Harness h([&] {
    const auto a = draft_bar(shown);
    if (a != DraftAsk::Nothing) ask = a;
  });
  h.frame();
  EXPECT_TRUE(has(h, "Sub \u22120.5\u00a0dB"));
  EXPECT_TRUE(has(h, "Left speaker \u22121.5\u00a0dB"));
  EXPECT_FALSE(h.item("Accept", "button").enabled);  // the amplifiers are not read yet
  h.click("Accept", "button");
  EXPECT_EQ(ask, DraftAsk::Nothing);
  EXPECT_FALSE(has(h, "One proposal per speaker: see the other with Left or Right, over the graphs."));
  const auto& items = h.items();
  const auto note = [&] {
    return std::any_of(items.begin(), items.end(),
                       [](const auto& i) { return i.label.starts_with("The amplifier takes its filters in steps"); });
  };
  EXPECT_FALSE(note());  // the expert's

  shown.can_send = true;
  shown.several = true;
  shown.expert_or_admin = true;
  h.frame();
  EXPECT_TRUE(has(h, "One proposal per speaker: see the other with Left or Right, over the graphs."));
  EXPECT_TRUE(note());
  h.click("Accept (both speakers)", "button");
  EXPECT_EQ(ask, DraftAsk::Accept);
  h.click("Reject", "button");
  EXPECT_EQ(ask, DraftAsk::Reject);
}

// A proposal whose new computation waits to start is not offered: no "Accept" nor "Reject", the
// computation said with its "Cancel", which cancels.
TEST(DraftBarUi, AProposalToBeReplacedIsNotOffered) {
  test_support::Language en;
  DraftShown shown;
  shown.can_send = true;
  shown.recomputing = true;
  DraftAsk ask = DraftAsk::Nothing;
  Harness h([&] {
    const auto a = draft_bar(shown);
    if (a != DraftAsk::Nothing) ask = a;
  });
  h.frame();
  EXPECT_FALSE(has(h, "Accept"));
  EXPECT_FALSE(has(h, "Reject"));
  EXPECT_FALSE(has(h, "Automatic equalisation proposal"));
  EXPECT_TRUE(has(h, "Computing the equaliser…"));
  h.click("Cancel", "button");
  EXPECT_EQ(ask, DraftAsk::Cancel);
}

// A locked "Accept" says why on hover, as every locked control does: what the program waits for
// (the units read, a run), else, before the first unit is read, that it is sent afterwards. It
// takes no click meanwhile.
TEST(DraftBarUi, TheLockedAcceptSaysWhy) {
  test_support::Language en;
  const std::string reading = "Reading the amplifiers\u2026";
  const std::string later = "To be sent once the amplifiers are read and no measurement runs.";
  struct Case {
    const char* name;
    bool can_send;
    std::optional<std::string> accept_wait;
    std::optional<std::string> hover;  // none: Accept takes the click
  };
  const Case cases[] = {
      {"free", true, std::nullopt, std::nullopt},
      {"the units read", true, reading, reading},
      {"the first unit not read", false, std::nullopt, later},
      {"the first unit not read, the others read", false, reading, reading},
      {"a run", true, "Not during a measurement.", "Not during a measurement."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DraftShown shown;
    shown.can_send = c.can_send;
    shown.accept_wait = c.accept_wait;
    DraftAsk ask = DraftAsk::Nothing;
    Harness h([&] {
      const auto a = draft_bar(shown);
      if (a != DraftAsk::Nothing) ask = a;
    });
    h.frame();
    EXPECT_EQ(h.item("Accept", "button").enabled, !c.hover);
    h.hover("Accept", "button");
    for (const auto& text : {reading, later, std::string("Not during a measurement.")})
      EXPECT_EQ(has(h, text, "tooltip"), text == c.hover) << text;
    h.click("Accept", "button");
    EXPECT_EQ(ask, c.hover ? DraftAsk::Nothing : DraftAsk::Accept);
  }
}

// Under a table wider than its panel, which then scrolls sideways, the notes still wrap where the
// panel's visible width ends.
TEST(DraftBarUi, NotesWrapWithinAPanelThatScrollsSideways) {
  test_support::Language en;
  DraftShown shown;
  shown.step_shift_db = 0.2;
  shown.several = true;
  shown.expert_or_admin = true;
  constexpr float PANEL = 420.0f;
  Harness h([&] {
    ImGui::BeginChild("equaliser", ImVec2(PANEL, 400.0f), false, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::Dummy(ImVec2(3.0f * PANEL, 10.0f));  // the wide table
    draft_bar(shown);
    ImGui::EndChild();
  });
  h.frame();
  h.frame();
  const float left = h.items().front().rect.Min.x;
  int notes = 0;
  for (const auto& item : h.items()) {
    if (item.kind != "status" && item.kind != "hint") continue;
    ++notes;
    EXPECT_LE(item.rect.Max.x, left + PANEL) << item.label;
  }
  EXPECT_GE(notes, 2);
}

}  // namespace
