// Every reason a measurement is refused before it starts, in two languages: the assistant's
// checks, the raw-position limit, the calibration file, the plan and the start of the run.
#include <gtest/gtest.h>

#include <fstream>

#include "app/measure/assistant.hpp"
#include "app/measure/assistant_rig.hpp"
#include "fake_amps.hpp"
#include "recordings.hpp"
#include "test_support/files.hpp"
#include "test_support/language.hpp"

namespace {

using namespace app::measurement;
using measure_test::FakeAmps;
namespace sys = speaker_system;

// One row of the table. set_up turns a working setup into the one to be refused, through
// references to objects the loop builds afresh for it; expert starts false and a row may raise it.
struct Case {
  std::string name;
  std::function<void(FakeAmps&, MeasureSettings&, Assistant&, bool& expert)> set_up;
  // Expected openings of the refusal, not necessarily its whole text. An empty en marks a row
  // whose run must start.
  std::string en, fr;
};

using measure_test::position;

// Each row goes through the separate checks first and then through begin_with, so the test also
// holds them to the same wording: what a check answers beforehand must equal the refusal the start
// gives.
TEST(Refusals, EachReasonInTwoLanguages) {
  const std::vector<Case> cases = {
      {"unit not named", [](FakeAmps& a, auto&, auto&, bool&) { a.units.at("R").recognised = false; },
       "An amplifier is not recognised: an administrator must name it.",
       "Un amplificateur n’est pas reconnu\u00a0: un administrateur doit le nommer."},
      {"system not recognised", [](FakeAmps& a, auto&, auto&, bool&) { a.key.reset(); }, "Recognising the system…",
       "Reconnaissance du système…"},
      {"the notice of the systems store",
       [](FakeAmps& a, auto&, auto&, bool&) {
         // The key is missing here as in the row before, but the note is set too, and its text
         // must win over the general one. Message takes the French text first and the English
         // second.
         a.key.reset();
         a.note = i18n::Message("Répondez d’abord.", "Answer first.", "", "");
       },
       "Answer first.", "Répondez d’abord."},
      // Both are there, one still being read: nothing for the user to connect.
      {"one side's settings still being read", [](FakeAmps& a, auto&, auto&, bool&) { a.units.at("R").read = false; },
       "Reading the settings…", "Lecture des réglages…"},
      {"one side not connected", [](FakeAmps& a, auto&, auto&, bool&) { a.devices.erase(a.devices.begin() + 1); },
       "Connect and switch on both speakers.", "Branchez et allumez les deux enceintes."},
      {"nothing connected", [](FakeAmps& a, auto&, auto&, bool&) { a.devices.clear(); },
       "Connect and switch on both speakers.", "Branchez et allumez les deux enceintes."},
      {"nothing connected, expert",
       [](FakeAmps& a, auto&, auto&, bool& expert) {
         // Same empty device list as the row before; expert mode alone changes the expected advice
         // from connecting both speakers to ticking one.
         a.devices.clear();
         expert = true;
       },
       "No speaker to measure: tick a connected speaker.",
       "Aucune enceinte à mesurer\u00a0: cochez une enceinte connectée."},
      {"no side ticked",
       [](FakeAmps&, auto&, Assistant& s, bool&) {
         s.choose_sides({false, false});
       },
       "No speaker to measure: tick a connected speaker.",
       "Aucune enceinte à mesurer\u00a0: cochez une enceinte connectée."},
      {"reference missing, expert",
       [](FakeAmps& a, MeasureSettings& m, Assistant& s, bool& expert) {
         // Only the left side is ticked and its amplifier stays connected, so the refusal comes
         // from the reference alone: the erased second device is the right speaker's.
         a.devices.erase(a.devices.begin() + 1);
         m.reference = Side::Right;
         s.choose_sides({true, false});
         expert = true;
       },
       "Acoustic synchronisation: both amplifiers must be connected (the reference, right speaker, is missing).",
       "Synchronisation acoustique\u00a0: les deux amplificateurs doivent être connectés (la référence, enceinte "
       "droite, "
       "manque)."},
      {"loopback on a speaker's output, expert",
       [](FakeAmps&, MeasureSettings& m, auto&, bool& expert) {
         m.sync = Sync::Loopback;
         // Channels count from zero while the message counts from one: channel 2 is the "Output 3"
         // of the expected text.
         m.channels = {0, 2};
         expert = true;
       },
       "Output 3 carries the loopback: connect the speakers to other outputs (step 1).",
       "La sortie 3 porte la boucle\u00a0: branchez les enceintes sur d’autres sorties (étape 1)."},
      {"loopback read as acoustic without expert mode",
       [](FakeAmps&, MeasureSettings& m, auto&, bool&) {
         // The same sync and channels as the row above, with expert left false: the output clash
         // must no longer count and the run must start.
         m.sync = Sync::Loopback;
         m.channels = {0, 2};
       },
       "", ""},
      {"five raw positions on the left",
       [](FakeAmps&, auto&, Assistant& s, bool&) {
         // The rig is a throwaway handle and the raw results live in the assistant, so every line
         // reaches the same object. emplace comes first because the lines after it go through the
         // optional.
         AssistantRig{s}.raw().emplace();
         AssistantRig{s}.raw()->targets = {measure_test::on(Side::Left), measure_test::on(Side::Right)};
         // A recording belongs to a side by its index into targets: five at index 0 fill the left,
         // four at index 1 leave the right one short of the limit. The message must therefore name
         // the left alone.
         for (int i = 0; i < 5; ++i) AssistantRig{s}.raw()->recordings.push_back(position(0));
         for (int i = 0; i < 4; ++i) AssistantRig{s}.raw()->recordings.push_back(position(1));
       },
       "Left speaker: 5 measurements already; delete one to add another.",
       "Enceinte gauche\u00a0: déjà 5 mesures\u00a0; supprimez-en une pour en ajouter une autre."},
      // The run takes their place: no deletion would let it add to them.
      {"five raw positions on the left, measured at another sub low-pass",
       [](FakeAmps& a, auto&, Assistant& s, bool&) {
         AssistantRig{s}.raw().emplace();
         AssistantRig{s}.raw()->targets = {measure_test::on(Side::Left), measure_test::on(Side::Right)};
         for (int i = 0; i < 5; ++i) AssistantRig{s}.raw()->recordings.push_back(position(0));
         // The five recordings were taken at 80 and the amplifiers now stand at 120. This
         // difference is what lifts the limit; the same five refuse the start in the row above.
         AssistantRig{s}.raw()->lowpass_hz = 80.0;
         a.lowpass = 120.0;
       },
       "", ""},
      {"a calibration file that cannot be read",
       [](FakeAmps&, MeasureSettings& m, auto&, bool&) { m.cal = "/nonexistent/Mic.txt"; },
       "Unusable microphone calibration file: ", "Fichier de calibration du micro inutilisable\u00a0: "},
      {"a muted amplifier", [](FakeAmps& a, auto&, auto&, bool&) { a.snapshot("L").status.mute.global = true; },
       "Left speaker: the amplifier is muted. Unmute it, then try again.",
       "Enceinte gauche\u00a0: l’amplificateur est en sourdine. Réactivez le son, puis réessayez."},
      {"the sound to restore first", [](FakeAmps& a, auto&, auto&, bool&) { a.state = app::device::Session::SoundCut; },
       "Restore the sound first (Settings card).", "Rétablissez d’abord le son (carte Réglages)."},
      {"the manager's refusal",
       [](FakeAmps& a, auto&, auto&, bool&) {
         a.refuse_session = i18n::Message("Pas pendant une mesure ou une restauration.",
                                          "Not during a measurement or a restoration.", "", "");
       },
       "Not during a measurement or a restoration.", "Pas pendant une mesure ou une restauration."},
      {"a unit without its journal", [](FakeAmps& a, auto&, auto&, bool&) { a.forget_journal_of = "R"; },
       "No measurement: a speaker changed meanwhile. Try again.",
       "Pas de mesure\u00a0: une enceinte a changé entre-temps. Réessayez."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Everything is built anew for each row, so a device erased or a setting changed by one row
    // cannot reach the next.
    FakeAmps amps;
    measure_test::stereo(amps, true);
    amps.demo = true;
    MeasureSettings settings;
    Assistant assistant;
    app::measurement::AssistantRig{assistant}.build_room_from({});
    bool expert = false;
    // Runs after the common preparation, so the row has the last word, and before the poll below,
    // which has to see the row's settings.
    c.set_up(amps, settings, assistant, expert);
    assistant.caps_check().poll(settings, amps.simulated());

    // Both answers are taken before the start and kept, to be compared with the refusal begin_with
    // leaves behind.
    const auto checked = assistant.measure_refusal(settings, amps, expert);
    const auto positions = assistant.positions_refusal();
    app::measurement::AssistantRig{assistant}.sweep_for(0.2);
    app::measurement::AssistantRig{assistant}.pace_demo(false);
    assistant.begin_with(amps, settings, expert, std::vector<std::uint8_t>{SUB, HEAD, WHOLE}, false);
    if (c.en.empty()) {
      EXPECT_FALSE(checked);
      EXPECT_FALSE(assistant.refusal()) << assistant.refusal()->en;
      EXPECT_TRUE(assistant.run());
      // The expectation above does not leave the test when it fails, hence the guard. The run is
      // stopped while the amps it was started with still exist.
      if (assistant.run()) assistant.stop(amps);
      continue;
    }
    // An assertion rather than an expectation, because the lines below dereference the refusal. A
    // failure here ends the whole test, rows still to come included.
    ASSERT_TRUE(assistant.refusal());
    EXPECT_FALSE(assistant.run());
    // Compares only as many bytes as the row gives. The calibration row relies on this: it lists
    // just the lead, and the reader's reason follows it.
    EXPECT_EQ(assistant.refusal()->en.substr(0, c.en.size()), c.en);
    EXPECT_EQ(assistant.refusal()->fr.substr(0, c.fr.size()), c.fr);
    // Not every refusal is known to this check: some rows are refused only by the positions limit
    // or by the start itself. It may then stay silent, but it may not give another reason.
    if (checked) {
      EXPECT_EQ(*checked, *assistant.refusal());
    }
    if (positions) {
      EXPECT_EQ(*positions, *assistant.refusal());
    }
    // A session is never left open by a refused start.
    EXPECT_NE(amps.state, app::device::Session::Measuring);
  }
}

// Both ways a calibration file can fail name the file alone, never the folder it lies in; a
// usable one is shown by its stem unless the settings carry a name.
TEST(Refusals, ACalibrationFileIsReadAndNamedByItsFileName) {
  // The reader's reasons come in the language of the moment: English here, whatever ran before.
  test_support::Language english;
  test_support::TempFolder folder;
  // The usable file: a sensitivity line and two points. The end of the test expects -1.5 and a
  // count of 2 from it, so the first line is not counted as a point.
  test_support::write_file(folder / "Mic 7.txt", "\"Sens Factor =-1.5dB\"\n20 -2.0\n20000 1.0\n");
  // A single point, one short of the two the reader asks for.
  test_support::write_file(folder / "Only one.txt", "1000 0.0\n");
  // The byte E9 opens a three-byte sequence in UTF-8 and the line break after it cannot continue
  // one, so the file is invalid although its numbers are readable.
  test_support::write_file(folder / "Latin1.txt", "20 -2.0\n20000 1.0 \xe9\n");
  struct CalCase {
    std::filesystem::path file;
    std::optional<std::string> cal_name;
    std::string refusal;  // empty: the run starts
    // The name the assistant must give the calibration. Refused rows leave it empty, since the
    // loop moves on before comparing it.
    std::string shown;
  };
  const CalCase cases[] = {
      {folder / "Missing.txt", std::nullopt, "Missing.txt: ", ""},
      {folder / "Only one.txt", std::nullopt,
       "Only one.txt: Microphone calibration file: fewer than two frequency / level points", ""},
      {folder / "Latin1.txt", std::nullopt, "Latin1.txt: stream did not contain valid UTF-8", ""},
      {folder / "Mic 7.txt", std::nullopt, "", "Mic 7"},
      {folder / "Mic 7.txt", "UMIK-1 4711", "", "UMIK-1 4711"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    FakeAmps amps;
    measure_test::stereo(amps, true);
    amps.demo = true;
    MeasureSettings settings;
    settings.cal = c.file;
    settings.cal_name = c.cal_name;
    Assistant assistant;
    app::measurement::AssistantRig{assistant}.build_room_from({});
    app::measurement::AssistantRig{assistant}.sweep_for(0.2);
    app::measurement::AssistantRig{assistant}.pace_demo(false);
    assistant.caps_check().poll(settings, amps.simulated());
    assistant.begin_with(amps, settings, false, std::vector<std::uint8_t>{SUB, HEAD, WHOLE}, false);
    if (!c.refusal.empty()) {
      ASSERT_TRUE(assistant.refusal());
      const std::string lead = "Unusable microphone calibration file: ";
      // The row's text is compared right after the lead, so the file name must follow it directly,
      // with no folder in between. For the missing file the comparison ends after the name and
      // colon, leaving the system's own reason open.
      EXPECT_EQ(assistant.refusal()->en.substr(0, lead.size() + c.refusal.size()), lead + c.refusal)
          << assistant.refusal()->en;
      // Searches the whole message, as the folder could also turn up in the reason, past the part
      // compared above.
      EXPECT_EQ(assistant.refusal()->en.find(folder.path().string()), std::string::npos) << assistant.refusal()->en;
      EXPECT_FALSE(assistant.run());
      continue;
    }
    ASSERT_FALSE(assistant.refusal()) << assistant.refusal()->en;
    ASSERT_TRUE(assistant.calibration());
    EXPECT_EQ(assistant.calibration()->first, c.shown);
    // Exact comparison is fine here: -1.5 has an exact binary form.
    EXPECT_EQ(assistant.calibration()->second.sens_db, -1.5);
    EXPECT_EQ(assistant.calibration()->second.points.size(), 2u);
    assistant.stop(amps);
  }
}

TEST(Refusals, SubwoofersOnOneSideAreNotRefusedForTheOtherSide) {
  FakeAmps amps;
  // The subwoofer slot serves the left side only; the right has none, and that alone must not
  // count as something missing.
  amps.sys->slots.push_back(measure_test::slot("sub", measure_test::sub(), {{sys::Way::Sub, sys::Side::Left, ""}}));
  amps.add("S", "SER-S", 0);
  Assistant assistant;
  EXPECT_EQ(assistant.measure_refusal({}, amps, false), std::nullopt);
  // The counterpart: with the same slots but no devices the check does refuse, so the silence
  // above is not a check that never speaks.
  amps.devices.clear();
  EXPECT_EQ(assistant.measure_refusal({}, amps, false)->en, "Connect and switch on both speakers.");
}

TEST(Refusals, ASideWithFivePositionsStopsOnlyThatSide) {
  Assistant assistant;
  AssistantRig{assistant}.raw().emplace();
  AssistantRig{assistant}.raw()->targets = {measure_test::on(Side::Left), measure_test::on(Side::Right)};
  // All five carry index 1, the right side; the left has none.
  for (int i = 0; i < 5; ++i) AssistantRig{assistant}.raw()->recordings.push_back(position(1));
  AssistantRig{assistant}.raw()->recordings.push_back(position(7));  // outside the targets: counts for no side
  // The first flag is the left side, the second the right. With the right unticked its five
  // recordings do not matter; ticking it below brings the refusal, which names the right only.
  assistant.choose_sides({true, false});
  EXPECT_FALSE(assistant.positions_refusal());
  assistant.choose_sides({true, true});
  EXPECT_EQ(assistant.positions_refusal()->en, "Right speaker: 5 measurements already; delete one to add another.");
}

// With both sides full, the refusal names both: deleting a position of one side alone would not do.
TEST(Refusals, BothSidesFullAreBothNamed) {
  Assistant assistant;
  AssistantRig{assistant}.raw().emplace();
  AssistantRig{assistant}.raw()->targets = {measure_test::on(Side::Left), measure_test::on(Side::Right)};
  // The sides alternate in the list, so the count has to go by each recording's target and not by
  // its place: ten recordings, five for each side.
  for (int i = 0; i < 5; ++i) {
    AssistantRig{assistant}.raw()->recordings.push_back(position(0));
    AssistantRig{assistant}.raw()->recordings.push_back(position(1));
  }
  assistant.choose_sides({true, true});
  const auto refusal = assistant.positions_refusal();
  ASSERT_TRUE(refusal);
  // The texts are compared whole here, since the plural wording differs from the one-side message
  // up to its end.
  EXPECT_EQ(refusal->en, "Left speaker and right speaker: 5 measurements each already; delete one on each side to add another.");
  EXPECT_EQ(refusal->fr, "Enceinte gauche et enceinte droite\u00a0: déjà 5 mesures de chaque côté\u00a0; supprimez-en une "
                         "de chaque côté pour en ajouter une autre.");
  EXPECT_EQ(refusal->de, "Linker Lautsprecher und rechter Lautsprecher: bereits je 5 Messungen; löschen Sie auf jeder "
                         "Seite eine, um eine weitere hinzuzufügen.");
  // One side chosen: that side's refusal alone.
  assistant.choose_sides({true, false});
  EXPECT_EQ(assistant.positions_refusal()->en, "Left speaker: 5 measurements already; delete one to add another.");
}

}  // namespace
