// The subwoofer card driven headless: its buttons and its delay control hand the user's actions
// to the application, each locked with its reason shown; and the card in the tools panel of the
// application over demonstration units, where this edition's refusal locks it, and where, once
// the amplifiers would take sub settings, its buttons align and level the sub from a raw
// measurement.
#include <gtest/gtest.h>

#include <algorithm>

#include "products/models/directories.hpp"
#include "app/device/debounce.hpp"
#include "shown.hpp"
#include "sub_delays.hpp"
#include "test_support/files.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "text/text.hpp"
#include "window/cards/sub_card.hpp"
#include "window/view/road.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace std::chrono_literals;
using namespace app::measure_view;
using view_test::Harness;
using cards_test::has;

struct Asked final : SubActions {
  void auto_align() override { ++aligns; }
  void auto_level() override { ++levels; }
  void set_delay(std::int64_t samples) override { delays.push_back(samples); }
  int aligns = 0, levels = 0;
  std::vector<std::int64_t> delays;
};

using cards_test::RANGE;

TEST(SubCardUi, TheButtonsAndTheConfirmedDelayGoToTheApplication) {
  test_support::Language en;
  Asked asked;
  SubShown shown = sub_shown({2, {}}, RANGE, 20, true, std::nullopt);
  Harness h([&] { sub_card(shown, asked); });
  h.frame();
  EXPECT_TRUE(has(h, "Sub delay"));
  EXPECT_TRUE(has(h, app::text::delay_sentence(20)));
  h.click("Align the delay", "button");
  h.click("Fit the level", "button");
  EXPECT_EQ(asked.aligns, 1);
  EXPECT_EQ(asked.levels, 1);
  EXPECT_TRUE(asked.delays.empty());  // drawn, never sent

  h.click(" + ", "button");
  h.click(" \u2212 ", "button");
  EXPECT_EQ(asked.delays, (std::vector<std::int64_t>{30, 10}));

  // A typed value is taken in milliseconds once confirmed, on the nearest sample within range.
  asked.delays.clear();
  h.frame();
  h.click("+0.21\u00a0ms", "field");
  h.frame();
  h.type("2.5");
  EXPECT_TRUE(asked.delays.empty());
  h.press(ImGuiKey_Enter);
  EXPECT_EQ(asked.delays, (std::vector<std::int64_t>{234}));
  shown.delay = 995;
  h.frame();
  h.click(app::text::number(2, true, delay_ms(995)) + "\u00a0ms", "field");
  h.frame();
  h.type("40");
  h.press(ImGuiKey_Enter);
  EXPECT_EQ(asked.delays.back(), 1000);

  // The last action's note, in its tone.
  shown.note = SubShown::Note{false, "No automatic level: the sub and the head must be measured together."};
  h.frame();
  EXPECT_TRUE(has(h, "No automatic level: the sub and the head must be measured together.", "status"));
}

TEST(SubCardUi, EachLockDisablesWhatItConcernsAndSaysWhy) {
  test_support::Language en;
  const i18n::Message eq_only("", "this version sets the equaliser only: not the sub's level or delay", "", "");
  const i18n::Message fir("", "the amplifier lacks the FIR filters of the base configuration", "", "");
  const auto preset = i18n::Message::same("Preset 2 of the amplifier is not in the base configuration.");
  struct Case {
    const char* name;
    SubShown shown;
    bool align, level, delay;
    std::vector<std::string> said;  // shown in the card
  };
  const Case cases[] = {
      {"every unit refuses", sub_shown({2, {eq_only, eq_only}}, RANGE, 0, true, std::nullopt), false, false, false,
       {"This version sets the equaliser only: not the sub's level or delay."}},
      {"one unit refuses", sub_shown({2, {fir}}, RANGE, 0, true, std::nullopt), true, true, true,
       {"The amplifier lacks the FIR filters of the base configuration."}},
      {"not measured", sub_shown({2, {}}, RANGE, 0, false, std::nullopt), false, false, true,
       {"Measure first: the delay and the level are worked out from the raw measurement."}},
      {"the range refused", sub_shown({2, {}}, SubDelayRange{std::unexpected(preset)}, 0, true, std::nullopt), false,
       true, false, {preset.en}},
      {"no base configuration", sub_shown({2, {}}, std::nullopt, 0, true, std::nullopt), false, false, false,
       {"No base configuration: the sub's delay and level cannot be set."}},
      {"nothing connected", sub_shown({0, {}}, RANGE, 0, true, std::nullopt), false, false, false,
       {"No amplifier connected: the sub settings cannot be sent."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Asked asked;
    Harness h([&] { sub_card(c.shown, asked); });
    h.frame();
    EXPECT_EQ(h.item("Align the delay", "button").enabled, c.align);
    EXPECT_EQ(h.item("Fit the level", "button").enabled, c.level);
    if (const auto* plus = h.find(" + ", "button")) {
      EXPECT_EQ(plus->enabled, c.delay);
    }
    for (const auto& text : c.said) EXPECT_TRUE(has(h, text)) << text;
    // A disabled button tells why on hover.
    if (!c.align) {
      h.hover("Align the delay", "button");
      EXPECT_TRUE(has(h, *align_lock(c.shown), "tooltip"));
    }
    if (const auto* plus = h.find(" + ", "button"); plus && !c.delay) {
      h.hover(" + ", "button");
      EXPECT_TRUE(has(h, *delay_lock(c.shown), "tooltip"));
    }
    h.click("Align the delay", "button");
    h.click("Fit the level", "button");
    if (h.find(" + ", "button")) h.click(" + ", "button");
    EXPECT_EQ(asked.aligns, c.align ? 1 : 0);
    EXPECT_EQ(asked.levels, c.level ? 1 : 0);
    EXPECT_EQ(asked.delays.size(), c.delay ? 1u : 0u);
  }
}

// ---- in the application's tools panel ----

// A sub on output 1 and a two-way head on outputs 2 and 3 in every preset, the sub 30 samples late.
std::string sub_and_head() {
  std::string body;
  for (int preset = 1; preset <= 3; ++preset) {
    body += hfd_test::preset(preset, models_test::chain_of(1, {hfd_test::lp(100), hfd_test::lp(100)}, 320) +
                                         models_test::chain_of(2, {hfd_test::hp(100), hfd_test::hp(100), hfd_test::lp(2200)}, 64) +
                                         models_test::chain_of(3, {hfd_test::hp(2200), hfd_test::hp(2200)}, 100));
  }
  return hfd_test::project_with(body, models_test::device(6));
}

// The tools panel is tall: the window is too, so that the sub card is drawn whole.
struct Window : road_test::Road {
  Window() : Road({{"monitor", "monitor", "sub"}}, {1800.0f, 1400.0f}) { quick(); }
  ~Window() { i18n::set_current(i18n::Lang::Fr); }

  test_support::TempFolder folder;
};

TEST(SubCardUi, InTheToolsPanelThisEditionsRefusalLocksTheCard) {
  Window w;
  ASSERT_TRUE(w.place_left());
  ASSERT_TRUE(has_subs(*w.app->devices().system()));
  w.pass();
  EXPECT_TRUE(has(w.h, "SUB"));
  EXPECT_TRUE(has(w.h, "This version sets the equaliser, and the subs' level through their volume offset: not the "
                       "sub's own level or delay settings."));
  EXPECT_FALSE(w.h.item("Align the delay", "button").enabled);
  EXPECT_FALSE(w.h.item("Fit the level", "button").enabled);

  i18n::set_current(i18n::Lang::De);
  w.pass();
  EXPECT_TRUE(has(w.h, "Diese Version stellt den Equalizer und, über ihren Lautstärkeversatz, den Pegel der Subs ein: "
                       "nicht die Pegel- oder Verzögerungseinstellungen des Subs selbst."));
}

// Locked by this edition's refusal, the buttons fade as the program's disabled buttons do; while
// a run fades the whole card, they fade once more rather than look as live as the card around
// them, and their hover stays opaque over the faded card.
TEST(SubCardUi, ItsLockedButtonsStillLookLockedWhileARunFadesTheCard) {
  Window w;
  ASSERT_TRUE(w.place_left());
  w.pass();
  ImGui::SetCurrentContext(w.h.context());
  const ImU32 ink = app::theme::u32(app::theme::scheme_button_visuals().states[0].text) & ~IM_COL32_A_MASK;
  // The most opaque of the label's letters.
  const auto label_alpha = [&](std::string_view label) {
    ImU32 most = 0;
    for (const ImU32 c : w.h.colours_in(w.h.item(label, "button").rect))
      if ((c & ~IM_COL32_A_MASK) == ink) most = std::max(most, (c & IM_COL32_A_MASK) >> IM_COL32_A_SHIFT);
    return static_cast<float>(most);
  };
  const float faded = ImGui::GetStyle().DisabledAlpha;
  const float at_rest = label_alpha("Align the delay");
  EXPECT_NEAR(at_rest, 255.0f * faded, 2.0f);

  w.app->start_raw();
  ASSERT_TRUE(w.until([&] { return w.app->assistant().run().has_value(); }));
  w.pass();
  ASSERT_TRUE(w.app->assistant().run());
  EXPECT_FALSE(w.h.item("Align the delay", "button").enabled);
  EXPECT_NEAR(label_alpha("Align the delay"), 255.0f * faded * faded, 2.0f);
  EXPECT_NEAR(label_alpha("Fit the level"), 255.0f * faded * faded, 2.0f);

  w.h.hover("Align the delay", "button");
  w.pass();
  ASSERT_TRUE(w.app->assistant().run());
  const ImGuiWindow* tip = nullptr;
  for (ImGuiWindow* window : w.h.context()->Windows)
    if ((window->Flags & ImGuiWindowFlags_Tooltip) && window->Active) tip = window;
  ASSERT_TRUE(tip) << "no hover over the locked button";
  ImU32 most = 0;
  for (const ImDrawVert& v : tip->DrawList->VtxBuffer) most = std::max(most, (v.col & IM_COL32_A_MASK) >> IM_COL32_A_SHIFT);
  EXPECT_EQ(most, 255u);
  w.app->stop_measurement();
}

TEST(SubCardUi, OnceTheAmplifiersTakeSubSettingsItsButtonsAlignAndLevelFromTheRawMeasurement) {
  Window w;
  ASSERT_TRUE(w.place_left());
  w.app->start_raw();
  auto& a = w.app->assistant();
  ASSERT_TRUE(w.until(
      [&] { return a.raw() && !a.run() && !a.request() && !w.app->before_raw() && app_test::settled(*w.app, 3); }));
  w.app->views().measured_prompt = false;
  // What the manager does when the equaliser-only flag is clear, with a base configuration.
  app::device::DevicesRig{app::AppRig{*w.app}.devices()}.eq_only() = false;
  const auto path = w.folder.path() / "base.xml";
  test_support::write_file(path, sub_and_head());
  w.app->set_base(path);
  ASSERT_TRUE(w.app->base());
  w.pass();
  ASSERT_TRUE(w.h.item("Align the delay", "button").enabled);
  w.h.click("Align the delay", "button");
  ASSERT_TRUE(w.app->sub_note());
  ASSERT_TRUE(w.app->sub_note()->success) << w.app->sub_note()->message.en;
  const auto delay = w.app->wanted().adjustments().sub_delay_samples;
  ASSERT_TRUE(w.app->devices().debounced().sub_at());
  w.pass();
  EXPECT_TRUE(has(w.h, w.app->sub_note()->message.en, "status"));
  EXPECT_TRUE(has(w.h, app::text::delay_sentence(delay)));

  // The delay set by hand moves what is wanted and is sent after the debounce. Other steppers
  // share the " + " label: the card's is the one on the delay's row.
  const auto& row = w.h.item("Sub delay");
  const auto& items = w.h.items();
  const auto plus = std::ranges::find_if(items, [&](const auto& i) {
    return i.label == " + " && i.kind == "button" && i.rect.Min.y < row.rect.Max.y && i.rect.Max.y > row.rect.Min.y;
  });
  ASSERT_NE(plus, items.end());
  w.h.click_at(plus->rect.GetCenter());
  EXPECT_EQ(w.app->wanted().adjustments().sub_delay_samples, std::min(delay + 10, (*w.app->delay_range())->second));
  EXPECT_TRUE(w.app->wanted().sub_chosen());

  w.h.click("Fit the level", "button");
  ASSERT_TRUE(w.app->sub_note());
  EXPECT_EQ(w.app->sub_note()->message.en.find(w.app->sub_note()->success ? "Sub level fitted to the target: "
                                                                          : "No automatic level"),
            0u)
      << w.app->sub_note()->message.en;
}

}  // namespace
