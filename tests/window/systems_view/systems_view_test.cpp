// The systems window and its notices driven headless: the list and its rows, renaming, the
// confirmations, opening without amplifiers, export and import through the dialogs, the offer.
#include "window/systems_view/systems_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/systems/units.hpp"
#include "test_support/files.hpp"
#include "test_support/view_harness.hpp"
#include "window/systems_view/store_actions.hpp"
#include "window/theme/theme.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

namespace fs = std::filesystem;
using app::device::Devices;
using app::systems::Record;
using app::systems::Systems;
using app::systems_view::Context;
using view_test::Harness;

// A record with a single left unit, no history and no calibration; tests that need more change it
// before adding it or through the store's test access.
Record known(std::string id, std::string name, std::string serial) {
  Record r;
  r.id = std::move(id);
  r.name = std::move(name);
  // Midnight UTC on 29 February 2000, the date the list's row is expected to show.
  r.created_unix = 951'782'400;
  r.units = {{std::move(serial), "tolve", speaker_system::Side::Left}};
  return r;
}

// The application's side of the window, on the rig's own values.
struct Recorded final : systems_view_test::StoreActions {
  // Keeps references to the rig's values, so they must be declared before this object and outlive
  // it.
  Recorded(Systems& s, Devices& d, std::optional<models::Base>& b, app::device::Wanted& w,
           app::measurement::MeasureSettings& m, app::systems_view::State& st)
      : StoreActions(s, st), devices(d), base(b), wanted(w), settings(m) {}
  // Stands for the save dialog: notes the name proposed and gives the answer set beforehand. An
  // empty answer is a dialog cancelled, which is the default.
  std::optional<fs::path> save_path(std::string_view name) override {
    asked_name = std::string(name);
    return save;
  }
  std::optional<fs::path> open_path() override { return open; }
  void start_over() override { ++started_over; }
  // The store works on the rig's own devices, base, wanted state and settings, so a test sees
  // there what opening a system changed.
  std::expected<void, i18n::Message> open_offline(std::string_view id) override {
    return store.open_offline(id, devices, base, wanted, settings);
  }
  void close_offline() override { store.close_offline(devices, base, wanted); }
  void accept_offer() override { store.accept_offer(devices, base, wanted, settings); }
  void restore_eq() override {
    store.restore_eq(devices, wanted);
    ++restores;
  }
  // Replaces the inherited version, which matches against no unit: the serials connected now let
  // the outcome say whether the amplifiers are this system's.
  std::expected<void, i18n::Message> import_system(const fs::path& archive) override {
    std::vector<std::string> serials;
    for (const auto& [serial, product, key] : devices.system_units()) serials.push_back(serial);
    // The import only starts here, off this thread. Success is returned at once, and the real
    // outcome arrives later in the state's result.
    state.start_import(store, archive, std::move(serials));
    return {};
  }
  Devices& devices;
  std::optional<models::Base>& base;
  app::device::Wanted& wanted;
  app::measurement::MeasureSettings& settings;
  std::optional<fs::path> save, open;
  std::string asked_name;
  int started_over = 0, restores = 0;
};

// One window over a real store in a temporary folder, with a fake link in place of amplifiers. The
// order of the members matters: the folder precedes the store opened in it, and the harness comes
// last because its function uses the others. That function holds the rig's address, so a rig must
// stay where it was built.
struct Rig {
  test_support::TempFolder data;
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  // Points into the link that the devices own. It must be declared before them: their initialiser
  // sets it, and a null initialiser run afterwards would wipe it.
  device_test::FakeLink* link = nullptr;
  Devices devices = [&] {
    auto fake = std::make_unique<device_test::FakeLink>();
    link = fake.get();
    return Devices(Devices::Makings{std::move(fake), std::nullopt, app::device::Journals::in_memory(),
                                    clock, true});
  }();
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::measurement::MeasureSettings settings;
  Systems store = Systems::open(data.path());
  app::systems_view::State state;
  Recorded actions{store, devices, base, wanted, settings, state};
  Context context{store, devices, state, actions};
  bool closed = false;
  // The window is called before the flag is read, so it is still drawn after a close; the other
  // way round, the short circuit would skip it. Once true, the flag stays true.
  Harness h{[this] { closed = app::systems_view::window(context) || closed; }};

  Rig() { i18n::set_current(i18n::Lang::En); }
  // The fake link only announces the unit; the pump is what makes the devices take it in. The
  // store is not told, so tests that need a current system set it themselves.
  void connect(const std::string& serial) {
    link->connect(systems_test::snapshot("k-" + serial, serial));
    devices.pump(base, wanted);
  }
  std::string result() const { return state.result ? state.result->message.en : ""; }
  // Passes until the import running off the window's thread has said how it went.
  void import_ends() {
    // At most 3000 turns of 10 ms, some 30 seconds. If the import is still running then, the wait
    // ends with the importing flag set and the caller's checks fail.
    for (int i = 0; i < 3000 && state.importing; ++i) {
      // Frames must go on during the wait, since it is through the window that a finished import
      // is taken in.
      h.frame();
      if (state.importing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more pass, so that the items listed include the outcome.
    h.frame();
  }
};

TEST(SystemsWindow, WithoutRecordsAHintAndClosingClearsWhatWasPending) {
  Rig rig;
  rig.state.result = app::systems_view::Result{i18n::Message::same("old"), true};
  rig.state.pending = app::systems_view::ConfirmDelete{"0123456789ab"};
  // The test access writes straight into the store's private state, which spares provoking a real
  // disk failure.
  app::systems::SystemsRig{rig.store}.failure() = i18n::Message::same("The system could not be saved: disk full");
  app::systems::SystemsRig{rig.store}.read_failures().push_back(i18n::Message::same("The system in the folder “0123456789ab” could not be read"));
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("No system yet: one appears here once its amplifiers are identified."));
  EXPECT_TRUE(rig.h.find("The system could not be saved: disk full"));
  EXPECT_TRUE(rig.h.find("The system in the folder “0123456789ab” could not be read"));
  rig.h.click("Close");
  EXPECT_TRUE(rig.closed);
  EXPECT_FALSE(rig.state.result);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rig.state.pending));
  // Closing clears what belongs to the window, its result and pending question; the failure
  // belongs to the store and stays.
  EXPECT_TRUE(rig.store.failure());
}

// A refusal names a folder and its reason, which can be long: it wraps within the window's
// content instead of running off its edge.
TEST(SystemsWindow, ALongRefusalWrapsAtTheContentsEdge) {
  Rig rig;
  std::string why = "The system in the folder “0123456789ab” could not be read:";
  for (int i = 0; i < 30; ++i) why += " a long reason";
  app::systems::SystemsRig{rig.store}.read_failures().push_back(i18n::Message::same(why));
  rig.h.frame();
  const auto* line = rig.h.find(why, "status");
  ASSERT_TRUE(line);
  // The harness draws a point as a pixel: the content is 560 wide, the text alone some 2000.
  EXPECT_LE(line->rect.GetWidth(), 561.0f);
  // About 2000 pixels of text over a width of 560 need four lines, so the height must pass three
  // lines of 12.5.
  EXPECT_GT(line->rect.GetHeight(), 3.0f * 12.5f);
}

TEST(SystemsWindow, TheSystemInUseCannotBeOpenedOrDeletedAndOffersANewCalibration) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon", "A1"));
  rig.store.add(known("aaaaaaaaaaaa", "Bureau", "B1"));
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("Bureau"));
  EXPECT_TRUE(rig.h.find("1\u00d7 TOLVE \u00b7 created 2000-02-29 \u00b7 last adjusted \u2014"));
  // No system is in use yet, so there is nothing to calibrate anew.
  EXPECT_FALSE(rig.h.find("New calibration\u2026"));
  for (const auto& item : rig.h.items()) {
    if (item.label == "Open" || item.label == "Delete\u2026") {
      EXPECT_TRUE(item.enabled);
    }
  }

  rig.connect("A1");
  // Connecting the unit does not by itself choose the system here; the current one is set by hand.
  app::systems::SystemsRig{rig.store}.current() = "0123456789ab";
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("connected"));
  ASSERT_TRUE(rig.h.find("New calibration\u2026"));
  int disabled = 0;
  for (const auto& item : rig.h.items()) {
    if (item.label == "Open") disabled += !item.enabled;          // units connected: both rows
    if (item.label == "Delete\u2026") disabled += !item.enabled;  // the one in use only
  }
  // Two rows with Open disabled and one with Delete disabled.
  EXPECT_EQ(disabled, 3);

  fs::create_directories(rig.data / "mesures" / "systeme-0123456789ab" / "brute");
  rig.h.click("New calibration\u2026");
  // The click only asks the question; its buttons exist once another frame has drawn them.
  rig.h.frame();
  ASSERT_TRUE(rig.h.find("Start again"));
  rig.h.click("Start again");
  EXPECT_EQ(rig.result(), "\"Salon\": a new calibration, from the raw measurement.");
  EXPECT_EQ(rig.actions.started_over, 1);
  // Starting again files the earlier state away: one entry in the record's history, and its folder
  // on disk.
  EXPECT_EQ(rig.store.record("0123456789ab")->history.size(), 1u);
  EXPECT_TRUE(fs::exists(rig.data / "systemes" / "0123456789ab" / "historique"));
}

TEST(SystemsWindow, RenamingOneRecordAtATimeAndDeletingAfterConfirmation) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon", "A1"));
  rig.store.add(known("aaaaaaaaaaaa", "Bureau", "B1"));
  rig.h.frame();
  // A click takes the first item with that label, so the order of the rows decides which system is
  // meant.
  rig.h.click("Rename");  // the first row: Bureau
  EXPECT_TRUE(std::holds_alternative<app::systems_view::Renaming>(rig.state.pending));
  rig.h.frame();
  rig.h.click("Rename");  // now the only one shown: Salon's; Bureau's edit is abandoned
  rig.h.frame();
  // One pending value holds whichever edit or question is open, so starting a second renaming
  // replaces the first and its text.
  const auto& renaming = std::get<app::systems_view::Renaming>(rig.state.pending);
  EXPECT_EQ(renaming.id, "0123456789ab");
  EXPECT_EQ(renaming.text, "Salon");
  rig.h.click("Salon", "field");
  rig.h.press(ImGuiKey_End);
  // Five deletions from the end empty the field of the five letters of Salon.
  for (int i = 0; i < 5; ++i) rig.h.press(ImGuiKey_Backspace);
  rig.h.type("  Atelier ");
  rig.h.press(ImGuiKey_Enter);
  // The spaces typed around the name are trimmed before it is stored.
  EXPECT_EQ(rig.store.record("0123456789ab")->name, "Atelier");
  EXPECT_EQ(rig.store.records()[0].name, "Atelier");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rig.state.pending));

  rig.h.frame();
  rig.h.click("Delete\u2026");  // Atelier, now first
  rig.h.frame();
  ASSERT_TRUE(rig.h.find(
      "Delete \"Atelier\" and all its measurements? The amplifiers keep their settings."));
  // Cancelling must leave both records in place, and the question can then be asked again.
  rig.h.click("Cancel");
  rig.h.frame();
  EXPECT_EQ(rig.store.records().size(), 2u);
  rig.h.click("Delete\u2026");
  rig.h.frame();
  // The label without the ellipsis is the confirmation's button; the one with it belongs to a row
  // and only opens the question.
  rig.h.click("Delete");
  EXPECT_EQ(rig.result(), "\"Atelier\" deleted.");
  ASSERT_EQ(rig.store.records().size(), 1u);
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("\"Atelier\" deleted."));
}

// "Rename" hands the keyboard to the name field at once: what is typed next replaces the name,
// without a click in the field first, and so again for a renaming after one left unfinished.
TEST(SystemsWindow, RenameTakesTheKeysAtOnce) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon", "A1"));
  rig.h.frame();
  rig.h.click("Rename");
  // The field is drawn in the first pass and has the keyboard by the second; keys sent earlier
  // would miss it.
  rig.h.frames(2);
  rig.h.type("Bureau");
  rig.h.frame();
  // Dropping the edit from outside leaves the field no chance to end it itself, which is the state
  // the second renaming must cope with.
  rig.state.pending = std::monostate{};  // left unfinished (Escape, or "Rename" of another system)
  rig.h.frames(2);
  rig.h.click("Rename");
  rig.h.frames(2);
  // The old name must be selected as a whole: were the keys merely added, the record would end up
  // as SalonAtelier.
  rig.h.type("Atelier");
  rig.h.press(ImGuiKey_Enter);
  EXPECT_EQ(rig.store.record("0123456789ab")->name, "Atelier");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(rig.state.pending));
}

// A system waiting for the rest of its amplifiers says how many are here, French agreeing with
// the count.
TEST(SystemsWindow, APartlyConnectedCountAgreesWithItsNumber) {
  struct Case {
    std::vector<std::string> here;
    std::string fr, en;
  };
  for (const auto& c : {Case{{"A1"}, "1 ampli sur 3 connecté", "1 of 3 amplifiers connected"},
                        Case{{"A1", "A2"}, "2 amplis sur 3 connectés", "2 of 3 amplifiers connected"}}) {
    SCOPED_TRACE(c.en);
    Rig rig;
    auto r = known("0123456789ab", "Salon", "A1");
    // Three units, of which the cases connect one or two, so the system stays incomplete.
    r.units = {{"A1", "tolve", speaker_system::Side::Left},
               {"A2", "tolve", speaker_system::Side::Right},
               {"A3", "tolve", speaker_system::Side::Left}};
    rig.store.add(r);
    for (const auto& serial : c.here) rig.connect(serial);
    // These two values put the store in the state it has after looking at the connected units
    // without finding a whole system.
    app::systems::SystemsRig{rig.store}.decided() = true;
    app::systems::SystemsRig{rig.store}.last_serials() = c.here;
    // Checked first: without an awaited system the window would have no count to show.
    ASSERT_TRUE(rig.store.awaited());
    rig.h.frame();
    EXPECT_TRUE(rig.h.find(c.en, "status"));
    // The same rig is drawn again in French, so the text must be chosen at each pass and not kept
    // from the first.
    i18n::set_current(i18n::Lang::Fr);
    rig.h.frame();
    EXPECT_TRUE(rig.h.find(c.fr, "status"));
    i18n::set_current(i18n::Lang::En);
  }
}

TEST(SystemsWindow, ExportAndImportGoThroughTheDialogsAndSayWhatHappened) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon: été/2", "A1"));
  rig.h.frame();
  rig.h.click("Export\u2026");  // cancelled
  // The name is proposed before the dialog is answered, so it is recorded even though the export
  // is cancelled; no result is shown for that.
  EXPECT_EQ(rig.actions.asked_name, "Salon- été-2.quellor");
  EXPECT_FALSE(rig.state.result);
  const auto file = rig.data / "salon.quellor";
  rig.actions.save = file;
  rig.h.click("Export\u2026");
  EXPECT_EQ(rig.result(), fmt::format("Exported to {}.", file.string()));
  // A calibration copy missing from the system's folder: the line says what the archive lacks.
  {
    auto with_cal = rig.store.records()[0];
    with_cal.cal = std::pair{std::string("calibration.txt"), std::filesystem::path("/home/u/mic.txt")};
    // Gives the record a calibration whose copy was never written to the system's folder. The
    // export still succeeds, and its message carries the warning.
    app::systems::SystemsRig{rig.store}.records()[0] = with_cal;
  }
  const auto without = rig.data / "without.quellor";
  rig.actions.save = without;
  rig.h.click("Export\u2026");
  EXPECT_EQ(rig.result(),
            fmt::format("Exported to {}. The file holds no microphone calibration: the system's copy \"calibration.txt\" is "
                        "missing from this computer. Choose the calibration file again with the system connected for "
                        "a later export to hold it.",
                        without.string()));
  EXPECT_TRUE(rig.state.result->success);
  // Taken off again, so that the rest of the test works on a plain record.
  app::systems::SystemsRig{rig.store}.records()[0].cal.reset();

  // Imported elsewhere while another system's amplifier is connected.
  Rig other;
  // The second rig has its own folder and store. Its unit Z9 is not in the archive, whose system
  // has A1, hence the last sentence of the outcome.
  other.connect("Z9");
  other.actions.open = file;
  other.h.frame();
  other.h.click("Import\u2026");
  // Still true right after the click: the import runs on its own, and the result must be waited
  // for.
  EXPECT_TRUE(other.state.importing);
  other.import_ends();
  EXPECT_EQ(other.result(),
            "\"Salon: été/2\" imported. The amplifiers connected are not this system's.");
  // Checked again after the second import, where it proves that the same id replaces the record
  // instead of adding one.
  EXPECT_EQ(other.store.records().size(), 1u);
  // Again, over measurements made here since: the same system is replaced, and the line says
  // where the measurements it replaced went, in every language.
  test_support::write_file(other.data / "mesures" / "systeme-0123456789ab" / "finale" / "mesure.json", "{}");
  other.h.click("Import\u2026");
  other.import_ends();
  EXPECT_EQ(other.store.records().size(), 1u);
  ASSERT_TRUE(other.state.result);
  const auto& line = other.state.result->message;
  EXPECT_EQ(line.en, "\"Salon: été/2\" imported; the measurements it replaced are in the system's history. The "
                     "amplifiers connected are not this system's.");
  EXPECT_TRUE(line.fr.starts_with("«\u00a0Salon: été/2\u00a0» importé\u00a0; les mesures qu'il a remplacées sont "
                                  "dans l'historique du système."))
      << line.fr;
  EXPECT_TRUE(line.de.starts_with("„Salon: été/2“ importiert; die Messungen, die es ersetzt hat, liegen im Verlauf "
                                  "des Systems."))
      << line.de;
  EXPECT_TRUE(line.nb.starts_with("«Salon: été/2» importert; målingene det erstattet, ligger i systemets historikk."))
      << line.nb;
  // The replaced measurement is found under the history folder named after the newest entry's
  // stamp.
  EXPECT_TRUE(fs::exists(other.data / "systemes" / "0123456789ab" / "historique" /
                         app::systems::stamp(other.store.records()[0].history.back()) / "finale" / "mesure.json"));
  other.actions.open = other.data / "missing.quellor";
  other.h.click("Import\u2026");
  other.import_ends();
  EXPECT_TRUE(other.result().starts_with("Could not import: ")) << other.result();
  EXPECT_FALSE(other.state.result->success);
  // The next import starts clear: the refusal is not shown above it as if it were its outcome.
  other.actions.open = file;
  other.h.click("Import\u2026");
  // Makes sure the import is under way, or the missing result below would prove nothing.
  ASSERT_TRUE(other.state.importing);
  EXPECT_FALSE(other.state.result);
  other.h.frame();
  // The old refusal must be gone from what is drawn as well as from the state.
  EXPECT_TRUE(std::ranges::none_of(other.h.items(), [](const auto& item) {
    return item.label.starts_with("Could not import: ");
  }));
  other.import_ends();
  EXPECT_TRUE(other.state.result->success) << other.result();
}

TEST(SystemsWindow, OpeningWithoutAmplifiersClosesTheWindowAndTheNoticeClosesTheSystem) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon", "A1"));
  rig.h.frame();
  rig.h.click("Open");
  EXPECT_TRUE(rig.closed);
  EXPECT_EQ(rig.store.offline(), "0123456789ab");
  // The devices take the system's key although no amplifier is connected.
  EXPECT_EQ(rig.devices.system_key(), "systeme-0123456789ab");

  // The notice is drawn by a second harness over the same context, so closing there acts on the
  // store the window opened.
  Harness notice([&] { app::systems_view::offline_notice(rig.context); });
  notice.frame();
  EXPECT_TRUE(notice.find("\"Salon\", without its amplifiers: connect them to measure."));
  notice.click("Close");
  EXPECT_FALSE(rig.store.offline());
  EXPECT_FALSE(rig.devices.system_key());
  // Opening and closing together start the application over once, not twice.
  EXPECT_EQ(rig.actions.started_over, 1);
}

TEST(SystemsNotices, TheOfferIsDeclinedOrAcceptedAndTheRestoreIsAnswered) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon", "A1"));
  // The pair reads old serial, then new: A1 is in the record and N1 is the unit found in its
  // place.
  app::systems::SystemsRig{rig.store}.offer() = app::systems::Offer{"0123456789ab", {{"A1", "N1"}}};
  // Declining remembers the serials seen last, so they must be those of the offer for the check on
  // the declined list to hold.
  app::systems::SystemsRig{rig.store}.last_serials() = {"N1"};
  Harness offer([&] { app::systems_view::offer(rig.context); });
  offer.frame();
  EXPECT_TRUE(offer.find(
      "These amplifiers look like \"Salon\", with 1 amplifier(s) replaced. Is it that system?"));
  offer.click("No, a new system");
  EXPECT_FALSE(rig.store.offer());
  ASSERT_EQ(app::systems::SystemsRig{rig.store}.declined().size(), 1u);
  EXPECT_EQ(app::systems::SystemsRig{rig.store}.declined()[0], std::vector<std::string>{"N1"});

  // The refusal used the offer up; it is set again by hand to try the other answer.
  app::systems::SystemsRig{rig.store}.offer() = app::systems::Offer{"0123456789ab", {{"A1", "N1"}}};
  offer.frame();
  offer.click("Yes, \"Salon\"");
  // Accepting writes the new serial into the record, in the place of the one it replaces.
  EXPECT_EQ(rig.store.record("0123456789ab")->units[0].serial, "N1");
  EXPECT_EQ(rig.store.current(), "0123456789ab");

  app::systems::SystemsRig{rig.store}.restore() = app::systems::Restore{"0123456789ab", {"x"}, false, 0.0};
  Harness restore([&] { app::systems_view::restore_notice(rig.context); });
  restore.frame();
  ASSERT_TRUE(restore.find("Previously stored EQ settings removed or changed."));
  restore.click("Restore EQ");
  // The answer clears the notice's cause in the store, and the count shows that it went through
  // the application's action.
  EXPECT_FALSE(rig.store.restore());
  EXPECT_EQ(rig.actions.restores, 1);
}

}  // namespace
