// A small window that comes up under a pointer already on its way: a press made before the user
// could see it answers nothing, neither on its buttons nor outside it, while a click once it is up
// does; a window that was up and only moves or changes what it shows answers at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "app/measure/assistant_rig.hpp"
#include "rig.hpp"

namespace modal_first_pass {

using namespace app::dialogs;
using dialogs_test::Rig;

// Everything an answer of the prompts or of the dialog reaches.
auto asked(const Rig& rig) {
  return std::tuple(rig.actions.raw_starts, rig.actions.final_requests, rig.actions.auto_eq_resets,
                    rig.actions.factory_restores, rig.actions.eq_defaults_calls, rig.state.scroll_to);
}

// Raw results with every microphone position of the left side measured: the "measured" prompt's
// primary button goes on to the equaliser.
app::measurement::Results all_positions() {
  app::measurement::Results raw;
  raw.targets.resize(1);
  raw.targets[0].side = app::measurement::Side::Left;
  for (int i = 0; i < 5; ++i) raw.recordings.push_back(std::make_shared<measure::session::Recorded>());
  return raw;
}

struct Case {
  const char* name;
  // Raises the window (true) or takes it down (false).
  std::function<void(Rig&, bool)> raise;
  std::function<bool(const Rig&)> up;
  const char* button;
  // What its button did, and what a click outside did.
  std::function<bool(const Rig&)> by_button, by_outside;
};

const std::vector<Case>& cases() {
  using app::measurement::ScrollRequest;
  using app::measurement::Step;
  static const std::vector<Case> all{
      // Both ways out go on to the equaliser here: the rows below tell its button from outside.
      {"measured",
       [](Rig& rig, bool on) {
         app::measurement::AssistantRig{rig.assistant}.raw() = all_positions();
         rig.state.measured_prompt = on;
       },
       [](const Rig& rig) { return rig.state.measured_prompt; }, "Go to the equaliser",
       [](const Rig& rig) { return rig.state.scroll_to == ScrollRequest::to(Step::Equaliser); },
       [](const Rig& rig) { return rig.state.scroll_to == ScrollRequest::to(Step::Equaliser); }},
      {"accepted", [](Rig& rig, bool on) { rig.state.accepted_prompt = on; },
       [](const Rig& rig) { return rig.state.accepted_prompt; }, "Measure the result",
       [](const Rig& rig) { return rig.actions.final_requests == 1; },
       [](const Rig& rig) { return rig.actions.final_requests == 0 && !rig.state.scroll_to; }},
      {"final", [](Rig& rig, bool on) { rig.state.final_prompt = on; },
       [](const Rig& rig) { return rig.state.final_prompt; }, "Measure again",
       [](const Rig& rig) { return rig.state.scroll_to == ScrollRequest::to(Step::Raw); },
       [](const Rig& rig) { return !rig.state.scroll_to; }},
      {"original settings",
       [](Rig& rig, bool on) {
         if (on) {
           rig.state.dialog = FactorySettings{};
         } else {
           rig.state.dialog.reset();
         }
       },
       [](const Rig& rig) { return rig.state.dialog.has_value(); }, "Restore",
       [](const Rig& rig) { return rig.actions.factory_restores == 1; },
       [](const Rig& rig) { return rig.actions.factory_restores == 0; }},
  };
  return all;
}

// Where a click lands: on the window's primary button, or away from the window.
enum class Place { Button, Outside };

TEST(ModalFirstPass, APressBeforeTheWindowWasSeenAnswersNothingAndAClickOnceItIsUpDoes) {
  // The passes counted from the one the window comes up in (1, which the toolkit draws hidden):
  // the press, and its release over the same place.
  struct Timing {
    int press, release;
  };
  constexpr Timing TIMINGS[] = {{0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    Rig rig;
    c.raise(rig, true);
    rig.h.frames(3);
    ASSERT_TRUE(c.up(rig));
    const ImVec2 button = rig.h.item(c.button, "button").rect.GetCenter();
    c.raise(rig, false);
    rig.h.frames(2);

    for (const Place place : {Place::Button, Place::Outside}) {
      for (const Timing t : TIMINGS) {
        SCOPED_TRACE(testing::Message() << (place == Place::Button ? "button" : "outside") << ", press in pass "
                                        << t.press << ", release in pass " << t.release);
        const auto before = asked(rig);
        rig.h.move_to(place == Place::Button ? button : ImVec2(4, 4));
        for (int pass = 0; pass <= 4; ++pass) {
          if (pass == 1) c.raise(rig, true);
          if (pass == t.press) rig.h.mouse_down();
          if (pass == t.release) rig.h.mouse_up();
          rig.h.frame();
        }
        EXPECT_TRUE(c.up(rig));
        EXPECT_EQ(asked(rig), before);
        c.raise(rig, false);
        rig.h.frames(2);
      }
    }
    // Escape pressed as it comes up was meant for what was shown before.
    for (const int pass : {1, 2}) {
      SCOPED_TRACE(testing::Message() << "Escape in pass " << pass);
      const auto before = asked(rig);
      c.raise(rig, true);
      if (pass == 2) rig.h.frame();
      rig.h.key_down(ImGuiKey_Escape);
      rig.h.frame();
      rig.h.key_up(ImGuiKey_Escape);
      rig.h.frames(2);
      EXPECT_TRUE(c.up(rig));
      EXPECT_EQ(asked(rig), before);
      c.raise(rig, false);
      rig.h.frames(2);
    }

    // From the pass after the one it was first drawn in, its button answers, and a click outside
    // closes it with its default.
    const auto click_in_pass_3 = [&](Rig& on, ImVec2 at) {
      c.raise(on, true);
      on.h.move_to(at);
      on.h.frames(2);
      on.h.mouse_down();
      on.h.frame();
      on.h.mouse_up();
      on.h.frame();
    };
    click_in_pass_3(rig, button);
    EXPECT_FALSE(c.up(rig));
    EXPECT_TRUE(c.by_button(rig));
    Rig other;
    click_in_pass_3(other, ImVec2(4, 4));
    EXPECT_FALSE(c.up(other));
    EXPECT_TRUE(c.by_outside(other));
  }
}

// Centred again for another content or another size of the main window, a dialog that was up
// does not wait again: a click outside in that very pass closes it.
TEST(ModalFirstPass, ADialogThatWasUpAnswersAtOnceWhenItChangesOrMoves) {
  const std::function<void(Rig&)> changes[] = {
      [](Rig& rig) { rig.state.dialog = EqDefaults{}; },
      [](Rig& rig) { rig.h.set_display(ImVec2(1400.0f, 900.0f)); },
  };
  for (const auto& change : changes) {
    Rig rig;
    rig.state.dialog = FactorySettings{};
    rig.h.frames(3);
    rig.h.move_to(ImVec2(4, 4));
    change(rig);
    rig.h.mouse_down();
    rig.h.frame();
    rig.h.mouse_up();
    rig.h.frame();
    EXPECT_FALSE(rig.state.dialog);
    EXPECT_EQ(rig.actions.factory_restores, 0);
    EXPECT_EQ(rig.actions.eq_defaults_calls, 0);
  }
}

}  // namespace modal_first_pass
