// The dialogs driven headless: the test-profile outcomes, the original settings and the
// equaliser defaults acting only from their buttons, the About box and the replacement of one
// dialog by another.
#include "window/dialogs/dialog.hpp"

#include <gtest/gtest.h>

#include "products/models/models.hpp"
#include "rig.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/wanted_rig.hpp"

namespace {

using app::Dialog;
using namespace app::dialogs;
using dialogs_test::Rig;

// Each outcome gets a Rig of its own, so nothing drawn for one case can satisfy the next. The
// dialog holds either a profile's name or an unexpected text; the removal travels as an unexpected
// value too, yet it must not be headed as a refusal.
TEST(Dialogs, TheTestProfileDialogSaysWhatHappened) {
  struct Case {
    TestProfile dialog;
    std::string shown;
    // Compared for equality below, so the heading "Profile refused:" must be absent from the other
    // outcomes as well as present on the refusal.
    bool refused;
  };
  const std::vector<Case> cases{
      {{std::string("Tolve")}, "Profile of \"Tolve\" ready: close and reopen the app to use it.", false},
      {{std::unexpected(std::string("not a profile: missing field `id`"))}, "not a profile: missing field `id`", true},
      {{std::unexpected(std::string())}, "Test profiles removed: close and reopen the app to go back to the built-in profiles.", false},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.state.dialog = c.dialog;
    rig.h.frames(2);
    EXPECT_TRUE(rig.shows(c.shown)) << c.shown;
    EXPECT_EQ(rig.shows("Profile refused:"), c.refused) << c.shown;
    rig.h.pause();
    rig.h.click("Close");
    // Read straight after the click, with no frame in between: the click itself has to draw the
    // passes in which the button acts.
    EXPECT_FALSE(rig.state.dialog);
  }
}

// Covers both dialogs with both ways out, four runs in all. Each run checks both counters, so a
// dialog that set off the other one's action would fail too.
TEST(Dialogs, EscapeOrAClickOutsideClosesWithoutRestoringOrResetting) {
  for (Dialog dialog : {Dialog(FactorySettings{}), Dialog(EqDefaults{})}) {
    for (bool escape : {true, false}) {
      Rig rig;
      // A new Rig starts with eq_only() true, as a later test asserts; this takes the case where
      // the subs can be written.
      app::device::DevicesRig{rig.devices}.eq_only() = false;
      app::device::WantedRig{rig.wanted}.adjustments().sub_gain_db = -3;
      rig.state.dialog = dialog;
      rig.h.frames(2);
      // Stops here if the dialog was not drawn, so that what is dismissed below was really on
      // screen.
      ASSERT_TRUE(rig.shows("Cancel"));
      rig.h.pause();
      if (escape) {
        rig.h.press(ImGuiKey_Escape);
      } else {
        // Four pixels in from the upper left corner, clear of a dialog in the middle of the
        // display.
        rig.h.click_at(ImVec2(4, 4));
      }
      rig.h.frame();
      EXPECT_FALSE(rig.state.dialog);
      EXPECT_EQ(rig.actions.eq_defaults_calls, 0);
      EXPECT_EQ(rig.actions.factory_restores, 0);
    }
  }
}

TEST(Dialogs, RestoreAsksForTheOriginalSettings) {
  Rig rig;
  app::device::DevicesRig{rig.devices}.eq_only() = false;
  rig.state.dialog = FactorySettings{};
  rig.h.frames(2);
  EXPECT_FALSE(rig.shows(sub_reset_refusal(rig.devices).value_or(i18n::Message()).en));
  rig.h.pause();
  rig.h.click("Restore");
  EXPECT_FALSE(rig.state.dialog);
  // Exactly one call: a button that acted on two passes would count 2.
  EXPECT_EQ(rig.actions.factory_restores, 1);
}

TEST(Dialogs, WhereTheSubsCannotBeWrittenRestoreSaysSo) {
  Rig rig;
  // The text expected below holds only for eq_only(). If a new Rig ever starts otherwise, the test
  // stops here instead of failing on the wording.
  ASSERT_TRUE(rig.devices.eq_only());
  rig.state.dialog = FactorySettings{};
  rig.h.frames(2);
  // As the sub card says, the subs' level reaches them as a volume offset, which the equaliser's
  // defaults put back to 0 dB.
  EXPECT_TRUE(rig.shows("Here the amplifiers take the equaliser, and the subs' level through their volume offset: the "
                        "equaliser goes back to its original settings and the volume offsets to 0 dB; the sub's own "
                        "level and delay settings stay as they are."));
  rig.h.pause();
  rig.h.click("Restore");
  // Only the explanation differs in this case: the button still runs the same single action.
  EXPECT_EQ(rig.actions.factory_restores, 1);
}

// Cancel and Reset are tried in turn on one Rig. The counter is 0 after the first and 1 after the
// second, so the one call can only come from "Reset".
TEST(Dialogs, ResetRunsTheDefaultsAndCancelNothing) {
  Rig rig;
  rig.state.dialog = EqDefaults{};
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("As from the factory: tone presets put back, bass shelf and sub level at 0 dB."));
  rig.h.pause();
  rig.h.click("Cancel");
  EXPECT_FALSE(rig.state.dialog);
  EXPECT_EQ(rig.actions.eq_defaults_calls, 0);
  rig.state.dialog = EqDefaults{};
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Reset");
  EXPECT_FALSE(rig.state.dialog);
  EXPECT_EQ(rig.actions.eq_defaults_calls, 1);
}

// Opened before the units were read, "Restore" and "Reset" wait until they are, as the menu and
// the button that open them do: confirmed meanwhile, they would reach only the presets already
// read. They say why on hover, and "Cancel" still closes.
TEST(Dialogs, RestoreAndResetWaitWhileTheUnitsAreRead) {
  struct Case {
    Dialog dialog;
    const char* confirm;
    // A pointer to the counter this dialog's button should raise, read as rig.actions.*c.calls, so
    // that one loop serves both dialogs.
    const int dialogs_test::Recorder::*calls;
  };
  const Case cases[] = {
      {FactorySettings{}, "Restore", &dialogs_test::Recorder::factory_restores},
      {EqDefaults{}, "Reset", &dialogs_test::Recorder::eq_defaults_calls},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.confirm);
    Rig rig;
    rig.context.gate = app::gate::Gate({app::gate::State::StartReading});
    rig.state.dialog = c.dialog;
    rig.h.frames(2);
    EXPECT_FALSE(rig.enabled(c.confirm));
    rig.h.pause();
    rig.h.hover(c.confirm, "button");
    EXPECT_TRUE(rig.h.find("Reading the amplifiers\u2026", "tooltip"));
    // Clicking the disabled button has to do nothing: the dialog stays and the counter keeps its
    // 0.
    rig.h.click(c.confirm, "button");
    rig.h.frame();
    EXPECT_TRUE(rig.state.dialog);
    EXPECT_EQ(rig.actions.*c.calls, 0);

    // Once they are read, the same window confirms.
    rig.context.gate = {};
    // The dialog is not opened again, so the button can only become enabled if the open window
    // reads the gate anew as it is drawn.
    rig.h.frames(2);
    EXPECT_TRUE(rig.enabled(c.confirm));
    rig.h.click(c.confirm, "button");
    EXPECT_FALSE(rig.state.dialog);
    EXPECT_EQ(rig.actions.*c.calls, 1);
  }
  // Back to the closed gate with a fresh Rig, since the loop's dialogs were closed by their
  // confirm buttons: "Cancel" has to work while the confirm button is still held.
  Rig rig;
  rig.context.gate = app::gate::Gate({app::gate::State::StartReading});
  rig.state.dialog = EqDefaults{};
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Cancel");
  EXPECT_FALSE(rig.state.dialog);
}

TEST(Dialogs, TheAboutBoxNamesTheModelsOnlyWhenTheCatalogueHasSome) {
  Rig rig;
  rig.state.dialog = About{};
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("QUELLOR SYSTEM SETUP"));
  EXPECT_TRUE(rig.shows("Room calibration for Quellor Audio systems."));
  EXPECT_TRUE(rig.shows("Developed in collaboration with Orvane Audio"));
  EXPECT_TRUE(rig.shows("Nunito Sans \u00b7 SIL Open Font License 1.1"));
  // The catalogue may be empty or not depending on the build's data, so the test compares the
  // line's presence with MODELS instead of expecting one of the two.
  bool models_line = false;
  for (const auto& item : rig.h.items()) models_line |= item.label.starts_with("Models: ");
  EXPECT_EQ(models_line, !models::MODELS.empty());
  rig.h.pause();
  rig.h.click("Close");
  EXPECT_FALSE(rig.state.dialog);
}

// The state has room for one dialog, so assigning another is the whole replacement. Nothing closes
// the first one, and its text must still be gone after the next passes.
TEST(Dialogs, OpeningADialogReplacesTheOneShown) {
  Rig rig;
  rig.state.dialog = TestProfile{std::unexpected(std::string("refused"))};
  rig.h.frames(2);
  ASSERT_TRUE(rig.shows("refused"));
  rig.state.dialog = EqDefaults{};
  rig.h.frames(2);
  EXPECT_FALSE(rig.shows("refused"));
  EXPECT_TRUE(rig.shows("Reset"));
}

}  // namespace
