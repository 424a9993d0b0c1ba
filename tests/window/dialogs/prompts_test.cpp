// The password question and the measurement prompts driven headless: answers, the wiping of the
// typed password, the locked unit of the demonstration answering a wrong and a right password,
// the positions of the "measured" prompt, the "accepted" prompt's wait with the units' refusal and
// the bass check of the "final" prompt.
#include "window/dialogs/prompts.hpp"

#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>
#include <thread>

#include "app/device/demo_link.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/recordings.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "rig.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace std::chrono_literals;
using namespace app::dialogs;
using dialogs_test::Rig;

std::string typed(Password& password) { return std::string(password.data()); }

TEST(PasswordQuestion, TheTypedPasswordGoesToTheUnitAndIsWipedAfterEveryAnswer) {
  Rig rig;
  rig.connect(device_test::snapshot("emulator:1", " T1 "));
  app::device::DevicesRig{rig.devices}.queue().clear();
  rig.devices.ask_password("emulator:1", false);
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("Speaker T1 is protected by a password."));
  EXPECT_FALSE(rig.shows("Wrong password."));
  rig.h.pause();
  rig.h.type("secret");
  rig.h.frame();
  EXPECT_EQ(typed(rig.state.password), "secret");
  rig.h.click("Unlock");
  EXPECT_TRUE(rig.devices.questions().empty());
  EXPECT_TRUE(rig.state.password.empty());
  ASSERT_FALSE(rig.devices.queue().waiting().empty());
  const auto& unlock = std::get<amplink::Op::Unlock>(rig.devices.queue().waiting().back().op.value);
  EXPECT_EQ(unlock.password, "secret");

  // Cancel sends nothing and leaves nothing behind for the next question.
  app::device::DevicesRig{rig.devices}.queue().clear();
  rig.devices.ask_password("emulator:1", true);
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("Wrong password."));
  rig.h.pause();
  rig.h.type("guess");
  rig.h.frame();
  rig.h.click("Cancel");
  EXPECT_TRUE(rig.devices.questions().empty());
  EXPECT_TRUE(rig.state.password.empty());
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
}

TEST(PasswordQuestion, OneUnitsPasswordNeverPrefillsAnothersQuestion) {
  Rig rig;
  rig.connect(device_test::snapshot("emulator:1", "T1"));
  rig.connect(device_test::snapshot("emulator:2", "T2"));
  rig.devices.ask_password("emulator:1", false);
  rig.h.frames(2);
  rig.h.pause();
  rig.h.type("first");
  ASSERT_EQ(typed(rig.state.password), "first");
  rig.h.frame();
  // The first unit leaves; its question goes and the next one shows with an empty field.
  rig.devices.answer_question(std::nullopt);
  rig.devices.ask_password("emulator:2", false);
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("Speaker T2 is protected by a password."));
  EXPECT_TRUE(rig.state.password.empty());
}

TEST(PasswordQuestion, EnterOnAnEmptyFieldRemovesTheQuestionAndEscapeDoesNot) {
  Rig rig;
  // A unit that was unplugged: its serial is empty but the question still takes an answer.
  rig.devices.ask_password("emulator:9", false);
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("Speaker  is protected by a password."));
  rig.h.pause();
  rig.h.press(ImGuiKey_Escape);
  rig.h.click_at(ImVec2(4, 4));
  rig.h.frame();
  ASSERT_EQ(rig.devices.questions().size(), 1u);
  rig.h.press(ImGuiKey_Enter);
  rig.h.frame();
  EXPECT_TRUE(rig.devices.questions().empty());
  EXPECT_TRUE(rig.devices.queue().waiting().empty());
}

// The demonstration's units over the real link, one of them protected by a password.
TEST(PasswordQuestion, AWrongPasswordIsRefusedByTheLockedUnitAndTheRightOneUnlocksIt) {
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
    l->sinks().push_back(sink);
    l->set_level(spdlog::level::trace);
  });

  auto clock = std::make_shared<base::VirtualClock>();
  const auto catalogue = product::build_catalogue({});
  auto demo = amplink::demo::build_units(amplink::demo::select_products(std::nullopt, catalogue), {}, clock);
  ASSERT_FALSE(demo.units.empty());
  const std::string password = "Kestrel-42";
  // Passwords are asked and sent only where the amplifiers take more than equaliser writes.
  auto options = device_test::quick_link_options(clock);
  options.input_eq_only = false;
  Rig rig;
  rig.devices = app::device::Devices(app::device::Devices::Makings{
      std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, options)), demo.units,
      app::device::Journals::in_memory(), clock, true});
  app::device::DevicesRig{rig.devices}.eq_only() = false;
  const auto pump_until = [&](auto done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      rig.devices.pump(rig.base, rig.wanted);
      rig.h.frame();
      std::this_thread::sleep_for(1ms);
    }
    return done();
  };
  ASSERT_TRUE(pump_until([&] { return !rig.devices.link_state().devices.empty(); }));
  const std::string key = rig.devices.link_state().devices.front().descriptor.path;
  // "emulator:N" is the demonstration's unit N, counted from 1.
  const auto& locked = demo.units.at(std::stoul(key.substr(key.find(':') + 1)) - 1);
  {
    auto emulator = locked.lock();
    std::vector<std::uint8_t> bytes(password.begin(), password.end());
    bytes.push_back(0);
    emulator->eeprom.write(0x20, bytes);
  }
  ASSERT_TRUE(pump_until([&] { return rig.devices.queue().idle(); }));
  rig.devices.ask_password(key, false);
  rig.h.frames(2);
  rig.h.pause();

  rig.h.type("kestrel");
  rig.h.frame();
  rig.h.click("Unlock");
  ASSERT_TRUE(pump_until([&] { return !rig.devices.questions().empty() && rig.devices.questions().front().wrong; }));
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("Wrong password."));
  EXPECT_FALSE(locked.lock()->unlocked());

  rig.h.pause();
  rig.h.type(password);
  rig.h.frame();
  rig.h.click("Unlock");
  ASSERT_TRUE(pump_until([&] { return locked.lock()->unlocked(); }));
  EXPECT_TRUE(rig.devices.questions().empty());
  for (const auto& item : rig.h.items()) EXPECT_EQ(item.label.find(password), std::string::npos) << item.label;
  app::device::DevicesRig{rig.devices}.link().shutdown(1s);

  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
    auto& sinks = l->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
  });
  EXPECT_EQ(log.str().find(password), std::string::npos);
  EXPECT_EQ(log.str().find("kestrel"), std::string::npos);
}

app::measurement::Results raw_with(std::size_t left, std::size_t right) {
  app::measurement::Results raw;
  raw.targets.resize(2);
  raw.targets[0].side = app::measurement::Side::Left;
  raw.targets[1].side = app::measurement::Side::Right;
  for (std::size_t i = 0; i < left + right; ++i) {
    auto r = std::make_shared<measure::session::Recorded>();
    r->target = i < left ? 0 : 1;
    raw.recordings.push_back(r);
  }
  return raw;
}

TEST(MeasuredPrompt, OffersTheNextPositionUntilFiveAndThenOnlyTheProposal) {
  EXPECT_EQ(next_position(raw_with(1, 0)), 1u);
  EXPECT_EQ(next_position(raw_with(2, 4)), 4u);
  EXPECT_EQ(next_position(raw_with(5, 1)), std::nullopt);

  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(5, 2);
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("MEASUREMENT DONE"));
  EXPECT_FALSE(rig.shows("Measure next position"));
  EXPECT_EQ(rig.actions.guide_positions.back(), std::nullopt);
  rig.actions.proposals = true;
  rig.h.pause();
  rig.h.click("See the proposal");
  EXPECT_FALSE(rig.state.measured_prompt);
  EXPECT_EQ(rig.state.scroll_to, app::measurement::ScrollRequest::proposal_bar());

  // Without a proposal waiting, the button says where it leads.
  rig.actions.proposals = false;
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  EXPECT_FALSE(rig.shows("See the proposal"));
  rig.h.pause();
  rig.h.click("Go to the equaliser");
  EXPECT_FALSE(rig.state.measured_prompt);
  EXPECT_EQ(rig.state.scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Equaliser));
}

// The raw results are saved while the prompt is up: a save that fails is said there as soon as it
// is known, with its reason, in the user's language.
TEST(MeasuredPrompt, SaysWhenThePositionsCouldNotBeSaved) {
  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(2, 0);
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  EXPECT_FALSE(rig.shows("The positions measured could not be saved (disk full). They stay usable until the program "
                         "closes, but the next start will not have them."));
  app::measurement::AssistantRig{rig.assistant}.not_kept()[0] =
      i18n::Message("disque plein", "disk full", "Festplatte voll", "disken er full");
  for (const auto& [lang, said] :
       {std::pair{i18n::Lang::Fr, "Les positions mesurées n'ont pas pu être enregistrées (disque plein). Elles restent "
                                  "utilisables jusqu'à la fermeture du programme, mais le prochain démarrage ne les aura "
                                  "pas."},
        std::pair{i18n::Lang::En, "The positions measured could not be saved (disk full). They stay usable until the "
                                  "program closes, but the next start will not have them."},
        std::pair{i18n::Lang::De, "Die gemessenen Positionen konnten nicht gespeichert werden (Festplatte voll). Bis das "
                                  "Programm geschlossen wird, bleiben sie nutzbar, aber beim nächsten Start fehlen sie."},
        std::pair{i18n::Lang::Nb, "De målte posisjonene kunne ikke lagres (disken er full). De kan brukes til programmet "
                                  "lukkes, men neste oppstart vil ikke ha dem."}}) {
    i18n::set_current(lang);
    rig.h.frames(2);
    EXPECT_TRUE(rig.shows(said)) << said;
  }
  i18n::set_current(i18n::Lang::En);
}

// A run that was to add a position but replaced the earlier ones, which cannot be averaged with
// it: the guide ticks fewer positions than before, and the prompt says why.
TEST(MeasuredPrompt, SaysWhenTheEarlierPositionsWereReplaced) {
  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(1, 1);
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  const char* said =
      "This measurement replaces the earlier positions: they were measured with another sub low-pass or other "
      "level offsets, and cannot be averaged with it.";
  EXPECT_FALSE(rig.shows(said));
  app::measurement::AssistantRig{rig.assistant}.replaced_unlike() = true;
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows(said));
  EXPECT_EQ(rig.actions.guide_positions.back(), 1u);
}

TEST(MeasuredPrompt, TheGuidesPictureShrinksSoThatTheButtonsStayInALowWindow) {
  EXPECT_FLOAT_EQ(app::dialogs::guide_picture_width(1050), 600);
  EXPECT_FLOAT_EQ(app::dialogs::guide_picture_width(680), (680 - 378) * 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(app::dialogs::guide_picture_width(400), 240);
}

TEST(MeasuredPrompt, MeasuringTheNextPositionStartsARawMeasurementAfresh) {
  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(1, 1);
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  EXPECT_EQ(rig.actions.guide_positions.back(), 1u);
  // Nothing connected: the measurement refusal is the prompt's warning and holds the button.
  EXPECT_FALSE(rig.enabled("Measure next position"));
  ASSERT_TRUE(rig.assistant.measure_refusal(rig.settings.measure, rig.amps, false));
  EXPECT_TRUE(rig.shows(rig.assistant.measure_refusal(rig.settings.measure, rig.amps, false)->en));

  // An answer from a pass drawn before the refusal leaves the prompt and the proposal as they are.
  answer_measured(rig.context, MeasuredAnswer::NextPosition);
  EXPECT_TRUE(rig.state.measured_prompt);
  EXPECT_EQ(rig.actions.auto_eq_resets, 0);
  EXPECT_EQ(rig.actions.raw_starts, 0);

  // Speakers on both sides, read and placed: the next position is measured.
  rig.over_placed();
  answer_measured(*rig.shown, MeasuredAnswer::NextPosition);
  EXPECT_FALSE(rig.state.measured_prompt);
  EXPECT_EQ(rig.state.scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Raw));
  EXPECT_EQ(rig.actions.auto_eq_resets, 1);
  EXPECT_EQ(rig.actions.raw_starts, 1);

  // Escape goes on to the equaliser.
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  rig.h.pause();
  rig.h.press(ImGuiKey_Escape);
  EXPECT_FALSE(rig.state.measured_prompt);
  EXPECT_EQ(rig.state.scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Equaliser));

  // Nothing recorded: the flag goes and nothing shows.
  app::measurement::AssistantRig{rig.assistant}.raw().reset();
  rig.state.measured_prompt = true;
  rig.h.frames(2);
  EXPECT_FALSE(rig.state.measured_prompt);
  EXPECT_FALSE(rig.shows("MEASUREMENT DONE"));
}

TEST(AcceptedPrompt, MeasuresTheResultOnlyWhenNoMeasurementRunsOrIsRequested) {
  Rig rig;
  // Speakers on both sides, read and placed: the units would take the run.
  rig.over_placed();
  ASSERT_FALSE(rig.assistant.final_refusal(rig.settings.measure, rig.placed, false));
  rig.state.accepted_prompt = true;
  rig.assistant.ask(false);
  rig.h.frames(2);
  EXPECT_FALSE(rig.shows("EQUALISER SENT"));
  rig.assistant.drop_request();
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("Measure the result now, without moving the microphone."));
  rig.h.pause();
  rig.h.click("Measure the result");
  EXPECT_FALSE(rig.state.accepted_prompt);
  EXPECT_EQ(rig.actions.final_requests, 1);
  EXPECT_EQ(rig.state.scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Final));

  rig.state.accepted_prompt = true;
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Later");
  EXPECT_FALSE(rig.state.accepted_prompt);
  EXPECT_EQ(rig.actions.final_requests, 1);
}

// Nothing connected: the units would refuse the run. The prompt says why and waits with it, as
// the final card does; a request the application does not take leaves it up too.
TEST(AcceptedPrompt, WaitsWithTheReasonTheUnitsWouldRefuseTheRun) {
  Rig rig;
  rig.state.accepted_prompt = true;
  rig.h.frames(2);
  const auto refusal = rig.assistant.final_refusal(rig.settings.measure, rig.amps, false);
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(rig.shows(refusal->en));
  EXPECT_FALSE(rig.enabled("Measure the result"));
  rig.h.pause();
  rig.h.click("Measure the result");
  EXPECT_TRUE(rig.state.accepted_prompt);
  EXPECT_EQ(rig.actions.final_requests, 0);

  // An answer from a pass drawn before the refusal asks for nothing either.
  answer_accepted(rig.context, true);
  EXPECT_TRUE(rig.state.accepted_prompt);
  EXPECT_EQ(rig.actions.final_requests, 0);

  // Units that would take the run, and an application that refuses it all the same (what it
  // checks came since the pass): the prompt stays.
  rig.over_placed();
  rig.actions.refuse_final = true;
  answer_accepted(*rig.shown, true);
  EXPECT_TRUE(rig.state.accepted_prompt);
  EXPECT_EQ(rig.actions.final_requests, 1);
  EXPECT_FALSE(rig.state.scroll_to);

  rig.h.frames(2);
  rig.h.click("Later");
  EXPECT_FALSE(rig.state.accepted_prompt);
  EXPECT_EQ(rig.actions.final_requests, 1);
}

TEST(FinalPrompt, TheBassCheckSaysWhetherTheBassIsAsPredicted) {
  i18n::set_current(i18n::Lang::En);
  struct Case {
    double delta;
    bool could_share;
    BassVerdict::Kind kind;
  };
  using K = BassVerdict::Kind;
  for (const auto& c : {Case{2.0, true, K::AsPredicted}, Case{-2.0, false, K::AsPredicted}, Case{3.0, true, K::Off},
                        Case{3.5, true, K::Louder}, Case{3.5, false, K::Off}, Case{-4.0, true, K::Off}}) {
    EXPECT_EQ(bass_verdict(app::measurement::BassCheck{{45.0, 90.0}, c.delta}, c.could_share).kind, c.kind) << c.delta;
  }
  EXPECT_EQ(bass_verdict(app::measurement::BassCheck{{45.0, 90.0}, 1.25}, false).text,
            "\u2714 Bass as predicted: the whole system plays the bass predicted (+1.2\u00a0dB, from 45.0 to 90.0 Hz).");
  EXPECT_EQ(bass_verdict(app::measurement::BassCheck{{40.0, 120.0}, -4.0}, true).text,
            "The bass of the whole system is \u22124.0\u00a0dB off the prediction (from 40.0 to 120 Hz): check the wiring "
            "of the subs and that the microphone did not move, then measure again.");
}

TEST(FinalPrompt, TheSubsShareOneSignalOnlyInTheLouderCase) {
  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.bass_check() = app::measurement::BassCheck{{45.0, 90.0}, 4.0};
  rig.actions.gaps = {{"Left speaker", 3.14, 1.06, {100.0, 500.0}}};
  rig.state.final_prompt = true;
  rig.h.frames(2);
  // One subwoofer at most: the bass is off, not shared.
  EXPECT_FALSE(rig.shows("My subs take the same signal"));
  EXPECT_TRUE(rig.shows("Gap to the target, 100 to 500 Hz:"));
  EXPECT_TRUE(rig.shows("Left speaker: 3.1 dB before, 1.1 dB after"));
  rig.h.pause();
  rig.h.click("Measure again");
  EXPECT_FALSE(rig.state.final_prompt);
  EXPECT_EQ(rig.state.scroll_to, app::measurement::ScrollRequest::to(app::measurement::Step::Raw));

  answer_final(rig.context, FinalAnswer::SubsShareOneSignal);
  EXPECT_TRUE(rig.settings.measure.subs_shared);

  app::measurement::AssistantRig{rig.assistant}.bass_check().reset();
  app::measurement::AssistantRig{rig.assistant}.bass_note() = "too few recordings";
  rig.state.final_prompt = true;
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("The bass of the whole system could not be checked (too few recordings): measure the result again."));
  rig.h.pause();
  rig.h.click("Close");
  EXPECT_FALSE(rig.state.final_prompt);
}

// The final results are saved while the prompt is up: a save that fails is said there as soon as
// it is known, not only on the card behind it.
TEST(FinalPrompt, SaysWhenTheFinalMeasurementCouldNotBeKept) {
  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.final() =
      measure_test::results_of({app::measurement::Side::Left}, {measure_test::recording(0, {-6, -6, -3}, true)});
  rig.state.final_prompt = true;
  rig.h.frames(2);
  const std::string said =
      "These measurements could not be saved (No space left on device). They stay shown until the program closes, "
      "but the next start will not have them.";
  EXPECT_FALSE(rig.shows(said));
  app::measurement::AssistantRig{rig.assistant}.not_kept()[1] = i18n::Message::same("No space left on device");
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows(said));
}

// The prompt names the final curve as the graphs' legend does, in every language.
TEST(FinalPrompt, NamesTheFinalCurveAsTheLegendDoes) {
  Rig rig;
  rig.state.final_prompt = true;
  for (const auto& [lang, said] :
       {std::pair{i18n::Lang::Fr, "La courbe «\u00a0Finale, mesurée\u00a0» de chaque enceinte se compare à la courbe prévue "
                                  "avec l'égaliseur."},
        std::pair{i18n::Lang::En, "Each speaker's \u201cFinal, measured\u201d curve compares with the curve predicted with "
                                  "the equaliser."},
        std::pair{i18n::Lang::De, "Die Kurve „Abschluss, gemessen“ jedes Lautsprechers vergleicht sich mit der mit dem "
                                  "Equalizer vorhergesagten Kurve."},
        std::pair{i18n::Lang::Nb, "Kurven «Slutt, målt» for hver høyttaler sammenlignes med kurven beregnet med "
                                  "equalizeren."}}) {
    i18n::set_current(lang);
    rig.h.frames(2);
    EXPECT_TRUE(rig.shows(said)) << said;
  }
  i18n::set_current(i18n::Lang::En);
}

TEST(Modals, ThePasswordQuestionADialogAndAPromptStackInOrder) {
  Rig rig;
  rig.devices.ask_password("emulator:1", false);
  rig.state.dialog = EqDefaults{};
  rig.state.final_prompt = true;
  rig.h.frames(3);
  EXPECT_TRUE(rig.shows("PASSWORD"));
  EXPECT_TRUE(rig.shows("EQUALISER BACK TO ITS DEFAULTS"));
  EXPECT_TRUE(rig.shows("FINAL MEASUREMENT DONE"));
  // Escape reaches the prompt on top only.
  rig.h.pause();
  rig.h.press(ImGuiKey_Escape);
  rig.h.frame();
  EXPECT_FALSE(rig.state.final_prompt);
  EXPECT_TRUE(rig.state.dialog);
  EXPECT_EQ(rig.devices.questions().size(), 1u);
}

}  // namespace
