// The windows the dialog hosts, driven headless: the diagnostic (its summary, what it waits for,
// the note and the sender's answer), the report window, the previous-measurements and microphone
// windows, the products window and its settings writes, and the unknown-unit notice.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "app/measure/assistant_rig.hpp"
#include "app/device/debounce.hpp"
#include "link/gate.hpp"
#include "products/product.hpp"
#include "rig.hpp"
#include "window/dialogs/diagnostic.hpp"
#include "window/dialogs/kept_windows.hpp"
#include "window/dialogs/products.hpp"
#include "window/dialogs/report_windows.hpp"
#include "window/dialogs/unknown_unit.hpp"
#include "app/device/devices_rig.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

using namespace app::dialogs;
using dialogs_test::Rig;
using Variant = ampwire::model::ProductVariant::Kind;

// A unit the application may write to.
amplink::DeviceSnapshot writable(std::string key, std::string serial) {
  // A plain snapshot does not qualify: ProductsWindow below uses one as the unit the application
  // cannot write. The third channel and the Fa253 variant added here lift the refusal, which the
  // first test asserts through write_refusal_for.
  auto s = device_test::snapshot(std::move(key), std::move(serial));
  s.identity.info.third_channel = true;
  s.identity.variant = Variant::Fa253;
  return s;
}

// Copies the attachment's bytes into a string, so that the tests can search it and compare it as
// text.
std::string text_of(const report::Attachment& file) { return {file.content.begin(), file.content.end()}; }

// Marks every unit the manager knows as read and drops what it queued.
void settle(Rig& rig) {
  // Reaches only the units known at this moment, so it has to run after the connects it is meant
  // to settle; a unit connected later starts unread again.
  for (auto& [key, unit] : app::device::DevicesRig{rig.devices}.units()) unit.read = true;
  app::device::DevicesRig{rig.devices}.queue().clear();
  app::device::DevicesRig{rig.devices}.abandon_job();
}

// The whole summary is compared as one string, so the order of the sections, the blank lines and
// the last newline are all fixed here. One unit may be written and the other is refused, to cover
// both endings of a unit's line.
TEST(Diagnostic, TheSummaryNamesEveryUnitAndWhatTheComputerSeesOverUsb) {
  Rig rig;
  // The spaces around the serial are deliberate: the summary and the details are both expected to
  // print it trimmed, as "A1".
  auto a = writable("emulator:1", " A1 ");
  a.identity.info.channels = 2;
  auto s = device_test::snapshot("emulator:2", "S1", "");
  s.project_name.reset();
  s.identity.model = ampwire::model::Model::Zev3_224;
  // The expected line says 4 DSP channels for this 6, and 2 for the first unit's 2, so the printed
  // count is not a plain copy of this field.
  s.identity.info.channels = 6;
  // Printed as "firmware 1.3" in this unit's line.
  s.identity.info.bundle = {1, 3};
  rig.connect(a);
  rig.connect(s);
  // Without this the units would still count as unread, and the "read true" expected in both lines
  // would not hold.
  settle(rig);
  const std::vector<std::string> usb{"345e:0001 FA253 (A1)", "04d8:003f Hypex DSP"};
  const auto d = app::diagnostic::report(rig.devices, nullptr, usb);
  // The reason is taken from the library rather than typed again, so rewording it there does not
  // break the comparison. The assertion that follows guards the dereference of refused inside the
  // expected text.
  const auto refused = amplink::write_refusal_for(s.identity, s.declared);
  ASSERT_TRUE(refused);
  ASSERT_FALSE(amplink::write_refusal_for(a.identity, a.declared));
  // Optional values are written as Some(...) or None: the first unit's project name gives
  // Some("tolve"), the second's, reset above, gives None. The USB lines are repeated as given,
  // indented by two spaces.
  EXPECT_EQ(d.text,
            "Diagnostic report: 2 amplifier(s) read, nothing written.\n"
            "System: \"" + rig.devices.system()->name + "\" (not kept)\n"
            "\n"
            "Units:\n"
            "  A1 FA253 (Zev3_213) firmware 5.83, DSP channels 2, outputs for the app Some(3), project Some(\"tolve\"), "
            "product Some(\"tolve\"), side None, place None, read true, written\n"
            "  S1 ZEV3-224 (Zev3_224) firmware 1.3, DSP channels 4, outputs for the app None, project None, product None, "
            "side None, place None, read true, not written: " + refused->en + "\n"
            "\n"
            "USB devices seen (Hypex 345E, first generation 04D8):\n"
            "  345e:0001 FA253 (A1)\n"
            "  04d8:003f Hypex DSP\n");
  // No system record is kept here, hence a single file; with a current record a second one is
  // attached, as a later test checks. Asserting the count first keeps files[0] from being read out
  // of an empty list.
  ASSERT_EQ(d.files.size(), 1u);
  EXPECT_EQ(d.files[0].name, "diagnostic.txt");
  const auto details = text_of(d.files[0]);
  EXPECT_TRUE(details.starts_with("==== A1 (emulator:1)\n\n"));
  EXPECT_NE(details.find("==== S1 (emulator:2)\n"), std::string::npos);
  EXPECT_NE(details.find("\nProtection: mask 0x0000, password set false, unlocked false\n"), std::string::npos);
  EXPECT_NE(details.find("==== The system\n\n"), std::string::npos);

  // The count depends on the variant alone, and a variant without a known count gives nullopt
  // rather than zero; such a value is what the summary prints as None.
  EXPECT_EQ(app::diagnostic::outputs_for_app(Variant::Fa502), 2u);
  EXPECT_EQ(app::diagnostic::outputs_for_app(Variant::Fa122), std::nullopt);
}

TEST(DiagnosticWindow, WithoutAmplifiersItCanStillBeSentOnce) {
  Rig rig;
  dialogs_test::open_report_window(rig.state, Diagnostic{});
  // A note made of spaces counts as no note: the text sent must not carry the "What the user says"
  // heading.
  rig.state.report_note = "   ";
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("No amplifier recognised. Send it anyway if an amplifier you connected does not show: the "
                        "diagnostic says what the computer sees over USB."));
  ASSERT_TRUE(rig.enabled("Send"));
  rig.h.pause();
  rig.h.click("Send");
  ASSERT_EQ(rig.actions.reports.size(), 1u);
  const auto& sent = rig.actions.reports[0];
  EXPECT_EQ(sent.kind, report::Kind::Diagnostic);
  EXPECT_TRUE(sent.text.starts_with("Diagnostic report: 0 amplifier(s) read, nothing written.\n"));
  EXPECT_EQ(sent.text.find("What the user says"), std::string::npos);
  // Both searches land on the same position when "Units:" is followed at once by the blank line
  // and the USB section, so an empty list leaves no line of its own.
  EXPECT_EQ(sent.text.find("Units:\n\nUSB"), sent.text.find("Units:\n"));
  ASSERT_EQ(sent.files.size(), 1u);
  // With no unit to describe, the details open directly with the system's section, which otherwise
  // comes after those of the units.
  EXPECT_TRUE(text_of(sent.files[0]).starts_with("==== The system\n\n"));
  rig.h.frame();
  EXPECT_TRUE(rig.shows("\u2714 Diagnostic sent (without a connection, it goes at the next start)."));
  EXPECT_FALSE(rig.enabled("Send"));
  // A send that started empties the note, so the same words are not sent again with the next
  // report. A refused send keeps them, as a later test checks.
  EXPECT_TRUE(rig.state.report_note.empty());

  // Opened again from the menu: "Send" again.
  rig.h.click("Close");
  EXPECT_FALSE(rig.state.dialog);
  // Opening the window again has to clear the mark left by the previous send; otherwise "Send"
  // would stay disabled for good.
  dialogs_test::open_report_window(rig.state, Diagnostic{});
  rig.h.frames(2);
  EXPECT_TRUE(rig.enabled("Send"));
}

// While the amplifiers are read or written, updated, measured, put back or silenced, the
// diagnostic would describe them half way: "Send" waits, and the window says what for, in its own
// words. A unit the link is still opening holds nothing back: with none listed, the diagnostic
// says what the computer sees over USB, which is what a unit that never answers needs.
TEST(DiagnosticWindow, WaitsWhileTheAmplifiersAreReadOrWrittenAndSaysWhatFor) {
  // One rig serves every case. Each pass of the loop returns it to the same resting state, applies
  // one case's change, draws, and then checks the texts and the button together.
  Rig rig;
  // Kept apart from the connect because the loop connects the same unit again after the case that
  // disconnects it.
  const auto listed = writable("emulator:1", "A1");
  rig.connect(listed);
  dialogs_test::open_report_window(rig.state, Diagnostic{});
  const std::string reading = "Reading the amplifiers\u2026";
  const std::string sending = "Sending to the speakers\u2026";
  const std::string measuring = "Waiting for the measurement to end\u2026";
  const std::string putting_back = "Waiting for the amplifiers to be put back\u2026";
  const std::string sound_cut = "Sound cut: restore the sound (Settings card) to send the diagnostic.";
  const std::string updating = "Waiting for the amplifiers' update to end\u2026";
  const std::string no_amplifier =
      "No amplifier recognised. Send it anyway if an amplifier you connected does not show: the diagnostic says "
      "what the computer sees over USB.";
  app::device::DevicesRig units{rig.devices};
  using Kind = app::device::Job::Kind;
  using app::device::Session;
  // The operation is a Refresh whatever the kind, so the window must tell reads from writes by the
  // job's kind: ReadEq gives the reading text and Eq the sending one.
  const auto queue = [&](Kind kind) {
    units.queue().push(
        app::device::Pending{"emulator:1", app::device::Job{kind, 0}, amplink::Op::Refresh{}, {}, {}, {}, {}});
  };
  // Both values of locked are expected to give the same text: a unit still to be put back holds
  // the diagnostic whether or not it is locked.
  const auto restore = [&](bool locked) {
    app::device::Restore r;
    r.locked = locked;
    units.units().at("emulator:1").restore = r;
  };
  struct Case {
    const char* name;
    std::function<void()> make;  // from the unit listed and read, nothing queued, no session
    // Left empty when the window should give no reason; an empty optional equals no string, so the
    // check in the loop then expects every text to be absent.
    std::optional<std::string> says;
    bool sends = false;
  };
  const std::vector<Case> cases{
      {"a unit not read yet", [&] { units.units().at("emulator:1").read = false; }, reading},
      {"a read queued", [&] { queue(Kind::ReadEq); }, reading},
      {"a write queued", [&] { queue(Kind::Eq); }, sending},
      {"a write behind a read",
       [&] {
         // The read goes in first and the expected text is still the sending one: a waiting write
         // is named even when a read stands ahead of it.
         queue(Kind::ReadSub);
         queue(Kind::Eq);
       },
       sending},
      {"a write waiting to go", [&] { rig.devices.send_eq_at(rig.devices.now()); }, sending},
      {"a measurement", [&] { units.sessions().enter(Session::Measuring); }, measuring},
      {"a measurement ending", [&] { units.sessions().enter(Session::Ending); }, putting_back},
      {"a stop muting and putting back", [&] { units.sessions().enter(Session::Stopping); }, putting_back},
      {"the sound cut after a stop", [&] { units.sessions().enter(Session::SoundCut); }, sound_cut},
      {"a unit put back", [&] { restore(false); }, putting_back},
      {"a unit put back once unlocked", [&] { restore(true); }, putting_back},
      {"an update", [&] { units.upgrade() = app::device::upgrade::Upgrading{}; }, updating},
      {"an update over writes", [&] {
         // Two reasons hold at once here, and the update is the one named, not the queued write.
         units.upgrade() = app::device::upgrade::Upgrading{};
         queue(Kind::Eq);
       }, updating},
      {"no unit listed, one being opened",
       [&] {
         // The listed unit goes first, then a Connecting event for another path is handed to the
         // link and taken in by pump. The result is an empty list with a unit being opened, a
         // state in which "Send" must stay enabled.
         rig.link->disconnect("emulator:1");
         amplink::DeviceDescriptor opening;
         opening.path = "emulator:2";
         rig.link->events.push_back({amplink::LinkEvent::Connecting{opening}});
         rig.devices.pump(rig.base, rig.wanted);
         // Inside a lambda a failed ASSERT returns from the lambda alone, so the loop's own checks
         // still run after it.
         ASSERT_TRUE(rig.devices.link_state().connecting);
       },
       no_amplifier, true},
      {"nothing", [] {}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before "nothing" leaves the unit disconnected, and the at() calls below would throw
    // without it. Connecting has to come before settle, which marks the unit read.
    if (!rig.devices.link_state().device("emulator:1")) rig.connect(listed);
    settle(rig);
    units.units().at("emulator:1").restore.reset();
    // Clears the write scheduled by the send_eq_at case; left pending, it would keep the sending
    // text on screen in the cases that follow.
    units.debounced().flush_eq();
    // The session and the upgrade belong to the shared rig, so a case that set them would
    // otherwise leak into the next one.
    units.sessions().enter(Session::Idle);
    units.upgrade().reset();
    c.make();
    rig.h.frames(2);
    // Every text is checked both ways, so a case fails when its own reason is missing and also
    // when a second reason appears beside it.
    for (const auto& text : {reading, sending, measuring, putting_back, sound_cut, updating, no_amplifier}) {
      EXPECT_EQ(rig.shows(text), text == c.says) << text;
    }
    EXPECT_EQ(rig.enabled("Send"), c.sends);
  }
}

TEST(DiagnosticWindow, TheUsersWordsComeFirstAndTheSystemsRecordIsAttached) {
  Rig rig;
  app::systems::Record record;
  record.id = "0123456789ab";
  record.name = "Salon";
  // Midnight UTC on 29 February 2000.
  record.created_unix = 951'782'400;
  rig.store.add(record);
  // Makes the stored record the current one; the summary's "System:" line and the second
  // attachment both come from it.
  app::systems::SystemsRig{rig.store}.current() = record.id;
  dialogs_test::open_report_window(rig.state, Diagnostic{});
  // The surrounding spaces and the newline are expected to go: the text must begin with "What the
  // user says: The left one hums." followed by one blank line.
  rig.state.report_note = "  The left one hums.\n";
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Send");
  ASSERT_EQ(rig.actions.reports.size(), 1u);
  const auto& sent = rig.actions.reports[0];
  EXPECT_TRUE(sent.text.starts_with("What the user says: The left one hums.\n\nDiagnostic report: 0 amplifier(s)"));
  EXPECT_NE(sent.text.find("\nSystem: Salon (0123456789ab), "), std::string::npos);
  ASSERT_EQ(sent.files.size(), 2u);
  EXPECT_EQ(sent.files[1].name, "systeme.json");
  // The attachment must equal the record's own JSON text byte for byte, not merely contain the
  // same fields.
  EXPECT_EQ(text_of(sent.files[1]), *app::systems::to_json_text(*rig.store.record(record.id)));
}

TEST(DiagnosticWindow, ASendThatCannotStartIsShownAndTheNoteKept) {
  Rig rig;
  // Makes the test's actions turn the send down with this message, which the window is expected to
  // show in parentheses.
  rig.actions.refuse_send = "Resource temporarily unavailable";
  dialogs_test::open_report_window(rig.state, Diagnostic{});
  rig.state.report_note = "It clicks.";
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Send");
  rig.h.frame();
  // The window must not take the attempt for a success: with the mark unset, the note stays and
  // "Send" can be clicked again.
  EXPECT_FALSE(rig.state.report_sent);
  EXPECT_EQ(rig.state.report_note, "It clicks.");
  EXPECT_TRUE(rig.shows("The report could not be sent or kept (Resource temporarily unavailable). Try again."));
  EXPECT_FALSE(rig.shows("\u2714 Diagnostic sent (without a connection, it goes at the next start)."));
  EXPECT_TRUE(rig.enabled("Send"));
}

// Escape closes the window while the note is being typed; the words stay for the next opening.
TEST(DiagnosticWindow, EscapeKeepsWhatWasTyped) {
  Rig rig;
  dialogs_test::open_report_window(rig.state, Diagnostic{});
  rig.state.report_note = "It ";
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("note", "field");
  rig.h.type("clicks.");
  rig.h.frame();
  // Proves that the typed text reached the note before Escape is pressed. By default a Dear ImGui
  // text field puts back its earlier text on Escape, which would leave "It " here.
  ASSERT_EQ(rig.state.report_note, "It clicks.");
  rig.h.press(ImGuiKey_Escape);
  rig.h.frames(2);
  EXPECT_FALSE(rig.state.dialog);
  EXPECT_EQ(rig.state.report_note, "It clicks.");
}

TEST(ReportWindow, SendsThePendingReportOnceWithTheNote) {
  Rig rig;
  dialogs_test::open_report_window(rig.state, Report{});
  rig.h.frames(2);
  // The window can be open with no report pending, and then there is nothing to send.
  EXPECT_FALSE(rig.enabled("Send"));
  app::measurement::AssistantRig{rig.assistant}.report() = app::measurement::MeasurementReport{};
  app::measurement::AssistantRig{rig.assistant}.report()->text = "sweep lost";
  rig.state.report_note = "A door slammed.";
  rig.h.pause();
  rig.h.click("Send");
  ASSERT_EQ(rig.actions.measurement_reports.size(), 1u);
  // The note travels beside the report's text as a separate value, whereas the diagnostic puts it
  // at the head of its own text.
  EXPECT_EQ(rig.actions.measurement_reports[0], (std::pair<std::string, std::string>{"sweep lost", "A door slammed."}));
  // Sending takes the pending report out of the assistant, so the same report cannot go twice.
  EXPECT_FALSE(rig.assistant.report());
  rig.h.frame();
  EXPECT_TRUE(rig.shows("\u2714 Report sent (without a connection, it goes at the next start)."));
  EXPECT_FALSE(rig.enabled("Send"));
  EXPECT_TRUE(rig.state.report_note.empty());
}

// Builds results with one target and the given number of empty recordings. The tests depend on
// their count and date, not on any sound in them.
app::measurement::Results raw_with(std::size_t left) {
  app::measurement::Results raw;
  raw.targets.resize(1);
  for (std::size_t i = 0; i < left; ++i) raw.recordings.push_back(std::make_shared<measure::session::Recorded>());
  // Midnight UTC on 9 March 2024, the date the tests look for as 2024-03-09.
  raw.when = std::chrono::system_clock::time_point(std::chrono::seconds(1'709'942'400));
  return raw;
}

TEST(KeptMeasurementsWindow, StartOverOrAddOneMorePosition) {
  Rig rig;
  // Speakers on both sides, read and placed: the units would take the run either answer asks for.
  rig.over_placed();
  // "The measurements of " is 20 characters long, so the date starts at index 20. Without a date
  // the text falls back to 1970-01-01.
  EXPECT_EQ(app::view::kept_measurements_text(true, false, std::nullopt).find("1970-01-01"), 20u);

  app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(2);
  // Set beforehand to show that "Cancel" leaves the choice as it was and records no answer.
  rig.state.start_over = true;
  rig.state.dialog = KeptMeasurements{};
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows(app::view::kept_measurements_text(true, false, rig.assistant.raw()->when)));
  EXPECT_NE(app::view::kept_measurements_text(true, false, rig.assistant.raw()->when).find("2024-03-09"),
            std::string::npos);
  rig.h.pause();
  rig.h.click("Cancel");
  EXPECT_FALSE(rig.state.dialog);
  EXPECT_TRUE(rig.actions.kept_answers.empty());
  EXPECT_TRUE(rig.state.start_over);

  rig.state.dialog = KeptMeasurements{};
  rig.h.frames(2);
  rig.h.pause();
  rig.h.click("Add to them");
  // In kept_answers false stands for "Add to them" and true for "Start over".
  EXPECT_EQ(rig.actions.kept_answers, std::vector<bool>{false});
  EXPECT_FALSE(rig.state.dialog);

  // Every position measured, after "Add to them" (which the application keeps): only starting over.
  rig.state.start_over = false;
  // Five recordings fill the one side chosen on the next line, so adding is refused and starting
  // over is the answer left.
  app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(5);
  rig.assistant.choose_sides({true, false});
  rig.state.dialog = KeptMeasurements{};
  rig.h.frames(2);
  const auto full = rig.assistant.positions_refusal();
  ASSERT_TRUE(full);
  EXPECT_TRUE(rig.shows("Every microphone position is measured. Start over: the new measurement replaces them."));
  EXPECT_TRUE(rig.shows(full->en));
  EXPECT_FALSE(rig.enabled("Add to them"));
  rig.h.pause();
  rig.h.click("Add to them");
  // The click fell on a disabled button, so the count stays at the one answer given earlier.
  EXPECT_EQ(rig.actions.kept_answers.size(), 1u);
  rig.h.click("Start over");
  EXPECT_EQ(rig.actions.kept_answers, (std::vector<bool>{false, true}));
  EXPECT_EQ(rig.actions.raw_starts, 0);  // every start goes with its answer
}

// Raw results with `left` positions on the left speaker and `right` on the right one.
app::measurement::Results raw_on_sides(int left, int right) {
  // Starts from no recordings to get the date, then replaces the single target with two. For
  // example (4, 5) gives nine recordings, the first four on target 0 and the other five on target
  // 1.
  auto raw = raw_with(0);
  raw.targets.resize(2);
  raw.targets[0].side = app::measurement::Side::Left;
  raw.targets[1].side = app::measurement::Side::Right;
  // The numbers are indices into raw.targets, so they must follow the order in which the sides
  // were set just above.
  for (const auto& [target, count] : {std::pair{0u, left}, std::pair{1u, right}}) {
    for (int i = 0; i < count; ++i) {
      auto r = std::make_shared<measure::session::Recorded>();
      r->target = target;
      raw.recordings.push_back(std::move(r));
    }
  }
  return raw;
}

// Five positions kept on both sides: the refusal under the question names both sides.
TEST(KeptMeasurementsWindow, BothFullSidesAreNamed) {
  Rig rig;
  app::measurement::AssistantRig{rig.assistant}.raw() = raw_on_sides(5, 5);
  rig.assistant.choose_sides({true, true});
  rig.state.start_over = true;
  rig.state.dialog = KeptMeasurements{};
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows(
      "Left speaker and right speaker: 5 measurements each already; delete one on each side to add another."));
  EXPECT_FALSE(rig.enabled("Add to them"));
}

// The window opened because a side is full says that every position is measured only when no
// chosen side has room left, one without a position yet included; otherwise the refusal under it
// names the full side alone.
TEST(KeptMeasurementsWindow, SaysOnlyWhatIsTrueOfTheSides) {
  // Neither sentence contains the other: one ends in "replaces them", the other in "replaces the
  // kept measurements".
  const std::string every = "Every microphone position is measured. Start over: the new measurement replaces them.";
  const std::string replaces = "Start over: the new measurement replaces the kept measurements.";
  struct Case {
    int left, right;
    std::string said, refusal;
  };
  for (const auto& c : {Case{4, 5, replaces, "Right speaker: 5 measurements already; delete one to add another."},
                        Case{5, 1, replaces, "Left speaker: 5 measurements already; delete one to add another."},
                        Case{5, 5, every, "Left speaker and right speaker: 5 measurements each already"},
                        Case{5, 0, replaces, "Left speaker: 5 measurements already; delete one to add another."},
                        Case{0, 5, replaces, "Right speaker: 5 measurements already; delete one to add another."}}) {
    SCOPED_TRACE(::testing::Message() << c.left << " left, " << c.right << " right");
    Rig rig;
    app::measurement::AssistantRig{rig.assistant}.raw() = raw_on_sides(c.left, c.right);
    rig.assistant.choose_sides({true, true});
    rig.state.dialog = KeptMeasurements{};
    rig.h.frames(2);
    EXPECT_TRUE(rig.shows(c.said));
    EXPECT_FALSE(rig.shows(c.said == every ? replaces : every));
    // Compares the beginning alone, because the case with both sides full gives a shortened
    // refusal; the test above checks its full wording.
    EXPECT_TRUE(std::ranges::any_of(rig.h.items(), [&](const auto& item) { return item.label.starts_with(c.refusal); }));
    // One full side among those chosen is enough: with 4 on the left and 5 on the right, the left
    // has room and adding is still refused.
    EXPECT_FALSE(rig.enabled("Add to them"));
  }
}

// Results kept from last time, without a choice made in this session: the window asks about them
// with their date, and each answer goes to the application as given.
TEST(KeptMeasurementsWindow, ResultsKeptFromLastTimeAreAskedAbout) {
  for (const bool start_over : {true, false}) {
    SCOPED_TRACE(start_over ? "start over" : "add to them");
    // A new rig for each answer, since the first answer closes the window and stays in the list of
    // answers.
    Rig rig;
    rig.over_placed();
    // One position leaves room for more, so "Add to them" is enabled and both answers can be
    // tried.
    app::measurement::AssistantRig{rig.assistant}.raw() = raw_with(1);
    app::measurement::AssistantRig{rig.assistant}.raw_from_disk() = true;
    rig.state.dialog = KeptMeasurements{};
    rig.h.frames(2);
    EXPECT_TRUE(rig.shows("PREVIOUS MEASUREMENTS"));
    EXPECT_TRUE(rig.shows(
        "The measurements of 2024-03-09 are kept. If the microphone or the speakers have moved since, start over: "
        "the new measurement replaces them. Otherwise it can be added to them as one more position of the "
        "microphone, averaged with them."));
    EXPECT_TRUE(rig.enabled("Add to them"));
    rig.h.pause();
    rig.h.click(start_over ? "Start over" : "Add to them");
    EXPECT_EQ(rig.actions.kept_answers, std::vector<bool>{start_over});
    EXPECT_FALSE(rig.state.dialog);
  }
}

TEST(MicGuideWindow, MeasuresOnlyWithoutARefusal) {
  Rig rig;
  rig.state.dialog = MicGuide{};
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows("MICROPHONE POSITIONS"));
  EXPECT_EQ(rig.actions.guide_positions.back(), 0u);
  // The assistant is asked for its refusal and the window must show those same words, so the test
  // holds whatever the reason is. With no unit connected there has to be one.
  const auto refusal = rig.assistant.measure_refusal(rig.settings.measure, rig.amps, false);
  ASSERT_TRUE(refusal);
  EXPECT_TRUE(rig.shows(refusal->en));
  EXPECT_FALSE(rig.enabled("Measure"));
  rig.h.pause();
  rig.h.click("Measure");
  // The button is disabled while a refusal stands, so the click must not start a measurement.
  EXPECT_EQ(rig.actions.raw_starts, 0);
  rig.h.click("Cancel");
  EXPECT_FALSE(rig.state.dialog);
}

TEST(ProductsWindow, ListsTheUnitsAndWritesAChangedSettingToEveryUnit) {
  // The sink writes through a reference to this stream, so the stream must outlive the sink's
  // place in the default logger.
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  spdlog::default_logger()->sinks().push_back(sink);

  Rig rig;
  auto first = writable("emulator:1", "A1");
  // Set on the first unit alone; the window shows it as 20 min, and it comes back in the writes to
  // both units.
  first.status.power_off_minutes = 20;
  rig.connect(first);
  rig.connect(writable("emulator:2", "A2"));
  // Empties the queue of what connecting put there, so that the jobs inspected below come from the
  // toggle.
  settle(rig);
  rig.state.dialog = Products{};
  rig.h.frames(2);
  EXPECT_TRUE(rig.shows(app::amps_view::unit_name(rig.devices, first)));
  EXPECT_TRUE(rig.shows("A2"));
  EXPECT_TRUE(rig.shows("5.83"));
  EXPECT_EQ(rig.actions.input_rows, 2);
  ASSERT_TRUE(rig.shows("Switch on with mains power"));
  EXPECT_TRUE(rig.shows("20\u00a0min"));
  rig.h.pause();
  rig.h.click("mains", "toggle");
  std::vector<std::string> written;
  for (const auto& job : rig.devices.queue().waiting()) {
    if (const auto* op = std::get_if<amplink::Op::Settings>(&job.op.value)) {
      written.push_back(job.key);
      EXPECT_EQ(op->update->wake_on_line, true);
      // The update carries the setting that was not touched as well, so the second unit also
      // receives the first one's 20 minutes.
      EXPECT_EQ(op->update->power_off_minutes, 20);
    }
  }
  EXPECT_EQ(written, (std::vector<std::string>{"emulator:1", "emulator:2"}));
  // The logger is shared by the whole test program; a sink left in it would go on writing to a
  // stream that is gone once this test returns.
  auto& sinks = spdlog::default_logger()->sinks();
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
  EXPECT_NE(log.str().find("device settings (every unit): "), std::string::npos);

  // One unit the application cannot write: no settings rows.
  Rig mixed;
  mixed.connect(writable("emulator:1", "A1"));
  // A plain snapshot, without what writable() adds: this one unit is enough to take the settings
  // rows away, though the other may be written.
  mixed.connect(device_test::snapshot("emulator:2", "A2"));
  mixed.state.dialog = Products{};
  mixed.h.frames(2);
  EXPECT_FALSE(mixed.shows("Switch on with mains power"));
  mixed.h.pause();
  mixed.h.click("Close");
  EXPECT_FALSE(mixed.state.dialog);
}

TEST(UnknownUnit, NamesTheUnitItsNamesAndWhatItsProjectNameMustContain) {
  i18n::set_current(i18n::Lang::En);
  auto unit = device_test::snapshot("emulator:1", "A1", "");
  unit.project_name.reset();
  std::string patterns;
  for (const auto& product : product::PRODUCTS) {
    // Rebuilds the expected list from the catalogue, so a new product needs no change here. The
    // separator goes before each pattern but the first, giving "a, b".
    for (const auto& pattern : product->name_patterns) patterns += (patterns.empty() ? "" : ", ") + pattern;
  }
  EXPECT_EQ(app::view::unknown_unit_text(unit, "A1", "FA253"),
            "Amplifier A1 (FA253): product not recognised (configured name: \"\"). Its project name must contain: " +
                patterns + ".");
  // With two names known, both are quoted together, joined by a middle dot.
  unit.project_name = "studio_l";
  unit.identity.oem_name = "Quellor";
  EXPECT_NE(app::view::unknown_unit_text(unit, "A1", "FA253").find("(configured name: \"studio_l \u00b7 Quellor\")"),
            std::string::npos);
}

// A test profile copied under another id matches whatever its original matches: the unit is left
// unrecognised, and listing what a project name must contain would not say why.
TEST(UnknownUnit, NamesTheProductsWhenSeveralMatchItsNames) {
  // A complete small profile whose pattern is the built-in product's own, under a different id, so
  // one name matches two products.
  const std::string copy =
      "id = \"tolve2\"\nname = \"Copied TOLVE\"\namp = \"FA253\"\nrole = \"monitor\"\n"
      "name_patterns = [\"tolve\"]\noutputs = [\"woofer\", \"mid\", \"tweeter\"]\n";
  const auto copied =
      product::check_profile("tolve2.toml", std::span(reinterpret_cast<const std::uint8_t*>(copy.data()), copy.size()));
  // The streamed error() is evaluated only when the assertion fails, which is when there is an
  // error to read.
  ASSERT_TRUE(copied) << copied.error();
  const std::vector<product::TestProfile> tests{{"tolve2.toml", *copied, std::nullopt}};
  const auto catalogue = product::build_catalogue(tests);
  // The capital is deliberate: the pattern is "tolve", so matching has to ignore case for both
  // products to be found.
  auto unit = device_test::snapshot("emulator:1", "A1", "Tolve_L");

  i18n::set_current(i18n::Lang::En);
  EXPECT_EQ(app::view::unknown_unit_text(unit, "A1", "FA253", catalogue),
            "Amplifier A1 (FA253): product not recognised (configured name: \"Tolve_L\"). 2 products match this name: "
            "Quellor Audio TOLVE (tolve), Copied TOLVE (tolve2). Only one may match it.");
  // The language is global state, so it is set before each text is built and returned to English
  // afterwards.
  i18n::set_current(i18n::Lang::Fr);
  EXPECT_NE(app::view::unknown_unit_text(unit, "A1", "FA253", catalogue)
                .find("2 produits correspondent à ce nom\u00a0: Quellor Audio TOLVE (tolve), Copied TOLVE (tolve2). Un "
                      "seul peut y correspondre."),
            std::string::npos);

  // A name that matches none still says what a project name must contain.
  i18n::set_current(i18n::Lang::En);
  unit.project_name = "studio";
  EXPECT_NE(app::view::unknown_unit_text(unit, "A1", "FA253", catalogue).find("Its project name must contain: "),
            std::string::npos);
}

}  // namespace
