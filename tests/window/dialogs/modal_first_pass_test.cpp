// A small window that comes up under a pointer already on its way: a press made before the user
// could see it answers nothing, neither on its buttons nor outside it, nor a key, while a click
// once it is up does; a window whose content is replaced waits to be seen again, while one that
// was up and only moves answers at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/amp_upgrade.hpp"
#include "app/device/upgrade_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "rig.hpp"
#include "test_support/language.hpp"
#include "window/cards/demo_rig.hpp"
#include "window/cards/measure_cards.hpp"

namespace modal_first_pass {

using namespace app::dialogs;
using dialogs_test::Rig;

// The amplifier update's window over three units that an update is offered to, drawn and
// answered as the application does; the window comes up as the notice's "View the update…"
// raises it.
struct UpdateWindow {
  test_support::Language en;
  device_test::Rig rig;
  app::amp_upgrade::State state;
  view_test::Harness h{[this] {
                         if (const auto chosen = app::amp_upgrade::show(state, rig.devices, false, 40.0f))
                           app::amp_upgrade::apply(chosen->action, state, rig.devices, rig.wanted, chosen->offer,
                                                   chosen->before);
                       },
                       {.window = false}};

  UpdateWindow() { rig.three(); }
};

// Everything an answer of the prompts or of the dialog reaches.
auto asked(const Rig& rig) {
  return std::tuple(rig.actions.raw_starts, rig.actions.final_requests, rig.actions.auto_eq_resets,
                    rig.actions.factory_restores, rig.actions.eq_defaults_calls, rig.state.scroll_to);
}
// What the update window's answers reach: the versions put off for the session, an update begun.
auto asked(const UpdateWindow& w) {
  return std::tuple(w.state.dismissed, w.rig.devices.upgrades().record().has_value());
}

// Raw results of `count` microphone positions of the left side.
app::measurement::Results left_positions(int count) {
  app::measurement::Results raw;
  raw.targets.resize(1);
  raw.targets[0].side = app::measurement::Side::Left;
  for (int i = 0; i < count; ++i) raw.recordings.push_back(std::make_shared<measure::session::Recorded>());
  return raw;
}

template <class World>
struct CaseOf {
  const char* name;
  // Raises the window (true) or takes it down (false).
  std::function<void(World&, bool)> raise;
  std::function<bool(const World&)> up;
  const char* button;
  // What its button did, and what a click outside did.
  std::function<bool(const World&)> by_button, by_outside;
};
using Case = std::variant<CaseOf<Rig>, CaseOf<UpdateWindow>>;

const std::vector<Case>& cases() {
  using app::measurement::ScrollRequest;
  using app::measurement::Step;
  static const std::vector<Case> all{
      // Both ways out go on to the equaliser here: the rows below tell its button from outside.
      CaseOf<Rig>{"measured",
                  [](Rig& rig, bool on) {
                    // Every position measured: the primary button goes on to the equaliser.
                    app::measurement::AssistantRig{rig.assistant}.raw() = left_positions(5);
                    rig.state.measured_prompt = on;
                  },
                  [](const Rig& rig) { return rig.state.measured_prompt; }, "Go to the equaliser",
                  [](const Rig& rig) { return rig.state.scroll_to == ScrollRequest::to(Step::Equaliser); },
                  [](const Rig& rig) { return rig.state.scroll_to == ScrollRequest::to(Step::Equaliser); }},
      // Over units that would take the run: its button may ask for it.
      CaseOf<Rig>{"accepted",
                  [](Rig& rig, bool on) {
                    rig.over_placed();
                    rig.state.accepted_prompt = on;
                  },
                  [](const Rig& rig) { return rig.state.accepted_prompt; }, "Measure the result",
                  [](const Rig& rig) { return rig.actions.final_requests == 1; },
                  [](const Rig& rig) { return rig.actions.final_requests == 0 && !rig.state.scroll_to; }},
      CaseOf<Rig>{"final", [](Rig& rig, bool on) { rig.state.final_prompt = on; },
                  [](const Rig& rig) { return rig.state.final_prompt; }, "Measure again",
                  [](const Rig& rig) { return rig.state.scroll_to == ScrollRequest::to(Step::Raw); },
                  [](const Rig& rig) { return !rig.state.scroll_to; }},
      CaseOf<Rig>{"original settings",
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
      // A click outside before the window was seen would put the version off for the session.
      CaseOf<UpdateWindow>{"amplifier update",
                           [](UpdateWindow& w, bool on) {
                             if (on) {
                               w.state.open = w.rig.devices.upgrade_offer();
                             } else {
                               w.state.open.reset();
                             }
                           },
                           [](const UpdateWindow& w) { return w.state.open.has_value(); }, "Update",
                           [](const UpdateWindow& w) { return w.rig.devices.upgrades().record().has_value(); },
                           [](const UpdateWindow& w) {
                             return !w.rig.devices.upgrades().record() &&
                                    w.state.dismissed == std::vector<std::string>{"Orne_2_v1.4"};
                           }},
  };
  return all;
}

// Where a click lands: on the window's primary button, or away from the window.
enum class Place { Button, Outside };

const char* name_of(Place place) { return place == Place::Button ? "button" : "outside"; }

// The passes counted from the one the window comes up in (1, which the toolkit draws hidden; 2 is
// its first visible pass), of 1/60 s each: the press, and its release over the same place.
struct Timing {
  int press, release;
};

// Frames of 1/60 s until the toolkit's double-click time has passed since its first visible pass.
constexpr int DOUBLE_CLICK_PASSES = 18;

template <class World>
ImVec2 button_of(const CaseOf<World>& c, World& world) {
  c.raise(world, true);
  world.h.frames(3);
  EXPECT_TRUE(c.up(world));
  const ImVec2 button = world.h.item(c.button, "button").rect.GetCenter();
  c.raise(world, false);
  world.h.frames(2);
  return button;
}

template <class World>
void answers_once_seen(const CaseOf<World>& c) {
  SCOPED_TRACE(c.name);
  // Before it comes up, in the pass the toolkit draws it hidden, in its first visible passes, late
  // in the double-click time, and made in that time and released after it.
  constexpr Timing TIMINGS[] = {{0, 3}, {1, 2}, {1, 3}, {2, 3}, {DOUBLE_CLICK_PASSES, DOUBLE_CLICK_PASSES + 1},
                                {10, DOUBLE_CLICK_PASSES + 6}};
  World world;
  const ImVec2 button = button_of(c, world);

  for (const Place place : {Place::Button, Place::Outside}) {
    for (const Timing t : TIMINGS) {
      SCOPED_TRACE(testing::Message() << name_of(place) << ", press in pass " << t.press << ", release in pass "
                                      << t.release);
      const auto before = asked(world);
      world.h.move_to(place == Place::Button ? button : ImVec2(4, 4));
      for (int pass = 0; pass <= t.release + 2; ++pass) {
        if (pass == 1) c.raise(world, true);
        if (pass == t.press) world.h.mouse_down();
        if (pass == t.release) world.h.mouse_up();
        world.h.frame();
      }
      EXPECT_TRUE(c.up(world));
      EXPECT_EQ(asked(world), before);
      c.raise(world, false);
      world.h.frames(2);
    }
  }
  // Escape pressed as it comes up, or before it was up for a double click's time, was meant for
  // what was shown before.
  for (const int pass : {1, 2, DOUBLE_CLICK_PASSES}) {
    SCOPED_TRACE(testing::Message() << "Escape in pass " << pass);
    const auto before = asked(world);
    c.raise(world, true);
    world.h.frames(pass - 1);
    world.h.key_down(ImGuiKey_Escape);
    world.h.frame();
    world.h.key_up(ImGuiKey_Escape);
    world.h.frames(2);
    EXPECT_TRUE(c.up(world));
    EXPECT_EQ(asked(world), before);
    c.raise(world, false);
    world.h.frames(2);
  }

  // Once it has been up for a double click's time, its button answers, and a click outside
  // closes it with its default.
  const auto click_once_up = [&](World& on, ImVec2 at) {
    c.raise(on, true);
    on.h.move_to(at);
    on.h.frames(2);
    on.h.pause();
    on.h.mouse_down();
    on.h.frame();
    on.h.mouse_up();
    on.h.frame();
  };
  click_once_up(world, button);
  EXPECT_FALSE(c.up(world));
  EXPECT_TRUE(c.by_button(world));
  World other;
  click_once_up(other, ImVec2(4, 4));
  EXPECT_FALSE(c.up(other));
  EXPECT_TRUE(c.by_outside(other));
}

// A double click on what opens the window: the first click raises it as it is let go, the second
// press comes 1, 4 or 8 frames later, on its button or beside it. The window stays up and nothing
// is answered; a click beside it 0.8 s later closes it.
template <class World>
void double_click_leaves_it_up(const CaseOf<World>& c) {
  SCOPED_TRACE(c.name);
  for (const Place place : {Place::Button, Place::Outside}) {
    for (const int frames : {1, 4, 8}) {
      SCOPED_TRACE(testing::Message() << name_of(place) << ", second press " << frames << " frames after the first click");
      World world;
      const ImVec2 at = place == Place::Button ? button_of(c, world) : ImVec2(4, 4);
      const auto before = asked(world);
      world.h.move_to(at);
      world.h.frame();
      world.h.mouse_down();
      world.h.frame();
      world.h.mouse_up();
      c.raise(world, true);
      world.h.frames(frames);
      world.h.mouse_down();
      world.h.frame();
      world.h.mouse_up();
      world.h.frames(3);
      EXPECT_TRUE(c.up(world));
      EXPECT_EQ(asked(world), before);
      world.h.advance(0.8f);
      world.h.click_at(ImVec2(4, 4));
      EXPECT_FALSE(c.up(world));
      EXPECT_TRUE(c.by_outside(world));
    }
  }
}

TEST(ModalFirstPass, APressBeforeTheWindowWasSeenAnswersNothingAndAClickOnceItIsUpDoes) {
  for (const auto& c : cases()) {
    std::visit(
        [](const auto& one) {
          answers_once_seen(one);
          double_click_leaves_it_up(one);
        },
        c);
  }
}

// A double click on the notice's "View the update…": its second press comes while the window
// it opened is not seen yet, and lands beside it, where the notice was.
TEST(ModalFirstPass, ADoubleClickOnTheUpdateNoticeLeavesTheOfferUp) {
  for (const int between : {0, 1, 3, 7}) {
    SCOPED_TRACE(testing::Message() << between << " passes between the clicks");
    UpdateWindow w;
    w.h.frames(2);
    w.h.move_to(w.h.item("View the update…", "button").rect.GetCenter());
    w.h.frame();
    w.h.mouse_down();
    w.h.frame();
    w.h.mouse_up();
    w.h.frame();
    ASSERT_TRUE(w.state.open);
    w.h.frames(between);
    w.h.mouse_down();
    w.h.frame();
    w.h.mouse_up();
    w.h.frames(3);
    EXPECT_TRUE(w.state.open);
    EXPECT_TRUE(w.state.dismissed.empty());
    EXPECT_FALSE(w.rig.devices.upgrades().record());
  }
}

// The confirmation of a position's deletion: Escape pressed as it comes up (with the release on
// "×", just after, or within a double click's time) was meant for the card; once it is up, Escape closes it and nothing is
// deleted. A question the results changed under closes, and the card answers again.
TEST(ModalFirstPass, TheDeletionsConfirmationTakesEscapeOnceItIsUp) {
  test_support::Language en;
  cards_test::DemoRig rig;
  app::measurement::AssistantRig{rig.assistant}.raw() = left_positions(2);
  view_test::Harness h([&] { app::measure_view::raw_card(rig.context); });
  h.frame();
  const std::string question = "Delete the measurement Left 1?";
  const ImVec2 cross = h.item("× Left 1", "button").rect.GetCenter();
  // Clicks "×", with Escape pressed in that pass of the confirmation (1 is its first), or none (0).
  const auto ask = [&](int escape_in) {
    h.move_to(cross);
    h.frame();
    h.mouse_down();
    h.frame();
    h.mouse_up();
    if (escape_in > 1) h.frames(escape_in - 1);
    if (escape_in) h.key_down(ImGuiKey_Escape);
    h.frame();
    h.key_up(ImGuiKey_Escape);
    h.frames(2);
  };
  for (const int pass : {1, 2, 10}) {
    SCOPED_TRACE(testing::Message() << "Escape in pass " << pass);
    ask(pass);
    EXPECT_NE(h.find(question), nullptr);
    h.pause();
    h.press(ImGuiKey_Escape);
    h.frame();
    EXPECT_EQ(h.find(question), nullptr);
    EXPECT_TRUE(rig.actions.deleted.empty());
  }

  ask(0);
  ASSERT_NE(h.find(question), nullptr);
  app::measurement::AssistantRig{rig.assistant}.raw() = left_positions(3);
  h.frames(2);
  EXPECT_EQ(h.find(question), nullptr);
  ask(0);
  h.pause();
  h.click("Delete", "button");
  EXPECT_EQ(rig.actions.deleted, std::vector<std::size_t>{0});
}

// A dialog replaced by one of another kind under the same window (the microphone's guide by the
// kept measurements' question once they came in) is a window opened anew: a press in the pass it
// changes or before its new content was in sight for a double click's time, on the new content's
// button or outside it, answers nothing, nor does Escape, however long the window was up before;
// it answers once it was seen. A dialog that only moves, centred again over a main window that
// changed size, answers at once.
TEST(ModalFirstPass, ADialogWhoseContentIsReplacedWaitsToBeSeenAgainWhileOneThatMovesAnswersAtOnce) {
  ImVec2 reset;
  {
    Rig rig;
    rig.state.dialog = EqDefaults{};
    rig.h.frames(3);
    reset = rig.h.item("Reset", "button").rect.GetCenter();
  }
  // The original settings' question long up under the pointer, replaced in pass 1 by the
  // equaliser's reset; `input` runs before each pass.
  const auto replaced = [&](Rig& rig, ImVec2 at, const std::function<void(int)>& input) {
    rig.state.dialog = FactorySettings{};
    rig.h.frames(3);
    rig.h.pause();
    rig.h.move_to(at);
    rig.h.frame();
    for (int pass = 1; pass <= DOUBLE_CLICK_PASSES + 2; ++pass) {
      if (pass == 1) rig.state.dialog = EqDefaults{};
      input(pass);
      rig.h.frame();
    }
  };
  constexpr Timing TIMINGS[] = {{1, 2}, {1, 3}, {2, 3}, {10, 11}};
  for (const Place place : {Place::Button, Place::Outside}) {
    for (const Timing t : TIMINGS) {
      SCOPED_TRACE(testing::Message() << name_of(place) << ", press in pass " << t.press << ", release in pass "
                                      << t.release);
      Rig rig;
      replaced(rig, place == Place::Button ? reset : ImVec2(4, 4), [&](int pass) {
        if (pass == t.press) rig.h.mouse_down();
        if (pass == t.release) rig.h.mouse_up();
      });
      EXPECT_TRUE(rig.state.dialog && std::holds_alternative<EqDefaults>(*rig.state.dialog));
      EXPECT_EQ(rig.actions.eq_defaults_calls, 0);
      EXPECT_EQ(rig.actions.factory_restores, 0);
    }
  }
  for (const int at : {1, 2, 10}) {
    SCOPED_TRACE(testing::Message() << "Escape in pass " << at);
    Rig rig;
    replaced(rig, ImVec2(4, 4), [&](int pass) {
      if (pass == at) rig.h.key_down(ImGuiKey_Escape);
      if (pass == at + 1) rig.h.key_up(ImGuiKey_Escape);
    });
    EXPECT_TRUE(rig.state.dialog);
  }
  {
    Rig rig;
    replaced(rig, reset, [](int) {});
    rig.h.mouse_down();
    rig.h.frame();
    rig.h.mouse_up();
    rig.h.frame();
    EXPECT_FALSE(rig.state.dialog);
    EXPECT_EQ(rig.actions.eq_defaults_calls, 1);
  }

  Rig rig;
  rig.state.dialog = FactorySettings{};
  rig.h.frames(3);
  rig.h.pause();
  rig.h.move_to(ImVec2(4, 4));
  rig.h.set_display(ImVec2(1400.0f, 900.0f));
  rig.h.mouse_down();
  rig.h.frame();
  rig.h.mouse_up();
  rig.h.frame();
  EXPECT_FALSE(rig.state.dialog);
  EXPECT_EQ(rig.actions.factory_restores, 0);
}

}  // namespace modal_first_pass
