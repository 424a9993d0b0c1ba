// The connection card driven headless: the demonstration callout in place of the device rows,
// the channel rows' labels, the calibration chosen through the file dialog, and the expert's
// sample rate and synchronisation section.
#include <gtest/gtest.h>

#include <tuple>

#include "app/measure/fake_amps.hpp"
#include "demo_rig.hpp"
#include "platform/audio_fake.hpp"
#include "shown.hpp"
#include "test_support/language.hpp"
#include "test_support/view_harness.hpp"
#include "window/cards/setup_card.hpp"

namespace {

using namespace app::measure_view;
using view_test::Harness;

struct Rig {
  measure_test::FakeAmps amps;
  app::measurement::MeasureSettings settings;
  platform::audio::FakeHost host{{{.name = "Speakers", .output = true}, {.name = "UMIK-1", .input = true},
                                  {.name = "Webcam", .input = true}}};
  app::measurement::Assistant assistant{&host};
  platform::dialogs::Scripted dialogs;
  cards_test::Recorded actions{nullptr, &settings};
  std::optional<std::string> cal_error;
  Context context{assistant, amps, settings, dialogs, actions};
  Rig() {
    measure_test::stereo(amps, true);
    amps.demo = true;
    actions.cal_error = &cal_error;
    actions.assistant = &assistant;
    actions.amps = &amps;
  }
};

using cards_test::has;

TEST(SetupCardUi, DemonstrationModeShowsTheRoomInPlaceOfTheDevices) {
  test_support::Language en;
  Rig rig;
  Harness h([&] { setup_card(rig.context); });
  h.frame();
  EXPECT_TRUE(has(h, "Demo mode: simulated speaker and room, no audio device."));
  EXPECT_FALSE(has(h, "Audio output"));
  EXPECT_FALSE(has(h, "Refresh"));
  EXPECT_FALSE(has(h, "Sample rate"));
  EXPECT_TRUE(has(h, "Output channel, left speaker"));
  EXPECT_TRUE(has(h, "Output channel, right speaker"));
  EXPECT_TRUE(has(h, "Synchronisation chirp"));
  EXPECT_TRUE(has(h, "Before measuring"));

  // Outside the demonstration the devices are listed on their thread, the window going on.
  rig.amps.demo = false;
  h.frame();
  EXPECT_TRUE(has(h, "Audio output"));
  h.click("Refresh", "button");
  for (int i = 0; i < 500 && !has(h, "Automatic (UMIK-1)"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    h.frame();
  }
  EXPECT_TRUE(has(h, "Automatic (UMIK-1)"));
  EXPECT_TRUE(has(h, "Default"));  // the output's
  EXPECT_FALSE(has(h, "Sample rate"));  // the expert's
}

TEST(SetupCardUi, ACalibrationIsChosenThroughTheFileDialog) {
  test_support::Language en;
  Rig rig;
  rig.settings.cal_from = "/home/user/mics/umik.txt";
  Harness h([&] { setup_card(rig.context); });
  h.frames(2);
  EXPECT_TRUE(has(h, "none"));
  h.click("Choose…", "button");
  ASSERT_EQ(rig.dialogs.opened.size(), 1u);
  const auto& request = rig.dialogs.opened[0].second;
  EXPECT_EQ(request.kind, platform::dialogs::Request::Kind::OpenFile);
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].name, "Calibration (txt, cal, frd)");
  EXPECT_EQ(request.filters[0].extensions, (std::vector<std::string>{"txt", "cal", "frd"}));
  EXPECT_EQ(request.start_in, std::filesystem::path("/home/user/mics"));
  h.frame();
  EXPECT_FALSE(h.item("Choose…", "button").enabled);  // one dialog at a time, and the window goes on

  rig.actions.cal_answer = "The file cannot be read.";
  rig.dialogs.answer(std::filesystem::path("/tmp/broken.cal"));
  h.frame();
  EXPECT_EQ(rig.actions.chosen, (std::vector<std::filesystem::path>{"/tmp/broken.cal"}));
  h.frame();
  // The refusal stands under the calibration's row, above the chirp's.
  const auto& refused = h.item("The file cannot be read.", "status");
  EXPECT_GT(refused.rect.Min.y, h.item("Choose…", "button").rect.Max.y - 0.5f);
  EXPECT_LT(refused.rect.Max.y, h.item("Synchronisation chirp").rect.Min.y + 0.5f);

  // A later choice that works clears the error; "Remove" forgets the calibration.
  rig.actions.cal_answer.reset();
  h.click("Choose…", "button");
  rig.dialogs.answer(std::filesystem::path("/tmp/umik.txt"));
  rig.settings.cal = "/data/calibration/umik.txt";
  h.frame();
  h.frame();
  EXPECT_FALSE(rig.cal_error);
  EXPECT_TRUE(has(h, "umik.txt"));
  h.click("Remove", "button");
  EXPECT_FALSE(rig.settings.cal);
  EXPECT_FALSE(rig.settings.cal_from);
}

// A calibration file of a long name, in a card of the tools panel: the name gives way to its
// buttons and ends in an ellipsis inside the card rather than run past its edge.
TEST(SetupCardUi, ALongCalibrationNameIsCutWithAnEllipsis) {
  test_support::Language en;
  Rig rig;
  rig.settings.cal = "/data/calibration/umik.txt";
  rig.settings.cal_name = "UMIK-1 serial 7103946 calibrated at ninety degrees for the listening room";
  Harness h([&] { setup_card(rig.context); }, {.display = {380.0f, 900.0f}, .body_px = 17.0f});
  h.frames(2);
  const view_test::Item* name = nullptr;
  for (const auto& item : h.items()) {
    if (item.kind == "label" && item.label.starts_with("UMIK-1 serial")) name = &item;
  }
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->label.ends_with("\u2026")) << name->label;
  EXPECT_LE(name->rect.Max.x, name->clip.Max.x + 0.5f);
  const auto& remove = h.item("Remove", "button");
  EXPECT_LE(remove.rect.Max.x, remove.clip.Max.x + 0.5f);
  h.click("Remove", "button");
  EXPECT_FALSE(rig.settings.cal);
}

// The expert's sample rate says on its label what "Automatic" picks, with the rates written as
// the combo box writes them.
TEST(SetupCardUi, TheSampleRateLabelSaysWhatAutomaticPicks) {
  for (const auto& [lang, label, hover] : {
           std::tuple{i18n::Lang::En, "Sample rate",
                      "Automatic: 96\u00a0kHz when the output and the microphone take it, else 48\u00a0kHz. A device "
                      "that does not take the rate chosen runs at its own."},
           std::tuple{i18n::Lang::Fr, "Fréquence d'échantillonnage",
                      "Automatique\u00a0: 96\u00a0kHz quand la sortie et le micro l'acceptent, sinon 48\u00a0kHz. Un "
                      "périphérique qui n'accepte pas la fréquence choisie fonctionne à la sienne."},
       }) {
    test_support::Language language(lang);
    Rig rig;
    rig.amps.demo = false;
    rig.context.expert = true;
    Harness h([&] { setup_card(rig.context); });
    h.frames(2);
    EXPECT_FALSE(has(h, hover, "tooltip"));
    h.hover(label);
    EXPECT_TRUE(has(h, hover, "tooltip")) << label;
  }
}

// In a card of the tools panel, beside the German and Norwegian labels, the sample rate's box keeps
// within the card with its arrow.
TEST(SetupCardUi, TheSampleRateBoxKeepsWithinTheCardBesideALongLabel) {
  for (const auto lang : {i18n::Lang::De, i18n::Lang::Nb, i18n::Lang::En}) {
    test_support::Language language(lang);
    Rig rig;
    rig.amps.demo = false;
    rig.context.expert = true;
    Harness h([&] { setup_card(rig.context); }, {.display = {380.0f, 900.0f}, .body_px = 17.0f});
    h.frames(2);
    const auto& rate = h.item(i18n::Message("Automatique", "Automatic", "Automatisch", "Automatisk").text(), "combo");
    EXPECT_LE(rate.rect.Max.x, rate.clip.Max.x + 0.5f) << rate.label;
  }
}

TEST(SetupCardUi, TheExpertChoosesTheSynchronisation) {
  test_support::Language en;
  Rig rig;
  rig.context.expert = true;
  Harness h([&] { setup_card(rig.context); });
  h.frames(2);
  EXPECT_TRUE(has(h, "SYNCHRONISATION"));
  // The demonstration's interface can carry a loopback: the choices are radio buttons.
  const auto& items = h.items();
  const auto radios = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.kind == "radio"; });
  EXPECT_GE(radios, 2);
  h.click("I have no cable (acoustic synchronisation)", "radio");
  EXPECT_EQ(rig.settings.sync, app::measurement::Sync::Acoustic);
  h.frame();
  EXPECT_TRUE(has(h, "Synchronisation chirp"));  // under the acoustic choice, not in the grid
}

// In a card of the tools panel (440 pixels less its margins) the longest choice, German's, wraps inside the card and still takes
// the click on its second line.
TEST(SetupCardUi, ALongSynchronisationChoiceWrapsInsideThePanel) {
  test_support::Language de(i18n::Lang::De);
  Rig rig;
  rig.context.expert = true;
  Harness h([&] { setup_card(rig.context); }, {.display = {380.0f, 900.0f}, .body_px = 17.0f});
  h.frames(2);
  int radios = 0;
  for (const auto& item : h.items()) {
    if (item.kind != "radio") continue;
    ++radios;
    EXPECT_LE(item.rect.Max.x, item.clip.Max.x + 0.5f) << item.label;
  }
  EXPECT_GE(radios, 2);
  const auto& longest = h.item("Nicht genug Kabel: ein Lautsprecher nach dem anderen (Ausgang 1)", "radio");
  const auto& shortest = h.item("Elektrische Schleife", "radio");
  EXPECT_GT(longest.rect.GetHeight(), 1.5f * shortest.rect.GetHeight());  // two lines
  h.click("Nicht genug Kabel: ein Lautsprecher nach dem anderen (Ausgang 1)", "radio");
  EXPECT_EQ(rig.settings.sync, app::measurement::Sync::LoopbackOneSide);
}

}  // namespace
