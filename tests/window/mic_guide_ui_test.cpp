// The microphone position guide driven headless: which rows are taken, which is next, the
// picture's size in a narrow panel, and the position names and texts in each language.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "test_support/view_harness.hpp"
#include "text/i18n.hpp"
#include "window/mic_guide.hpp"
#include "window/theme/theme.hpp"

namespace {

using view_test::Harness;

// Counts what the last frame drew of one kind, as the harness listed it.
std::size_t count(const Harness& h, std::string_view kind) {
  return static_cast<std::size_t>(
      std::count_if(h.items().begin(), h.items().end(), [&](const auto& item) { return item.kind == kind; }));
}

// Each case gives the two arguments of the guide, then the ticks and the next row they must
// produce.
TEST(MicGuide, TakenAndNextRows) {
  i18n::set_current(i18n::Lang::En);
  struct Case {
    bool propose_next;
    std::size_t taken;
    std::size_t checks;
    // The name of the row marked as next, or nothing when no row is to be marked.
    std::optional<std::string> next;
  };
  // While a next position is proposed, the ticks equal the positions taken, and five taken leave
  // none to propose. Without a proposal the five rows are ticked whatever the count: one taken
  // still gives five ticks.
  for (const auto& c : {Case{true, 0, 0, "Position 1"}, Case{true, 2, 2, "Position 3"}, Case{true, 5, 5, std::nullopt},
                        Case{false, 1, 5, std::nullopt}}) {
    SCOPED_TRACE(::testing::Message() << c.propose_next << " " << c.taken);
    app::theme::Color accent{};
    Harness h([&] {
      // Read during the pass, so that it is the accent of the theme the guide is being drawn with.
      accent = app::theme::tokens_of().accent_text;
      app::mic_guide::show(c.propose_next, c.taken);
    });
    h.frame();
    EXPECT_EQ(count(h, "check"), c.checks);
    if (c.next) {
      EXPECT_EQ(h.item(*c.next, "next").label, *c.next);
      // The lookup above finds the expected row; the count makes sure that no second row is
      // marked.
      EXPECT_EQ(count(h, "next"), 1u);
      // The next row's name is in the accent-text colour.
      EXPECT_TRUE(h.paints(h.item(*c.next, "next").rect, accent));
    } else {
      EXPECT_EQ(count(h, "next"), 0u);
    }
    // The first and the last position's texts are there in each case, whatever is ticked.
    EXPECT_TRUE(h.find("At ear height in the main listening position (at least 20\u00a0cm from the back wall).", "label"));
    EXPECT_TRUE(h.find("30\u00a0cm lower than position 4.", "label"));
  }
}

// The rows' texts start in one column whether their row is ticked or not, in every language.
TEST(MicGuide, EveryRowsTextStartsInOneColumn) {
  for (const auto lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
    i18n::set_current(lang);
    // No tick, one tick, and four with the fifth row next: the column must hold while ticked, next
    // and plain rows are mixed.
    for (const std::size_t taken : {0u, 1u, 4u}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(lang) << ", " << taken << " taken");
      Harness h([&] { app::mic_guide::show(true, taken); });
      h.frame();
      std::vector<float> starts;
      float names_end = 0.0f;
      for (std::size_t i = 0; i < app::mic_guide::POSITIONS; ++i) {
        starts.push_back(h.item(app::mic_guide::position_text(i), "label").rect.Min.x);
      }
      for (const auto& item : h.items()) {
        // The furthest right edge among names and ticks. The three kinds are needed, since a row's
        // name can be listed as next instead of position.
        if (item.kind == "position" || item.kind == "next" || item.kind == "check") names_end = std::max(names_end, item.rect.Max.x);
      }
      for (const float x : starts) EXPECT_FLOAT_EQ(x, starts.front());
      // Equal starts alone would pass with the texts drawn over the names; the column must also
      // begin past the widest of them.
      EXPECT_GT(starts.front(), names_end);
    }
  }
  // The language is global to the process, so it is put back for the tests that follow.
  i18n::set_current(i18n::Lang::En);
}

TEST(MicGuide, ThePictureKeepsItsProportionsInANarrowPanel) {
  float largest = 0;
  Harness wide([&] {
    // Converted from points during the pass, with the scale the picture itself is drawn at.
    largest = app::theme::pt(app::mic_guide::LARGEST_WIDTH);
    app::mic_guide::show(true, 0);
  });
  wide.frame();
  const auto full = wide.item("mic_positions", "image").rect;
  EXPECT_FLOAT_EQ(full.GetWidth(), largest);

  view_test::Options narrow_display;
  // Narrower than the picture at its full width, which forces it to shrink.
  narrow_display.display = ImVec2(300, 680);
  Harness narrow([] { app::mic_guide::show(true, 0); }, narrow_display);
  narrow.frame();
  const auto small = narrow.item("mic_positions", "image").rect;
  EXPECT_LT(small.GetWidth(), 300.0f);
  // Comparing height over width catches a picture narrowed without being lowered as well.
  EXPECT_NEAR(small.GetHeight() / small.GetWidth(), full.GetHeight() / full.GetWidth(), 0.01);
}

TEST(MicGuide, NamesAndTextsInEachLanguage) {
  i18n::set_current(i18n::Lang::Nb);
  // Positions are numbered from 0 in the code and from 1 on screen: index 2 is the third.
  EXPECT_EQ(app::mic_guide::position_name(2), "Posisjon 3");
  i18n::set_current(i18n::Lang::De);
  EXPECT_EQ(app::mic_guide::position_name(0), "Position 1");
  i18n::set_current(i18n::Lang::Fr);
  // An index past the last position answers with the last one's text: 7 reads as 4.
  EXPECT_EQ(app::mic_guide::position_text(7), app::mic_guide::position_text(4));
  EXPECT_EQ(app::mic_guide::position_text(4), "30\u00a0cm plus bas que la position 4.");
  i18n::set_current(i18n::Lang::En);
  EXPECT_EQ(app::mic_guide::position_text(1), "Keeping the same height, 30 to 50\u00a0cm to the left of position 1.");
  // "20 cm" and "30 cm" alike in the five positions of every language: the number keeps its unit.
  for (const auto lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
    i18n::set_current(lang);
    for (std::size_t position = 0; position < 5; ++position) {
      const auto text = app::mic_guide::position_text(position);
      // The no-break space must be there and the plain one absent; the second check catches a text
      // with two distances of which one can still break across lines.
      EXPECT_NE(text.find("\u00a0cm"), std::string::npos) << text;
      EXPECT_EQ(text.find(" cm"), std::string::npos) << text;
    }
  }
  i18n::set_current(i18n::Lang::En);
}

}  // namespace
