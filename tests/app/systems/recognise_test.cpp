// Recognition, following and opening of systems over the real amplifier manager on a scripted
// link: units settle, a system is recorded, recognised again, offered when units were replaced,
// followed into its record, opened without its amplifiers; the calibration history.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "app/device/wanted_rig.hpp"
#include "app/systems/systems.hpp"
#include "products/models/directories.hpp"
#include "test_support/file_limit.hpp"
#include "test_support/files.hpp"
#include "units.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::device::Devices;
using app::systems::Connected;
using app::systems::Record;
using app::systems::Systems;
using speaker_system::Side;
using systems_test::read_answer;
using systems_test::snapshot;
using test_support::TempFolder;

// Hooks whose held offsets the test sets, and that remember the writes asked of them.
struct Hooks final : app::systems::HeldHooks {
  std::optional<double> subs_volume_offset_db(const Devices&) const override { return offset; }
  void shift_sub_levels(Devices&, double db) override { shifts.push_back(db); }
  app::measurement::Offsets preset_offsets(const Devices&) const override { return held; }
  void set_volume_offsets(Devices&, const app::measurement::Offsets& offsets) override { tables.push_back(offsets); }
  std::optional<double> offset;
  app::measurement::Offsets held;
  std::vector<double> shifts;
  std::vector<app::measurement::Offsets> tables;
};

struct Rig {
  Rig() = default;
  // A manager that knows these speaker models (they must outlive the rig).
  explicit Rig(models::Models known_models) : speaker_models(known_models) {}

  TempFolder data;
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  device_test::FakeLink* link = nullptr;
  models::Models speaker_models = models::MODELS;
  Devices devices = make();
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::measurement::MeasureSettings settings;
  std::shared_ptr<Hooks> hooks = std::make_shared<Hooks>();
  Systems store = Systems::open(data.path(), hooks);
  app::systems::Instant now{};

  Devices make() {
    auto fake = std::make_unique<device_test::FakeLink>();
    link = fake.get();
    return Devices(Devices::Makings{std::move(fake), std::nullopt, app::device::Journals::in_memory(),
                                    clock, true, speaker_models});
  }
  // One pass of the application's logic, `after` later than the last one; every read answered.
  void pass(std::chrono::milliseconds after = 0ms) {
    now += after;
    devices.pump(base, wanted);
    for (int i = 0; i < 200 && devices.queue().running(); ++i) {
      link->finish(read_answer(link->started.back()));
      devices.pump(base, wanted);
    }
    store.sync(devices, base, wanted, settings, now);
  }
  void connect(std::initializer_list<amplink::DeviceSnapshot> units) {
    for (const auto& u : units) link->connect(u);
    pass();
  }
  // Two monitors and a subwoofer, the first monitor placed on the left.
  void connect_trio() {
    connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve"),
             snapshot("k3", "S1", "7qx")});
    devices.place("k1", Side::Left, base, wanted);
  }
  std::string notice() const {
    const auto& n = hooks->system_notice();
    return n ? n->en : "";
  }
};

Record known(std::string id, std::string name, std::vector<app::systems::UnitRecord> units) {
  Record r;
  r.id = std::move(id);
  r.name = std::move(name);
  r.units = std::move(units);
  return r;
}

TEST(SystemsRecognition, ANewSystemIsRecordedFollowedAndRecognisedAgain) {
  Rig rig;
  rig.connect_trio();
  rig.pass(1000ms);
  rig.pass(1000ms);
  EXPECT_TRUE(rig.store.records().empty());  // still settling
  EXPECT_FALSE(rig.devices.system_key());
  rig.pass(1000ms);
  ASSERT_EQ(rig.store.records().size(), 1u);
  const Record r = rig.store.records()[0];
  EXPECT_EQ(rig.devices.system_key(), app::systems::key_of(r.id));
  EXPECT_EQ(r.id, app::systems::new_id(std::vector<std::string>{"A1", "A2", "S1"}, r.created_unix));
  EXPECT_TRUE(r.name.ends_with(" \u00b7 2\u00d7 TOLVE + 1\u00d7 7QX")) << r.name;
  ASSERT_EQ(r.units.size(), 3u);
  EXPECT_EQ(r.units[0], (app::systems::UnitRecord{"A1", "tolve", Side::Left}));
  EXPECT_EQ(r.units[1], (app::systems::UnitRecord{"A2", "tolve", Side::Right}));
  EXPECT_EQ(r.units[2], (app::systems::UnitRecord{"S1", "7qx", Side::Both}));
  EXPECT_EQ(r.eqs.size(), rig.devices.system()->slots.size());
  EXPECT_FALSE(r.calibrated_unix);
  EXPECT_EQ(rig.notice(), "");

  // The user's equaliser reaches the record, which now counts as calibrated.
  for (auto& eq : app::device::WantedRig{rig.wanted}.eqs()) eq.bands[0].gain_db = -4.0;
  rig.wanted.mark_eq_chosen();
  rig.pass(100ms);
  const auto& followed = rig.store.records()[0];
  EXPECT_TRUE(followed.calibrated_unix);
  EXPECT_EQ(followed.eqs[0].second.bands[0].gain_db, -4.0);
  const auto on_disk = Systems::open(rig.data.path());
  ASSERT_EQ(on_disk.records().size(), 1u);
  EXPECT_EQ(on_disk.records()[0], followed);

  // After a restart the same units are that system, and they hold another equaliser than the
  // one remembered: the notice offers to put it back.
  Rig again;
  fs::copy(rig.data.path(), again.data.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  again.store = Systems::open(again.data.path(), again.hooks);
  again.connect(
      {snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve"), snapshot("k3", "S1", "7qx")});
  again.pass(3000ms);
  EXPECT_EQ(again.store.current(), followed.id);
  EXPECT_EQ(again.devices.system_key(), app::systems::key_of(followed.id));
  EXPECT_EQ(again.devices.sides().at("A1"), Side::Left);
  EXPECT_EQ(again.store.records().size(), 1u);
  again.pass(100ms);
  ASSERT_TRUE(again.store.restore());
  EXPECT_FALSE(again.store.restore()->sub);
  ASSERT_FALSE(again.store.restore()->slots.empty());
  EXPECT_EQ(again.store.records()[0].eqs, followed.eqs);  // kept until the user answers
  EXPECT_FALSE(again.store.restore_eq(again.devices, again.wanted).subs);
  EXPECT_EQ(again.wanted.of(0).eq.bands[0].gain_db, -4.0);
  EXPECT_TRUE(again.wanted.eq_chosen());
}

TEST(SystemsRecognition, APartOfALargerSystemWaitsForTheRest) {
  Rig rig;
  rig.store.add(
      known("0123456789ab", "Salon", {{"A1", "tolve", Side::Left}, {"A2", "tolve", Side::Right}}));
  rig.connect({snapshot("k1", "A1", "tolve")});
  rig.devices.place("k1", Side::Left, rig.base, rig.wanted);
  EXPECT_TRUE(rig.store.recognising());
  rig.pass(3000ms);
  EXPECT_FALSE(rig.store.recognising());
  EXPECT_EQ(rig.store.records().size(), 1u);
  EXPECT_FALSE(rig.devices.system_key());
  EXPECT_EQ(rig.notice(), "Connect and switch on the other amplifiers of \u201cSalon\u201d.");
}

TEST(SystemsRecognition, AUnitThatKeepsDroppingOffIsNamed) {
  Rig rig;
  rig.connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve")});
  for (int i = 0; i < 2; ++i) {
    rig.link->disconnect("k2");
    rig.pass(500ms);
    rig.link->connect(snapshot("k2", "A2", "tolve"));
    rig.pass(500ms);
  }
  EXPECT_EQ(
      rig.notice(),
      "An amplifier keeps disconnecting and reconnecting: check its USB cable and its power.");
  rig.pass(30'000ms);  // the losses are forgotten; the pair is decided
  EXPECT_NE(
      rig.notice(),
      "An amplifier keeps disconnecting and reconnecting: check its USB cable and its power.");
}

TEST(SystemsRecognition, ReplacedUnitsAreOfferedOnlyWhenHalfOrMoreStay) {
  auto store = Systems::open(std::nullopt);
  store.add(known("0123456789ab", "Salon",
                  {{"A1", "tolve", Side::Left},
                   {"A2", "tolve", Side::Right},
                   {"S1", "7qx", Side::Left},
                   {"S2", "7qx", Side::Right}}));
  store.add(known("aaaaaaaaaaaa", "Bureau", {{"Z1", "tolve", Side::Left}}));
  struct Case {
    const char* what;
    std::vector<Connected> connected;
    std::optional<std::vector<std::pair<std::string, std::string>>> replacements;
  };
  const std::vector<Case> cases = {
      {"a monitor and a sub replaced",
       {{"A1", "tolve", ""}, {"N1", "tolve", ""}, {"N2", "7qx", ""}, {"S1", "7qx", ""}},
       std::vector<std::pair<std::string, std::string>>{{"A2", "N1"}, {"S2", "N2"}}},
      {"both monitors replaced",
       {{"N1", "tolve", ""}, {"N2", "tolve", ""}, {"S1", "7qx", ""}, {"S2", "7qx", ""}},
       std::vector<std::pair<std::string, std::string>>{{"A1", "N1"}, {"A2", "N2"}}},
      {"only a quarter stays",
       {{"A1", "tolve", ""}, {"N1", "tolve", ""}, {"N2", "7qx", ""}, {"N3", "7qx", ""}},
       {}},
      {"a newcomer of another system",
       {{"A1", "tolve", ""}, {"Z1", "tolve", ""}, {"S1", "7qx", ""}, {"S2", "7qx", ""}},
       {}},
      {"other products",
       {{"A1", "tolve", ""}, {"A2", "tolve", ""}, {"S1", "7qx", ""}, {"N1", "tolve", ""}},
       {}},
      {"all there",
       {{"A1", "tolve", ""}, {"A2", "tolve", ""}, {"S1", "7qx", ""}, {"S2", "7qx", ""}},
       {}},
  };
  for (const auto& c : cases) {
    const auto offer = store.find_replaced(c.connected);
    ASSERT_EQ(offer.has_value(), c.replacements.has_value()) << c.what;
    if (!offer) continue;
    EXPECT_EQ(offer->id, "0123456789ab") << c.what;
    EXPECT_EQ(offer->replacements, *c.replacements) << c.what;
  }

  // Accepted: one monitor and one sub keep their sides; two new monitors are placed again.
  auto once = store.records()[1];
  app::systems::replace_units(once, *cases[0].replacements);
  EXPECT_EQ(once.units[1], (app::systems::UnitRecord{"N1", "tolve", Side::Right}));
  EXPECT_EQ(once.units[3], (app::systems::UnitRecord{"N2", "7qx", Side::Right}));
  auto twice = store.records()[1];
  app::systems::replace_units(twice, *cases[1].replacements);
  EXPECT_EQ(twice.units[0], (app::systems::UnitRecord{"N1", "tolve", std::nullopt}));
  EXPECT_EQ(twice.units[1], (app::systems::UnitRecord{"N2", "tolve", std::nullopt}));
}

TEST(SystemsRecognition, AnOfferIsAnsweredYesOrNo) {
  for (const bool yes : {true, false}) {
    Rig rig;
    rig.store.add(known(
        "0123456789ab", "Salon",
        {{"A1", "tolve", Side::Left}, {"A2", "tolve", Side::Right}, {"S1", "7qx", Side::Both}}));
    rig.connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "N2", "tolve"),
                 snapshot("k3", "S1", "7qx")});
    rig.pass(3000ms);
    ASSERT_TRUE(rig.store.offer());
    EXPECT_EQ(rig.notice(), "Answer the question about the system above first.");
    if (yes) {
      rig.store.accept_offer(rig.devices, rig.base, rig.wanted, rig.settings);
      EXPECT_EQ(rig.store.current(), "0123456789ab");
      EXPECT_EQ(rig.store.records().size(), 1u);
      EXPECT_EQ(rig.store.records()[0].units[1].serial, "N2");
      EXPECT_EQ(rig.devices.system_key(), "systeme-0123456789ab");
    } else {
      rig.store.decline_offer();
      rig.devices.place("k1", Side::Left, rig.base, rig.wanted);
      rig.pass(100ms);
      EXPECT_FALSE(rig.store.offer());
      ASSERT_EQ(rig.store.records().size(), 2u);  // the placed units became a new system
      EXPECT_NE(rig.store.current(), "0123456789ab");
    }
  }
}

// Units decided on with no record, waiting for their places, when their system is imported: the
// imported record is theirs, with its sides, and placing them makes no second one.
TEST(SystemsRecognition, ASystemImportedWhileItsUnitsWaitIsTheOneTheyOpen) {
  Rig first;
  first.connect_trio();
  first.pass(3000ms);
  ASSERT_EQ(first.store.records().size(), 1u);
  const auto id = first.store.records()[0].id;
  const TempFolder elsewhere;
  const auto archive = elsewhere / "salon.quellor";
  ASSERT_TRUE(first.store.export_system(id, archive));

  Rig rig;
  rig.connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve"), snapshot("k3", "S1", "7qx")});
  rig.pass(3000ms);
  ASSERT_TRUE(rig.devices.placement_refusal());
  EXPECT_TRUE(rig.store.records().empty());
  EXPECT_FALSE(rig.devices.system_key());
  const std::vector<std::string> serials{"A1", "A2", "S1"};
  ASSERT_TRUE(rig.store.import_system(archive, serials));
  rig.pass(100ms);
  EXPECT_EQ(rig.store.current(), id);
  EXPECT_EQ(rig.devices.system_key(), app::systems::key_of(id));
  EXPECT_FALSE(rig.devices.placement_refusal());  // the record's sides
  rig.devices.place("k1", Side::Left, rig.base, rig.wanted);
  rig.pass(100ms);
  rig.pass(3000ms);
  ASSERT_EQ(rig.store.records().size(), 1u);
  EXPECT_EQ(rig.store.current(), id);
  std::vector<fs::path> folders;
  for (const auto& e : fs::directory_iterator(rig.data / "systemes")) folders.push_back(e.path().filename());
  EXPECT_EQ(folders, std::vector<fs::path>{id});

  // After a restart on the same home, the same units open it again.
  Rig again;
  fs::copy(rig.data.path(), again.data.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  again.store = Systems::open(again.data.path(), again.hooks);
  again.connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve"), snapshot("k3", "S1", "7qx")});
  again.pass(3000ms);
  EXPECT_EQ(again.store.current(), id);
  EXPECT_EQ(again.store.records().size(), 1u);
}

TEST(SystemsRecognition, OnlyAFirstLookIsForgottenForALargerSystem) {
  Rig rig;
  auto first_look = known("111111111111", "First look", {{"A1", "tolve", Side::Left}});
  auto restarted = known("222222222222", "Started again", {{"A2", "tolve", Side::Right}});
  restarted.history = {5};
  auto with_folder = known("333333333333", "Set aside", {{"S1", "7qx", Side::Both}});
  for (auto* r : {&first_look, &restarted, &with_folder}) {
    rig.store.add(*r);
    rig.store.save(r->id);
  }
  fs::create_directories(rig.data / "systemes" / "333333333333" / "historique" /
                         "2024-01-01_00-00-00");
  rig.connect_trio();
  rig.pass(3000ms);
  std::vector<std::string> ids;
  for (const auto& r : rig.store.records()) ids.push_back(r.id);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "111111111111"), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "222222222222"), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "333333333333"), 1);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_FALSE(fs::exists(rig.data / "systemes" / "111111111111"));
}

TEST(SystemsFollowing, TheSubwoofersOffsetIsCheckedWithinAHundredthOfADecibelOrTwo) {
  for (const auto& [held, noticed] : {std::pair{-2.04, false}, std::pair{-2.06, true}}) {
    Rig rig;
    auto r = known(
        "0123456789ab", "Salon",
        {{"A1", "tolve", Side::Left}, {"A2", "tolve", Side::Right}, {"S1", "7qx", Side::Both}});
    r.sub_offset_db = -2.0;
    rig.store.add(r);
    rig.hooks->offset = held;
    rig.connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve"),
                 snapshot("k3", "S1", "7qx")});
    rig.pass(3000ms);
    rig.pass(100ms);
    ASSERT_EQ(rig.store.restore().has_value(), noticed) << held;
    if (!noticed) {
      EXPECT_EQ(rig.store.records()[0].sub_offset_db, held);  // taken in as the units hold it
      continue;
    }
    EXPECT_TRUE(rig.store.restore()->sub);
    EXPECT_EQ(rig.store.records()[0].sub_offset_db, -2.0);
    rig.hooks->held.subs_db = {held, held};
    const auto restored = rig.store.restore_eq(rig.devices, rig.wanted);
    ASSERT_EQ(rig.hooks->shifts.size(), 1u);
    EXPECT_NEAR(rig.hooks->shifts[0], 0.06, 1e-9);
    // What an undo puts back, and what a redo writes again.
    ASSERT_TRUE(restored.offsets);
    EXPECT_EQ(restored.offsets->first, rig.hooks->held);
    for (const auto& side : restored.offsets->second.subs_db) EXPECT_NEAR(side.value_or(0.0), -2.0, 1e-9);
    EXPECT_FALSE(restored.levels);
  }
}

// The levels an acceptance kept with the bands: "Restore EQ" writes their whole table (the side
// balance with the subwoofers' level), and they leave the record once the units hold others.
TEST(SystemsFollowing, TheAcceptedLevelsGoBackWholeAndLeaveTheRecordOnceTheUnitsHoldOthers) {
  Rig rig;
  auto r = known("0123456789ab", "Salon",
                 {{"A1", "tolve", Side::Left}, {"A2", "tolve", Side::Right}, {"S1", "7qx", Side::Both}});
  const app::measurement::Offsets accepted{{std::nullopt, std::nullopt}, {6.0, 2.5}};
  r.sub_offset_db = 6.0;
  r.levels = app::systems::AcceptedLevels{accepted, 6.0, std::nullopt, std::pair{0.0, -3.5}};
  rig.store.add(r);
  rig.hooks->offset = 0.0;  // fresh units
  rig.connect({snapshot("k1", "A1", "tolve"), snapshot("k2", "A2", "tolve"), snapshot("k3", "S1", "7qx")});
  rig.pass(3000ms);
  rig.pass(100ms);
  ASSERT_TRUE(rig.store.restore() && rig.store.restore()->sub);
  EXPECT_EQ(rig.store.records()[0].levels, r.levels);  // held back until the user answers

  rig.hooks->held.monitors_db = {0.0, 0.0};
  const auto restored = rig.store.restore_eq(rig.devices, rig.wanted);
  EXPECT_EQ(rig.hooks->tables, std::vector{accepted});
  EXPECT_TRUE(rig.hooks->shifts.empty());
  EXPECT_EQ(restored.offsets, std::pair(rig.hooks->held, accepted));
  EXPECT_EQ(restored.levels, r.levels);

  // Once written, they stay; moved by hand, they are no longer the acceptance's.
  rig.hooks->held = {{std::nullopt, std::nullopt}, {6.0, 2.5}};
  rig.hooks->offset = 6.0;
  rig.pass(100ms);
  EXPECT_EQ(rig.store.records()[0].levels, r.levels);
  rig.hooks->held.subs_db[1] = 4.0;
  rig.pass(100ms);
  EXPECT_FALSE(rig.store.records()[0].levels);
  const auto saved = app::systems::record_from_json_text(
      test_support::read_file(rig.data / "systemes" / "0123456789ab" / "systeme.json"));
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->levels);
}

TEST(SystemsFollowing, TheCalibrationInUseIsCopiedOnceIntoTheRecordsFolder) {
  Rig rig;
  rig.connect_trio();
  fs::create_directories(rig.data / "elsewhere");
  std::ofstream(rig.data / "elsewhere" / "mic.cal") << "20 0.5\n";
  std::ofstream(rig.data / "elsewhere" / "Mic 2") << "20 0.7\n";
  rig.settings.cal = rig.data / "elsewhere" / "mic.cal";
  rig.pass(3000ms);
  ASSERT_EQ(rig.store.records().size(), 1u);
  const auto id = rig.store.records()[0].id;
  const auto folder = rig.data / "systemes" / id;
  EXPECT_EQ(rig.store.records()[0].cal,
            (std::pair{std::string("calibration.cal"), rig.data / "elsewhere" / "mic.cal"}));
  EXPECT_EQ(test_support::read_file(folder / "calibration.cal"), "20 0.5\n");

  rig.settings.cal = rig.data / "elsewhere" / "Mic 2";
  rig.pass(100ms);
  EXPECT_EQ(rig.store.records()[0].cal->first, "calibration.txt");

  // A record opened later gives its copy back to the settings under the original's name.
  app::measurement::MeasureSettings fresh;
  rig.store.use_calibration(rig.store.records()[0], fresh);
  EXPECT_EQ(fresh.cal, folder / "calibration.txt");
  EXPECT_EQ(fresh.cal_name, "Mic 2");
  EXPECT_EQ(fresh.cal_from, rig.data / "elsewhere" / "Mic 2");

  // A file that cannot be copied is tried once.
  rig.settings.cal = rig.data / "elsewhere" / "gone.txt";
  rig.pass(100ms);
  EXPECT_EQ(app::systems::SystemsRig{rig.store}.cal_failed(), rig.settings.cal);
  EXPECT_EQ(rig.store.records()[0].cal->first, "calibration.txt");

  // Removed by the user: the record no longer names a copy, on disk too, and opening it gives
  // the settings none; the copy stays in the folder, as copies do. The file that failed may be
  // tried again once chosen anew.
  rig.settings.cal.reset();
  rig.store.forget_calibration();
  EXPECT_FALSE(rig.store.records()[0].cal);
  EXPECT_FALSE(app::systems::SystemsRig{rig.store}.cal_failed());
  const auto saved =
      app::systems::record_from_json_text(test_support::read_file(folder / "systeme.json"));
  ASSERT_TRUE(saved);
  EXPECT_FALSE(saved->cal);
  EXPECT_TRUE(fs::exists(folder / "calibration.txt"));
  app::measurement::MeasureSettings later;
  rig.store.use_calibration(rig.store.records()[0], later);
  EXPECT_FALSE(later.cal);
  rig.pass(100ms);
  EXPECT_FALSE(rig.store.records()[0].cal);
}

// A copy that a full disk cuts short: the record's earlier copy stays whole under the name the
// record still gives it, and the failure is told while that file is in use with this system,
// until the file, chosen again with room on the disk, is kept.
TEST(SystemsFollowing, ACalibrationCopyOnAFullDiskLeavesTheEarlierOneWhole) {
  Rig rig;
  rig.connect_trio();
  const auto earlier = rig.data / "calibration" / "Mic 1.txt";
  const auto later = rig.data / "calibration" / "Mic 2.txt";
  test_support::write_file(earlier, "20 0.5\n");
  std::string big;
  for (int i = 0; i < 4000; ++i) big += fmt::format("{} {:.2f}\n", 10 + 5 * i, -0.25 * (i % 9));
  test_support::write_file(later, big);
  rig.settings.cal = earlier;
  rig.pass(3000ms);
  ASSERT_EQ(rig.store.records().size(), 1u);
  const auto id = rig.store.records()[0].id;
  const auto folder = rig.data / "systemes" / id;
  ASSERT_EQ(test_support::read_file(folder / "calibration.txt"), "20 0.5\n");

  rig.settings.cal = later;
  {
    const test_support::FileSizeLimit full(16 * 1024);
    rig.pass(100ms);
  }
  EXPECT_EQ(test_support::read_file(folder / "calibration.txt"), "20 0.5\n");
  EXPECT_EQ(rig.store.records()[0].cal, (std::pair{std::string("calibration.txt"), earlier}));
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename());
  std::ranges::sort(files);
  EXPECT_EQ(files, (std::vector<fs::path>{"calibration.txt", "systeme.json"}));
  const auto said = rig.store.calibration_not_kept(rig.settings);
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->en.starts_with("The system could not keep a copy of this calibration: File too large.")) << said->en;
  // Not tried again on every pass; of another file in use, nothing is said.
  rig.pass(100ms);
  EXPECT_EQ(rig.store.records()[0].cal->second, earlier);
  auto other = rig.settings;
  other.cal = earlier;
  EXPECT_FALSE(rig.store.calibration_not_kept(other));

  rig.store.calibration_chosen();
  rig.pass(100ms);
  EXPECT_EQ(test_support::read_file(folder / "calibration.txt"), big);
  EXPECT_EQ(rig.store.records()[0].cal->second, later);
  EXPECT_FALSE(rig.store.calibration_not_kept(rig.settings));
  const auto saved = app::systems::record_from_json_text(test_support::read_file(folder / "systeme.json"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->cal, rig.store.records()[0].cal);
}

// The chooser keeps its copy under the chosen file's own name, so a second file of that name
// takes the first one's place there: the system's copy follows what the file holds, not only its
// path, and is what a record opened later puts in force.
TEST(SystemsFollowing, ACalibrationChosenAgainUnderTheSameNameReplacesTheSystemsCopy) {
  Rig rig;
  rig.connect_trio();
  const auto chosen = rig.data / "calibration" / "mic.txt";
  const std::string flat = "20 0.0\n1000 0.0\n20000 0.0\n";
  const std::string raised = "20 6.0\n1000 6.0\n20000 6.0\n";
  test_support::write_file(chosen, flat);
  rig.settings.cal = chosen;
  rig.pass(3000ms);
  ASSERT_EQ(rig.store.records().size(), 1u);
  const auto id = rig.store.records()[0].id;
  const auto copy = rig.data / "systemes" / id / "calibration.txt";
  ASSERT_EQ(test_support::read_file(copy), flat);

  test_support::write_file(chosen, raised);
  rig.store.calibration_chosen();
  rig.pass(100ms);
  EXPECT_EQ(test_support::read_file(copy), raised);
  EXPECT_EQ(rig.store.records()[0].cal, (std::pair{std::string("calibration.txt"), chosen}));

  auto next_start = Systems::open(rig.data.path());
  app::measurement::MeasureSettings fresh;
  next_start.use_calibration(next_start.records().at(0), fresh);
  ASSERT_TRUE(fresh.cal);
  EXPECT_EQ(test_support::read_file(*fresh.cal), raised);
  EXPECT_EQ(fresh.cal_name, "mic");

  // A file that cannot be read now leaves the copy alone, and nothing is said of it.
  fs::remove(chosen);
  rig.store.calibration_chosen();
  rig.pass(100ms);
  EXPECT_EQ(test_support::read_file(copy), raised);
  EXPECT_FALSE(rig.store.calibration_not_kept(rig.settings));
}

// A kill during the replacement of a system's calibration copy leaves the new copy beside it. The
// next start puts it in place when it holds the whole file the record names as its source, and
// removes it otherwise; the record's copy is then what it was.
TEST(SystemsStore, AStartSettlesACalibrationCopyAKillCutShort) {
  const std::string flat = "20 0.0\n1000 0.0\n20000 0.0\n";
  const std::string raised = "20 6.0\n1000 6.0\n20000 6.0\n";
  struct Case {
    const char* what;
    bool names_copy;                   // the record names "calibration.txt"
    std::string leftover;              // "calibration.txt.nouveau"
    std::optional<std::string> after;  // "calibration.txt" once settled
  };
  const std::vector<Case> cases = {
      {"written whole", true, raised, raised},
      {"cut short while written", true, raised.substr(0, 9), flat},
      {"the record's first copy", false, raised, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder data;
    const auto source = data / "calibration" / "mic.txt";
    test_support::write_file(source, raised);
    auto r = known("0123456789ab", "Salon", {{"A1", "tolve", Side::Left}});
    const auto folder = data / "systemes" / r.id;
    if (c.names_copy) {
      r.cal = std::pair{std::string("calibration.txt"), source};
      test_support::write_file(folder / "calibration.txt", flat);
    }
    test_support::write_file(folder / "systeme.json", *app::systems::to_json_text(r));
    test_support::write_file(folder / "calibration.txt.nouveau", c.leftover);

    auto store = Systems::open(data.path());
    ASSERT_EQ(store.records().size(), 1u);
    EXPECT_FALSE(fs::exists(folder / "calibration.txt.nouveau"));
    if (c.after) {
      EXPECT_EQ(test_support::read_file(folder / "calibration.txt"), *c.after);
    } else {
      EXPECT_FALSE(fs::exists(folder / "calibration.txt"));
    }
  }
}

// A record whose save a full disk refused stays newer in memory than on disk, though nothing
// changes it any more: it is saved again a few seconds later, not on every pass, and the close
// tries once more whatever the time.
TEST(SystemsStore, ARecordThatCouldNotBeSavedIsSavedOnceTheDiskHasRoom) {
  Rig rig;
  rig.connect_trio();
  rig.pass(3000ms);
  ASSERT_EQ(rig.store.records().size(), 1u);
  rig.pass(100ms);
  const auto id = rig.store.records()[0].id;
  const auto file = rig.data / "systemes" / id / "systeme.json";
  const auto name_on_disk = [&] {
    const auto r = app::systems::record_from_json_text(test_support::read_file(file));
    return r ? r->name : std::string("(unreadable)");
  };
  // A folder where the save renames its file makes it fail, as a full disk does.
  const auto refuse = [&] {
    fs::remove(file);
    fs::create_directories(file / "full");
  };

  refuse();
  rig.store.rename(id, "Salon");
  ASSERT_TRUE(rig.store.failure());
  // Said, with the record's name and why, until a save succeeds.
  const auto said = [&] { return rig.store.not_kept() ? rig.store.not_kept()->en : std::string("(nothing)"); };
  EXPECT_EQ(said().rfind("The last changes to “Salon” are not saved: ", 0), 0u) << said();
  rig.pass(100ms);
  rig.pass(6000ms);  // still full: tried again, in vain
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_TRUE(rig.store.not_kept());
  fs::remove_all(file);
  rig.pass(100ms);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(rig.store.not_kept());
  rig.pass(5000ms);
  ASSERT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(name_on_disk(), "Salon");
  EXPECT_FALSE(rig.store.not_kept()) << said();

  refuse();
  rig.store.rename(id, "Atelier");
  EXPECT_FALSE(rig.store.save_unsaved());
  EXPECT_TRUE(rig.store.not_kept());
  fs::remove_all(file);
  EXPECT_TRUE(rig.store.save_unsaved());
  EXPECT_EQ(name_on_disk(), "Atelier");
  EXPECT_FALSE(rig.store.not_kept());
}

TEST(SystemsHistory, ANewCalibrationSetsTheMeasurementsAside) {
  Rig rig;
  rig.store.add(known("0123456789ab", "Salon", {{"A1", "tolve", Side::Left}}));
  ASSERT_TRUE(rig.store.new_calibration("0123456789ab"));  // nothing to set aside
  EXPECT_EQ(rig.store.records()[0].history.size(), 1u);
  const auto kept = rig.data / "mesures" / "systeme-0123456789ab" / "brute";
  fs::create_directories(kept);
  std::ofstream(kept / "mesure.json") << "{}";
  ASSERT_TRUE(rig.store.new_calibration("0123456789ab"));
  EXPECT_EQ(rig.store.records()[0].history.size(), 2u);
  EXPECT_FALSE(fs::exists(rig.data / "mesures" / "systeme-0123456789ab"));
  const auto history = rig.data / "systemes" / "0123456789ab" / "historique";
  ASSERT_TRUE(fs::exists(history));
  const auto set_aside = fs::directory_iterator(history)->path();
  EXPECT_EQ(set_aside.filename().string().size(), std::string("2024-01-01_00-00-00").size());
  EXPECT_TRUE(fs::exists(set_aside / "brute" / "mesure.json"));
  EXPECT_EQ(Systems::open(rig.data.path()).records().at(0).history.size(), 2u);
}

TEST(SystemsOpening, ASystemOpensWithoutItsAmplifiersAndClosesAgain) {
  Rig rig;
  auto r =
      known("0123456789ab", "Salon", {{"A1", "tolve", Side::Left}, {"A2", "tolve", std::nullopt}});
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[1].gain_db = 2.5;
  r.eqs = {{"never-a-slot", eqmodel::EqModel::hfd_default()}};
  auto unknown_product = known("aaaaaaaaaaaa", "Gramophone", {{"G1", "gramophone", Side::Left}});
  auto named_model = known("bbbbbbbbbbbb", "Model", {{"M1", "tolve", Side::Left}});
  named_model.model = "Aurel 2";
  for (const auto& x : {r, unknown_product, named_model}) rig.store.add(x);

  for (const auto* id : {"aaaaaaaaaaaa", "bbbbbbbbbbbb", "ffffffffffff"}) {
    EXPECT_EQ(
        rig.store.open_offline(id, rig.devices, rig.base, rig.wanted, rig.settings).error().en,
        "Unknown system.");
  }
  // A unit on both sides cannot stand beside one on the left: the composition says so.
  const auto refused =
      rig.store.open_offline("0123456789ab", rig.devices, rig.base, rig.wanted, rig.settings);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(rig.store.offline());
  EXPECT_FALSE(rig.devices.offline_system());

  app::systems::SystemsRig{rig.store}.record("0123456789ab")->units[1].side = Side::Right;
  const auto slot_id = [&] {
    auto placed = *rig.store.record("0123456789ab")->placed();
    return speaker_system::compose(placed)->slots[0].id;
  }();
  app::systems::SystemsRig{rig.store}.record("0123456789ab")->eqs = {{slot_id, eq}};
  rig.settings.subs_shared = true;
  ASSERT_TRUE(
      rig.store.open_offline("0123456789ab", rig.devices, rig.base, rig.wanted, rig.settings));
  EXPECT_EQ(rig.store.offline(), "0123456789ab");
  EXPECT_EQ(rig.store.current(), "0123456789ab");
  EXPECT_EQ(rig.devices.system_key(), "systeme-0123456789ab");
  EXPECT_EQ(rig.devices.system()->slots.size(), 2u);
  EXPECT_EQ(rig.wanted.of(0).eq, eq);
  EXPECT_FALSE(rig.settings.subs_shared);

  // Connected amplifiers close it on the next pass; recognition starts afresh.
  rig.connect({snapshot("k1", "A1", "tolve")});
  EXPECT_FALSE(rig.store.offline());
  EXPECT_FALSE(rig.store.current());
  EXPECT_FALSE(rig.devices.offline_system());
  EXPECT_FALSE(rig.wanted.eq_chosen());
  EXPECT_EQ(rig.store.open_offline("0123456789ab", rig.devices, rig.base, rig.wanted, rig.settings)
                .error()
                .en,
            "Disconnect the amplifiers first: a system opens without them.");
}

// A record of a speaker model the manager knows opens as that model's system, with the model's
// base configuration and the record's equalisers; its units are not composed. Closing it leaves
// the manager without a system again.
TEST(SystemsOpening, ARecordOfAKnownSpeakerModelOpensAsThatModel) {
  const auto loaded = models_test::sound().load();
  ASSERT_TRUE(loaded) << loaded.error();
  const std::vector<models::ModelRef> known_models{*loaded};
  Rig rig(known_models);
  auto r = known("0123456789ab", "Salon", {{"M1", "tolve", Side::Left}});
  r.model = (*loaded)->canonical_name;
  auto eq = eqmodel::EqModel::hfd_default();
  eq.bands[3].gain_db = -4.0;
  r.eqs = {{"head-left", eq}};
  r.sub_offset_db = -2.0;
  rig.store.add(r);

  ASSERT_TRUE(rig.store.open_offline("0123456789ab", rig.devices, rig.base, rig.wanted, rig.settings));
  EXPECT_EQ(rig.store.offline(), "0123456789ab");
  ASSERT_TRUE(rig.devices.offline_system());
  EXPECT_EQ(*rig.devices.offline_system(), rig.devices.system());
  EXPECT_EQ(rig.devices.system()->name, (*loaded)->system.name);
  EXPECT_EQ(rig.devices.system()->slots.size(), (*loaded)->system.slots.size());
  ASSERT_TRUE(rig.devices.model());
  EXPECT_EQ(rig.devices.model()->name, "BrevalOrne");
  EXPECT_EQ(rig.devices.system_key(), "systeme-0123456789ab");
  ASSERT_TRUE(rig.base);
  EXPECT_EQ(rig.base->speaker_model(), *loaded);
  const auto& slots = rig.devices.system()->slots;
  const auto head = std::find_if(slots.begin(), slots.end(), [](const auto& s) { return s.id == "head-left"; });
  ASSERT_NE(head, slots.end());
  EXPECT_EQ(rig.wanted.of(static_cast<std::size_t>(head - slots.begin())).eq, eq);

  rig.store.close_offline(rig.devices, rig.base, rig.wanted);
  EXPECT_FALSE(rig.store.offline());
  EXPECT_FALSE(rig.devices.offline_system());
  EXPECT_FALSE(rig.devices.system_key());
}

}  // namespace
