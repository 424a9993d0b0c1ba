// The equaliser over a waiting proposal in the main window, over the demonstration units: every
// point stands at its band's frequency at the smallest window and at full size, in both modes; a
// gain held back by a limit is said under its own band's row, in view where it is typed, and goes
// once the bands are replaced from outside the editor.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/eq_editor.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/proposal_rig.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"

namespace {

using app::eq_editor::BandIndex;
using app::eq_editor::EqMode;

struct Size {
  const char* name;
  ImVec2 display;
  float body_px;
};
const Size SMALLEST{"1100x680", {1100.0f, 680.0f}, 17.0f};
const Size FULL{"1800x1050", {1800.0f, 1050.0f}, 12.5f};

class EqPointsView : public ::testing::Test {
 protected:
  void SetUp() override {
    app::AppRig{*rig.app}.settings().lang = i18n::Lang::En;
    ASSERT_TRUE(rig.place());
    ASSERT_TRUE(rig.written());
    rig.propose(-4.5);
  }
  // Passes of the application, each with a drawn frame, until the proposal's editor is drawn.
  bool editor_shown(view_test::Harness& h) {
    for (int i = 0; i < 400; ++i) {
      rig.app->logic(rig.viewport);
      h.frame();
      if (h.find("eq_curve", "plot") && h.find("Automatic equalisation proposal")) {
        passes(h, 3);  // the table fits its columns over its first frames
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void passes(view_test::Harness& h, int n) {
    for (int i = 0; i < n; ++i) {
      rig.app->logic(rig.viewport);
      h.frame();
    }
  }
  std::vector<eqmodel::EqModel>& proposal() {
    return app::measurement::AutoEqRig{app::AppRig{*rig.app}.assistant().auto_eq()}.drafts().at(0).eqs;
  }
  // The band each title names, as the editor numbers them.
  std::map<std::string, BandIndex> titles() {
    std::map<std::string, BandIndex> out;
    const auto groups = rig.app->eq_groups();
    const auto* g = groups ? &*groups : nullptr;
    for (const BandIndex i : app::eq_editor::offered(g, proposal().size()))
      out.emplace(app::eq_editor::band_title(i, g), i);
    return out;
  }

  test_support::Language english;
  proposal_test::DemoApp rig;
};

// A point moved sideways to make room read as another frequency (band 11 drawn near 37 Hz while
// its hover said 200 Hz): each stands over its frequency, however narrow the curve.
TEST_F(EqPointsView, EveryPointStandsAtItsFrequencyAtEverySize) {
  struct Case {
    Size size;
    EqMode mode;
  };
  for (const Case& c : {Case{SMALLEST, EqMode::Fields}, Case{SMALLEST, EqMode::Curve}, Case{FULL, EqMode::Curve},
                        Case{FULL, EqMode::Fields}}) {
    SCOPED_TRACE(c.size.name + std::string(c.mode == EqMode::Curve ? " curve" : " fields"));
    app::AppRig{*rig.app}.settings().eq_mode = c.mode;
    view_test::Harness h{[this] { rig.app->ui(); },
                         {.display = c.size.display, .body_px = c.size.body_px, .window = false}};
    ASSERT_TRUE(editor_shown(h));
    const ImRect widget = h.item("eq_curve", "plot").rect;
    const auto plot = app::eq_editor::Plot::within({widget.Min.x, widget.Min.y, widget.Max.x, widget.Max.y}, 15);
    const auto named = titles();
    std::size_t seen = 0;
    for (const auto& item : h.items()) {
      if (item.kind != "eq_point") continue;
      const auto band = named.find(item.label);
      ASSERT_NE(band, named.end()) << item.label;
      const auto& model = proposal()[band->second / app::eq_editor::BANDS];
      const double hz = model.bands[band->second % app::eq_editor::BANDS].freq_hz;
      EXPECT_NEAR(item.rect.GetCenter().x, plot.x(hz), 0.5) << item.label << " at " << hz << " Hz";
      ++seen;
    }
    EXPECT_EQ(seen, named.size());
  }
}

// A gain typed beyond its group's limit is said under the band's own row, where the user types,
// at full size as at the smallest; bands replaced from outside the editor (a new proposal) take
// the line away.
TEST_F(EqPointsView, AHeldGainIsSaidByItsFieldAndGoesWithItsEdit) {
  for (const Size& size : {FULL, SMALLEST}) {
    SCOPED_TRACE(size.name);
    app::AppRig{*rig.app}.settings().eq_mode = EqMode::Fields;
    // Bands switched on: the fields of one switched off take no typing.
    for (auto& eq : proposal())
      for (auto& b : eq.bands) b.enabled = true;
    view_test::Harness h{[this] { rig.app->ui(); },
                         {.display = size.display, .body_px = size.body_px, .window = false}};
    ASSERT_TRUE(editor_shown(h));
    // The table's gain fields, under the curve (the tools panel has fields in dB too).
    const auto gain_fields = [&] {
      const float left = h.item("eq_curve", "plot").rect.Min.x;
      std::vector<view_test::Item> out;
      for (const auto& i : h.items())
        if (i.kind == "field" && i.label.ends_with("\u00a0dB") && i.rect.Min.x >= left) out.push_back(i);
      return out;
    };
    const auto fields = gain_fields();
    std::size_t k = 0;
    while (k + 1 < fields.size() && !fields[k].enabled) ++k;
    ASSERT_LT(k + 1, fields.size());
    h.click_at(fields[k].rect.GetCenter());
    h.frame();
    h.type("25");
    h.press(ImGuiKey_Enter);
    passes(h, 3);
    const auto held = [&]() -> std::optional<view_test::Item> {
      for (const auto& i : h.items())
        if (i.kind == "status" && i.label.find(" held at ") != std::string::npos) return i;
      return std::nullopt;
    };
    ASSERT_TRUE(held()) << "not held back";
    ASSERT_TRUE(rig.app->views().eq_editor.held_note);
    const BandIndex band = rig.app->views().eq_editor.held_note->band;
    EXPECT_LT(proposal()[band / app::eq_editor::BANDS].bands[band % app::eq_editor::BANDS].gain_db, 25.0);
    const auto groups = rig.app->eq_groups();
    EXPECT_TRUE(held()->label.starts_with(app::eq_editor::band_title(band, groups ? &*groups : nullptr) + " "))
        << held()->label;
    // Between the band's row and the next, and inside the panel's view: a line cut at the bottom
    // of a small window scrolls into view as it appears.
    const auto after = gain_fields();
    EXPECT_GE(held()->rect.Min.y, after[k].rect.Max.y - 0.5f);
    EXPECT_LE(held()->rect.Max.y, after[k + 1].rect.Min.y + 0.5f);
    EXPECT_GE(held()->rect.Min.y, held()->clip.Min.y);
    EXPECT_LE(held()->rect.Max.y, held()->clip.Max.y);
    // The field's hover says it too, its text clear of the box's edges as every hover's is.
    h.hover(after[k].label, "field");
    h.frames(2);
    const ImGuiWindow* tip = nullptr;
    for (ImGuiWindow* w : h.context()->Windows)
      if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->Active) tip = w;
    ASSERT_TRUE(tip) << "no hover on the held field";
    ImGui::SetCurrentContext(h.context());
    EXPECT_GE(tip->WindowPadding.x, app::theme::pt(4.0f));
    EXPECT_GE(tip->WindowPadding.y, app::theme::pt(4.0f));

    // Another band's edit leaves it; a recomputed proposal takes it away.
    std::size_t other = k + 1;
    while (other < after.size() && !after[other].enabled) ++other;
    ASSERT_LT(other, after.size());
    h.click_at(after[other].rect.GetCenter());
    h.frame();
    h.type("-2");
    h.press(ImGuiKey_Enter);
    passes(h, 3);
    EXPECT_TRUE(held());
    auto recomputed = proposal();
    recomputed[band / app::eq_editor::BANDS].bands[band % app::eq_editor::BANDS].gain_db = -1.5;
    proposal() = recomputed;
    passes(h, 3);
    EXPECT_FALSE(held());
    rig.propose(-4.5);
  }
}

}  // namespace
