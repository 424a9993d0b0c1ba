// The application's workflow actions that need no measurement: the base configuration, the
// steps, the texts of the alignment and level actions, the subwoofer gain limit, the naming of
// sides and the key of kept measurements.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/actions/kept_key.hpp"
#include "app/actions/messages.hpp"
#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/demo_road.hpp"
#include "app/device/debounce.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "app/device/wanted_rig.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using app::measurement::Step;

// Puts one user action at a time on a whole application object, then reads back the wanted values,
// the write deadlines and the settings it leaves. Tests that need no amplifier use the bare
// application from `make`; those where a run may start or the subwoofers may be written settle
// demonstration units first. The rig wrappers reach past the public interface to plant a starting
// value or a state, so that the action under test is what changes it. The tests without the
// fixture call the text, key, limit and naming functions directly.
class Actions : public ::testing::Test {
 protected:
  // The value is shared by the whole process, so a language set in one test would otherwise carry
  // over into the texts the next one compares.
  void TearDown() override { i18n::CURRENT = 0; }
  // The administrator mode is fixed at creation through the arguments, so a test that needs both
  // modes makes two applications.
  std::unique_ptr<app::App> make(bool admin = false) {
    app::Args args;
    args.admin = admin;
    return app::App::create(nullptr, args, app_test::quiet_services());
  }
  const std::filesystem::path project = test_support::fixtures() / "hfd" / "monitor_fa253.xml";
  const std::filesystem::path missing = test_support::fixtures() / "hfd" / "none.xml";
};

// Four loads in a row on one application, each starting from what the last one left: no path, a
// good file, a failing file over a loaded model, and a failing file with no model.
TEST_F(Actions, ABaseFileThatFailsKeepsWhatWasLoadedOrFallsBackToNone) {
  auto a = make(true);
  a->set_base(std::nullopt);  // no path, no speaker model
  EXPECT_FALSE(a->base());
  EXPECT_FALSE(a->settings().base_file);
  // Choosing no base is not a failure, so no note is left; a note is how a failing load shows
  // below.
  EXPECT_FALSE(a->base_note());

  a->set_base(project);
  ASSERT_TRUE(a->base()) << a->base_note()->en;
  EXPECT_EQ(a->settings().base_file, project);

  a->set_base(missing);
  // The note alone tells of the failure: model and path both stay, so the setting goes on naming
  // the file the model came from.
  EXPECT_TRUE(a->base_note());
  EXPECT_TRUE(a->base());
  EXPECT_EQ(a->settings().base_file, project);

  // Takes away only the model; the setting still names the project file, so the check below shows
  // that the failing load clears the path as well.
  app::AppRig{*a}.base().reset();
  a->set_base(missing);
  EXPECT_FALSE(a->base());  // no model to fall back on
  EXPECT_FALSE(a->settings().base_file);
}

TEST_F(Actions, OnlyTheAdministratorLoadsABaseOrNamesTheUnits) {
  auto a = make(false);
  a->load_base(project);
  EXPECT_FALSE(a->base());
  // A refused naming answers with a message, whereas the refused load above simply leaves the base
  // empty.
  const auto refused = a->name_units("Tessa", std::nullopt, {});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->en, "Only the administrator mode names the amplifiers.");

  auto admin = make(true);
  // Both marks are set first, so that finding them clear afterwards shows the load itself dropped
  // the earlier choices.
  app::AppRig{*admin}.wanted().mark_sub_chosen();
  app::AppRig{*admin}.wanted().mark_eq_chosen();
  admin->load_base(project);
  EXPECT_TRUE(admin->base());
  EXPECT_FALSE(admin->wanted().sub_chosen());
  EXPECT_FALSE(admin->wanted().eq_chosen());
}

TEST_F(Actions, RestoreZeroesTheSubAndCommitsItAsEverySubSettingIsWhereTheSubsCanBeWritten) {
  {
    // With no amplifier it acts all the same, as the equaliser's reset does: the equaliser goes
    // back; the subwoofers, which nothing lets be written yet, keep their values.
    auto a = make();
    app::device::WantedRig{app::AppRig{*a}.wanted()}.adjustments() = {-4.5, 120};
    // The action is not held back for want of an amplifier; it runs at once on the wanted values.
    EXPECT_FALSE(a->waits(app::App::Work::OriginalSettings));
    a->restore_factory_settings();
    EXPECT_TRUE(a->wanted().eq_chosen());
    EXPECT_EQ(a->wanted().adjustments(), (model::Adjustments{-4.5, 120}));
  }
  for (const bool writable : {true, false}) {
    auto clock = std::make_shared<base::VirtualClock>();
    auto a = app_test::demo_app(app_test::demo_services(clock, {"monitor", "sub"}));
    app_test::FakeViewport vp;
    ASSERT_TRUE(app_test::pass_until(*a, vp, *clock, [&] { return app_test::settled(*a, 2); }, 20s));
    // Set after the units have settled, and no pass runs from here to the checks, so the action
    // meets exactly this flag and the planted -4.5 dB and 120 samples.
    app::device::DevicesRig{app::AppRig{*a}.devices()}.eq_only() = !writable;
    app::device::WantedRig{app::AppRig{*a}.wanted()}.adjustments() = {-4.5, 120};
    // The manager runs on its own clock.
    const auto before = a->devices().now();
    a->restore_factory_settings();
    const auto after = a->devices().now();
    EXPECT_TRUE(a->wanted().eq_chosen()) << writable;  // the equaliser goes back either way
    if (writable) {
      EXPECT_EQ(a->wanted().adjustments(), (model::Adjustments{0.0, 0}));
      EXPECT_TRUE(a->wanted().sub_chosen());
      ASSERT_TRUE(a->devices().debounced().sub_at());
      // The deadline is the action's own moment plus the debounce. That moment lies somewhere
      // between the two clock readings, hence a range rather than one exact value.
      EXPECT_GE(*a->devices().debounced().sub_at(), before + app::device::SUB_DEBOUNCE);
      EXPECT_LE(*a->devices().debounced().sub_at(), after + app::device::SUB_DEBOUNCE);
    } else {
      // Where the subwoofers cannot be written, values, mark and deadline all stay as they were;
      // zeroed values here would no longer match what the units play.
      EXPECT_EQ(a->wanted().adjustments(), (model::Adjustments{-4.5, 120}));
      EXPECT_FALSE(a->wanted().sub_chosen());
      EXPECT_FALSE(a->devices().debounced().sub_at());
    }
  }
}

TEST_F(Actions, TheStepsNeverListTheSubStep) {
  auto a = make();
  // Compared as a whole list, so an added or reordered step fails as well as a missing one.
  EXPECT_EQ(a->steps(), (std::vector<Step>{Step::Connection, Step::Raw, Step::Equaliser, Step::Final}));
  // Nothing connected: the connection comes first.
  EXPECT_EQ(a->next_step(), Step::Connection);
  EXPECT_FALSE(a->loading());
}

// Over the demonstration units of a 2.1 system, where a run may start: with no unit there, the
// run would be refused, and nothing is asked or set aside for it.
TEST_F(Actions, MeasuringRawFirstOpensTheMicrophoneGuide) {
  app_test::DemoRoad road;
  auto& a = road.app;
  // This stops at a dialog, while `start_raw` in the tests below sets the user's values aside
  // straight away.
  a->measure_raw();
  ASSERT_TRUE(a->views().dialog);
  EXPECT_TRUE(std::holds_alternative<app::dialog::MicGuide>(*a->views().dialog));
}

TEST_F(Actions, ASecondRawStartKeepsTheFirstSnapshotAndNeutralisesTheSub) {
  app_test::DemoRoad road;
  auto& a = road.app;
  // Switched on and settled before the run, as the start notes the state of the switch in
  // `eq_on_before`.
  a->set_eq_on(true);
  ASSERT_TRUE(road.settle());
  app::device::WantedRig{app::AppRig{*a}.wanted()}.adjustments() = {-4.0, 120};
  a->start_raw();
  ASSERT_TRUE(a->before_raw());
  EXPECT_EQ(a->before_raw()->adjustments, (model::Adjustments{-4.0, 120}));
  // The user's -4.0 dB and 120 samples now live only in the snapshot; the wanted values are
  // neutral and marked chosen, with their write due 1500 ms later.
  EXPECT_EQ(a->wanted().adjustments(), model::Adjustments{});
  EXPECT_TRUE(a->wanted().sub_chosen());
  EXPECT_EQ(a->devices().debounced().sub_at(), a->now() + 1500ms);
  EXPECT_EQ(a->assistant().request(), false);
  EXPECT_TRUE(a->eq_on_before());  // every unit has it on

  // Other values appear while the first snapshot waits. Were the second start to take a new one,
  // the user's -4.0 dB and 120 samples would be lost for good.
  app::device::WantedRig{app::AppRig{*a}.wanted()}.adjustments() = {2.0, 7};
  a->start_raw();
  EXPECT_EQ(a->before_raw()->adjustments, (model::Adjustments{-4.0, 120}));

  // The links are saved from the put-aside values while they wait.
  app::device::WantedRig{app::AppRig{*a}.wanted()}.links()[app::device::EQUALISER] = app::device::Link::PerUnit;
  auto storage = app::Storage::in_memory();
  a->save(storage);
  // The link was changed in the live values only, after the snapshot, so what is saved has to come
  // from the snapshot.
  EXPECT_EQ(a->settings().links, a->before_raw()->links);
}

TEST_F(Actions, ThePerPresetChoiceWhileRawValuesWaitChangesOnlyTheSetting) {
  app_test::DemoRoad road;
  auto& a = road.app;
  app::AppRig{*a}.settings().per_preset = true;
  a->start_raw();
  // Clears the deadline that `start_raw` armed for the neutral values; otherwise the empty
  // `sub_at` checked below could not show that the choice arms nothing.
  app::device::DevicesRig{app::AppRig{*a}.devices()}.debounced().flush_sub();
  a->set_per_preset(false);
  EXPECT_FALSE(a->settings().per_preset);
  EXPECT_FALSE(a->devices().debounced().sub_at());
  EXPECT_FALSE(a->devices().debounced().eq_at());

  // The same choice with no run waiting: it reaches the device settings, where `all_presets` is
  // the opposite of `per_preset`, and both writes fall due at once, with no debounce added.
  auto b = make();
  app::AppRig{*b}.settings().per_preset = true;
  b->set_per_preset(false);
  EXPECT_TRUE(app::AppRig{*b}.devices().settings().all_presets);
  EXPECT_EQ(app::AppRig{*b}.devices().debounced().sub_at(), b->now());
  EXPECT_EQ(app::AppRig{*b}.devices().debounced().eq_at(), b->now());
}

TEST_F(Actions, AnEqualiserEditIsStoredAndWrittenAfterTheDebounce) {
  auto a = make();
  EXPECT_TRUE(a->eq_on());  // no unit reported
  // Changes the band in place, which by itself announces nothing; `eq_changed` then marks the
  // equaliser as chosen and arms its write, 800 ms on.
  app::device::WantedRig{app::AppRig{*a}.wanted()}.eqs()[0].bands[2].gain_db = 4.0;
  a->eq_changed();
  EXPECT_TRUE(a->wanted().eq_chosen());
  EXPECT_EQ(a->devices().debounced().eq_at(), a->now() + 800ms);
}

TEST_F(Actions, RestoreArmsOnlyTheSideThatDiffers) {
  auto a = make();
  // Each half copies the current values and alters one field on one side. A second application is
  // used because a deadline armed by the first half would still stand and hide a wrong one.
  auto eq_only = a->wanted().values();
  eq_only.eqs[0].bands[0].gain_db = -2.0;
  a->restore(eq_only);
  EXPECT_TRUE(a->devices().debounced().eq_at());
  EXPECT_FALSE(a->devices().debounced().sub_at());

  auto b = make();
  auto sub_only = b->wanted().values();
  sub_only.adjustments.sub_delay_samples = 40;
  b->restore(sub_only);
  EXPECT_FALSE(app::AppRig{*b}.devices().debounced().eq_at());
  EXPECT_TRUE(app::AppRig{*b}.devices().debounced().sub_at());
  EXPECT_EQ(b->wanted().adjustments().sub_delay_samples, 40);
}

TEST_F(Actions, DefaultsOnAOneGroupSystemPutTheNineDefaultBandsBack) {
  auto a = make();
  app::device::WantedRig{app::AppRig{*a}.wanted()}.eqs()[0].bands[4].gain_db = 6.0;
  a->eq_defaults();
  EXPECT_EQ(a->wanted().eqs()[0], eqmodel::EqModel::hfd_default());
  EXPECT_TRUE(a->devices().debounced().eq_at());
  EXPECT_FALSE(a->eq_groups());  // no kept band, one group
  EXPECT_FALSE(a->allotment());
  // With no allotment the target falls back to the one in the measurement settings.
  EXPECT_EQ(a->eq_target(), a->settings().measure.eq_target);
  EXPECT_FALSE(a->eq_limits());
}

// A head and a subwoofer composed from the catalogue, as the application would hold them.
app::device::SystemRef composed(std::string_view head, std::string_view sub) {
  const auto catalogue = product::build_catalogue({});
  const auto find = [&](std::string_view id) {
    const auto p = std::find_if(catalogue.begin(), catalogue.end(),
                                [&](const auto& q) { return q->id == id; });
    EXPECT_NE(p, catalogue.end()) << id;
    return *p;
  };
  // One monitor on the left and one subwoofer serving both sides: the smallest system that gives
  // two equaliser groups.
  const std::vector<speaker_system::Placed> units{{find(head), speaker_system::Side::Left},
                                                  {find(sub), speaker_system::Side::Both}};
  auto system = speaker_system::compose(units);
  EXPECT_TRUE(system) << system.error().en;
  return std::make_shared<const speaker_system::System>(std::move(*system));
}

// With a head group and a sub group, each group gets a default equaliser shaped for its own
// section; the shelf follows the tone of the preset played where the shelf is the tone's band,
// and goes back to flat at its product's corner otherwise.
TEST_F(Actions, DefaultsOnATwoGroupSystemShapeEachGroupForItsSectionAndResetTheShelf) {
  struct Case {
    const char* head;
    bool toned;                                       // the head's tone and shelf share a band
    std::vector<app::eq_editor::BandIndex> kept_out;  // the head's tone band, where it has its own
  };
  // One head of each kind: where tone and shelf share a band nothing is kept out, and where the
  // tone has a band of its own that band is.
  for (const Case& c : {Case{"liossa", true, {}}, Case{"tolve", false, {8}}}) {
    SCOPED_TRACE(c.head);
    auto a = make();
    // The device manager and the wanted values each hold the system, so both are given the same
    // one; the groups of the first must match the equalisers of the second.
    app::device::DevicesRig{app::AppRig{*a}.devices()}.system() = composed(c.head, "7qx");
    app::AppRig{*a}.wanted().set_system(a->devices().system());
    const auto& system = *a->devices().system();
    ASSERT_EQ(system.eq_groups.size(), 2u);
    app::AppRig{*a}.wanted().set_bass_shelf_at(2.0, 200.0);
    const double corner = *a->wanted().bass_shelf_hz();  // where the product lets it move
    // Moves a band in every group away from its starting value, so that a group the reset passed
    // over would show.
    for (auto& eq : app::device::WantedRig{app::AppRig{*a}.wanted()}.eqs()) eq.bands[2].gain_db = 4.0;

    a->eq_defaults();
    const auto groups = a->eq_groups();
    ASSERT_TRUE(groups);
    EXPECT_EQ(groups->names, (std::vector<std::string>{"Monitor", "Sub"}));
    EXPECT_EQ(groups->kept_out, c.kept_out);
    EXPECT_TRUE(groups->shares);
    ASSERT_EQ(groups->spans.size(), 2u);
    EXPECT_LT(groups->spans[1].first, groups->spans[0].first);  // the sub's section lies lower

    ASSERT_EQ(a->wanted().eqs().size(), 2u);
    for (std::size_t g = 0; g < 2; ++g) {
      const bool sub = g == 1;
      // Built with the roles and the span of the group itself, so a swap of the two groups'
      // sections or roles would fail here.
      auto want = autoeq::default_eq(sub ? autoeq::sub_roles() : autoeq::satellite_roles(),
                                     groups->spans[g].first, groups->spans[g].second);
      const auto& slot = *std::find_if(system.slots.begin(), system.slots.end(),
                                       [&](const auto& s) { return s.eq_group == g; });
      // Products count bands from 1 and the equaliser's array from 0: band 3 is `bands[2]`.
      const auto shelf = slot.product->bass_shelf->band - 1;
      // Copied over from the result so that the comparison covers the other bands only.
      want.bands[shelf] = a->wanted().eqs()[g].bands[shelf];  // the shelf is checked below
      EXPECT_EQ(a->wanted().eqs()[g], want) << g;
    }
    // No unit plays: preset 1, whose tone is flat.
    EXPECT_EQ(a->wanted().bass_shelf_db(), 0.0);
    const auto& head = *system.slots.front().product;
    // A shelf that shares the tone's band keeps the corner read before the reset; a separate one
    // returns to the corner its product names.
    EXPECT_NEAR(*a->wanted().bass_shelf_hz(), c.toned ? corner : head.bass_shelf->hz, 0.5);
    EXPECT_EQ(app::device::DevicesRig{app::AppRig{*a}.devices()}.restores_tones(), c.toned);
    EXPECT_TRUE(a->devices().debounced().eq_at());
  }
}

TEST(SubGain, LimitedRoundedAndNeverNegativeZero) {
  struct Case {
    double in, out;
  };
  // Below the range, -17 stops at -15. Halves round away from zero to a tenth, so 2.25 gives 2.3
  // and -2.25 gives -2.3. -0.04 rounds to zero, and a value that is not a number becomes 0.
  for (const auto c : {Case{-17, -15}, Case{6.04, 6}, Case{2.25, 2.3}, Case{-2.25, -2.3}, Case{-0.04, 0},
                       Case{std::nan(""), 0}}) {
    const double got = app::App::limit_sub_gain(c.in);
    EXPECT_DOUBLE_EQ(got, c.out) << c.in;
    if (c.out == 0) {
      // Zero and negative zero compare equal, so the sign needs its own check; a negative zero
      // could print as "-0,0" in the message below.
      EXPECT_FALSE(std::signbit(got)) << c.in;
    }
  }
  EXPECT_EQ(app::actions::level_set(app::App::limit_sub_gain(-0.04)).fr,
            "Niveau du sub ajusté sur la cible\u00a0: 0,0\u00a0dB.");
}

TEST(ActionTexts, KnobsAndDelaysListEveryEntryInEachLanguage) {
  const std::vector<std::pair<speaker_system::Side, double>> knobs{{speaker_system::Side::Left, 1.0},
                                                                   {speaker_system::Side::Right, 1.5}};
  const auto m = app::actions::knobs_apart(knobs);
  EXPECT_EQ(m.en,
            "The level knobs on the back of the subwoofers are not set alike (left +1.0\u00a0dB, right "
            "+1.5\u00a0dB): set them to the same position before measuring.");
  EXPECT_NE(m.fr.find("(gauche +1,0\u00a0dB, droite +1,5\u00a0dB)\u00a0:"), std::string::npos) << m.fr;

  // The delays are in samples, 93.75 to the millisecond: 9375 gives 100.00 ms, and -94 gives
  // -1.0027, shown as -1.00 with a true minus sign.
  const std::vector<std::pair<i18n::Message, std::int64_t>> delays{{i18n::Message::same("Sub"), 9375},
                                                                    {i18n::Message::same("Sub 2"), -94}};
  const auto d = app::actions::delay_set(delays);
  EXPECT_EQ(d.en, "Sub delay aligned: Sub +100.00\u00a0ms, Sub 2 \u22121.00\u00a0ms.");
  EXPECT_EQ(d.de, "Sub-Verzögerung ausgerichtet: Sub +100,00\u00a0ms, Sub 2 \u22121,00\u00a0ms.");

  // The measured limit is shown in whole hertz, 80.4 as 80.
  const auto p = app::actions::measured_in_another_preset(80.4, 120.0);
  EXPECT_EQ(p.en, "Measured with the sub up to 80 Hz, in another preset: measure again in this one (120 Hz).");
  EXPECT_NE(p.fr.find("80\u00a0Hz, dans un autre preset\u00a0:"), std::string::npos);
}

TEST(KeptKey, AModelNameIsUsedOnlyWhenItStaysOneFolder) {
  using app::actions::kept_key;
  const std::optional<std::string> key = "0123456789ab";
  // With the first argument true the key alone decides: the name is not looked at, however unfit,
  // and without a key there is no falling back on it, as the next line shows.
  EXPECT_EQ(kept_key(true, key, "../x"), key);
  EXPECT_EQ(kept_key(true, std::nullopt, "Tessa"), std::nullopt);
  EXPECT_EQ(kept_key(false, std::nullopt, "Tessa 2"), "Tessa 2");
  // Each of these would name no folder, the folder itself or its parent, or a path through
  // several, or carries a control character; a plain space, as in "Tessa 2", is allowed.
  for (const char* bad : {"", ".", "..", "../etc", "a/b", "a\\b", "a\nb"})
    EXPECT_EQ(kept_key(false, std::nullopt, bad), std::nullopt) << bad;
}

TEST(Naming, SubwooferSystemsNameTheirSides) {
  auto sub = std::make_shared<product::Product>();
  sub->role = product::Role::Sub;
  auto monitor = std::make_shared<product::Product>();
  // The side is carried by the slot's single output, as a slot has no side field set here.
  const auto slot = [](std::shared_ptr<const product::Product> p, speaker_system::Side side) {
    speaker_system::Slot s;
    s.product = std::move(p);
    s.outputs = {speaker_system::Output{side, speaker_system::Way::Woofer, "w"}};
    return s;
  };
  const auto of = [](std::vector<speaker_system::Slot> slots) {
    speaker_system::System s;
    s.slots = std::move(slots);
    return s;
  };
  using speaker_system::Side;
  speaker_system::System none;
  using app::measurement::Naming;
  EXPECT_EQ(app::naming(none), Naming::Speakers);
  const auto one = of({slot(sub, Side::Both)});
  EXPECT_EQ(app::naming(one), Naming::OneSub);
  // Two subwoofers that both serve both sides are told apart only as several; a left and a right
  // one, below, are named by side.
  const auto two = of({slot(sub, Side::Both), slot(sub, Side::Both)});
  EXPECT_EQ(app::naming(two), Naming::Subs);
  const auto sided = of({slot(sub, Side::Left), slot(sub, Side::Right)});
  EXPECT_EQ(app::naming(sided), Naming::SidedSubs);
  // One slot that is not a subwoofer is enough to name the system by its speakers, as is a system
  // with no slot at all.
  const auto mixed = of({slot(monitor, Side::Left), slot(sub, Side::Both)});
  EXPECT_EQ(app::naming(mixed), Naming::Speakers);
}

}  // namespace
