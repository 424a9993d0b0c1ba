// The subwoofer's automatic delay and level over the driver: demonstration units of a 2.1 system
// behind the real link worker and amplifier manager, base configurations written here, and one
// raw measurement made in the demonstration room, shared by every test (each test starts again
// from the measured results and neutral subwoofer values).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/device/wanted_rig.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/recordings.hpp"
#include "app_rig.hpp"
#include "products/models/directories.hpp"
#include "test_support/files.hpp"
#include "test_support/waits.hpp"
#include "text/text.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using namespace std::chrono_literals;
using app::device::Job;

constexpr double SAMPLES_PER_US = 93'750.0 / 1e6;

// A sub on output 1 and a two-way head on outputs 2 and 3 (the woofer 64 µs late: 6 samples, the
// tweeter 100 µs: 9) in each preset listed, with the sub's own delay in samples.
std::string sub_and_head(const std::vector<std::pair<int, std::int64_t>>& sub_delays) {
  std::string body;
  for (const auto& [preset, sub] : sub_delays) {
    const int sub_us = static_cast<int>(std::lround(static_cast<double>(sub) / SAMPLES_PER_US));
    body += hfd_test::preset(
        preset, models_test::chain_of(1, {hfd_test::lp(100), hfd_test::lp(100)}, sub_us) +
                    models_test::chain_of(2, {hfd_test::hp(100), hfd_test::hp(100), hfd_test::lp(2200)}, 64) +
                    models_test::chain_of(3, {hfd_test::hp(2200), hfd_test::hp(2200)}, 100));
  }
  return hfd_test::project_with(body, models_test::device(6));
}
constexpr std::int64_t WOOFER = 6, TWEETER = 9;

// The application over the demonstration units, its left monitor placed, the system known, and
// measured once.
struct World {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  test_support::TempFolder folder;
  std::unique_ptr<app::App> app;
  app_test::FakeViewport vp;
  std::optional<app::measurement::Results> measured;

  World() {
    app::Args args;
    args.demo = true;
    app = app::App::create(nullptr, args, app_test::demo_services(clock, {"monitor", "monitor", "sub"}));
    EXPECT_TRUE(pass_until([&] { return app_test::settled(*app, 3); }));
    auto& d = app::AppRig{*app}.devices();
    for (const auto& key : d.product_units()) {
      if (d.units().at(key).product->role == product::Role::Monitor) {
        d.place(key, speaker_system::Side::Left, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
        break;
      }
    }
    EXPECT_TRUE(pass_until([&] { return app_test::settled(*app, 3); }));
    d.set_system_key("systeme-0123456789ab", app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    EXPECT_TRUE(pass_until([&] { return app_test::settled(*app, 3); }));

    auto& assistant = app::AppRig{*app}.assistant();
    app::measurement::AssistantRig{assistant}.sweep_for(0.3);  // short sweeps: the room answers the same, only faster
    app::measurement::AssistantRig{assistant}.pace_demo(false);
    // The synthetic speaker: the recorded ones cost far more to simulate.
    app::measurement::AssistantRig{assistant}.build_room_from({});
    app->start_raw();
    EXPECT_TRUE(pass_until([&] {
      return assistant.raw() && !assistant.run() && !assistant.request() && !app->before_raw() &&
             app_test::settled(*app, 3);
    }));
    if (assistant.raw()) measured = assistant.raw()->shared();
  }

  template <class Done>
  bool pass_until(Done done, std::chrono::seconds within = test_support::HANG_BOUND) {
    return app_test::pass_until(*app, vp, *clock, done, within);
  }
};

class Align : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { world = std::make_unique<World>(); }
  static void TearDownTestSuite() { world.reset(); }
  void SetUp() override {
    i18n::CURRENT = 0;  // the labels and numbers below are read in French
    ASSERT_TRUE(world->measured) << "the raw measurement did not finish";
    app::measurement::AssistantRig{app::AppRig{a()}.assistant()}.raw() = world->measured->shared();
    app::AppRig{a()}.sub_note().reset();
    app::device::WantedRig{app::AppRig{a()}.wanted()}.adjustments() = {};
    for (auto& [adjustments, eq] : app::device::WantedRig{app::AppRig{a()}.wanted()}.per_slot()) adjustments = {};
    ASSERT_TRUE(play(1));
    use_base(sub_and_head({{1, 30}, {2, 30}, {3, 30}}));
    ASSERT_TRUE(world->pass_until([&] { return app_test::settled(a(), 3); }));
  }
  void TearDown() override { i18n::CURRENT = 0; }

  static app::App& a() { return *world->app; }
  const speaker_system::System& system() const { return *a().devices().system(); }

  // Loads the project as the base configuration and lets one pass tell it the units' firmware.
  void use_base(const std::string& project) {
    const auto path = world->folder.path() / "base.xml";
    test_support::write_file(path, project);
    a().set_base(path);
    ASSERT_TRUE(a().base()) << (a().base_note() ? a().base_note()->en : "");
    a().logic(world->vp);
  }
  // The delays each unit may take without moving past the largest output delay.
  std::int64_t max_delay() { return app::AppRig{a()}.base()->encoder(std::nullopt, 1)->get().layout().max_delay; }

  // Puts every unit on `preset`, but `other` (when given) on `other_preset`.
  bool play(std::uint8_t preset, std::optional<std::string> other = std::nullopt, std::uint8_t other_preset = 1) {
    for (const auto& d : a().devices().link_state().devices) {
      const auto wanted = d.descriptor.path == other ? other_preset : preset;
      if (d.status.preset != wanted)
        app::AppRig{a()}.devices().push(d.descriptor.path, Job{Job::Kind::Preset, 0}, amplink::Op::SelectPreset{wanted});
    }
    return world->pass_until([&] {
      for (const auto& d : a().devices().link_state().devices) {
        if (d.status.preset != (d.descriptor.path == other ? other_preset : preset)) return false;
      }
      return app_test::settled(a(), 3);
    });
  }
  // The last unit that has a place.
  std::string placed_unit() const {
    std::string out;
    for (const auto& d : a().devices().link_state().devices) {
      if (a().devices().slot_of(d.descriptor.path)) out = d.descriptor.path;
    }
    return out;
  }

  static inline std::unique_ptr<World> world;
};

void expect_texts(const i18n::Message& got, const std::array<std::string_view, 4>& want) {
  EXPECT_EQ(got.fr, want[0]);
  EXPECT_EQ(got.en, want[1]);
  EXPECT_EQ(got.de, want[2]);
  EXPECT_EQ(got.nb, want[3]);
}

TEST_F(Align, TheRangeIsWhatEveryPlacedUnitsPresetAllows) {
  const std::int64_t m = max_delay();
  // The head's latest output may not pass the sub's own delay by more than the maximum, nor its
  // earliest fall below it by more.
  EXPECT_EQ(a().delay_range(), (app::App::DelayRange{std::pair{TWEETER - 30 - m, m - 30 + WOOFER}}));

  // One unit plays preset 2, whose sub comes 600 samples late: the ranges meet.
  use_base(sub_and_head({{1, 30}, {2, 600}, {3, 30}}));
  ASSERT_TRUE(play(1, placed_unit(), 2));
  EXPECT_EQ(a().delay_range(), (app::App::DelayRange{std::pair{TWEETER - 30 - m, m - 600 + WOOFER}}));

  app::AppRig{a()}.base().reset();
  EXPECT_EQ(a().delay_range(), app::App::DelayRange{});
  a().auto_align();
  EXPECT_FALSE(a().sub_note());
  EXPECT_FALSE(a().devices().debounced().sub_at());
}

TEST_F(Align, APresetTheBaseLacksIsRefusedAndAlignmentStaysSilent) {
  use_base(sub_and_head({{2, 30}, {3, 30}}));
  const auto range = a().delay_range();
  ASSERT_TRUE(range && !*range);
  expect_texts(range->error(), {"Le preset 1 de l'ampli n'existe pas dans la configuration de base.",
                                "Preset 1 of the amplifier is not in the base configuration.",
                                "Das Preset 1 des Verstärkers ist in der Grundkonfiguration nicht vorhanden.",
                                "Forsterkerens preset 1 finnes ikke i grunnkonfigurasjonen."});
  const auto before = a().wanted().values();
  a().auto_align();
  EXPECT_FALSE(a().sub_note());  // the card shows the refusal from its own call
  EXPECT_EQ(a().wanted().values(), before);
  EXPECT_FALSE(a().devices().debounced().sub_at());
}

// Firmware with the global delay lets an output take 1000 samples, while a base may hold up to
// 3000: a unit on a preset whose sub is later than that cannot be aligned, and the base says why;
// nothing is blamed on the measurement. (Every range an encoder accepts holds the offset 0, so
// with one project for every place the ranges always meet.)
TEST_F(Align, ABaseDelayPastTheFirmwaresLimitIsRefusedWithoutBlamingTheMeasurement) {
  use_base(sub_and_head({{1, 30}, {2, 2500}, {3, 30}}));
  ASSERT_TRUE(play(1, placed_unit(), 2));
  app::AppRig{a()}.base()->set_firmware_global_delay(true);  // as the next pass would set it for such units
  const auto range = a().delay_range();
  ASSERT_TRUE(range && !*range);
  EXPECT_EQ(range->error().en, "Output 1: base delay of 2500 samples exceeds the maximum of 1000 samples (10.67 ms)");

  const auto before = a().wanted().values();
  a().auto_align();
  EXPECT_FALSE(a().sub_note());
  EXPECT_EQ(a().wanted().values(), before);
  EXPECT_FALSE(a().devices().debounced().sub_at());
}

TEST_F(Align, TheMeasuredDelayIsSetOnItsSpeakerNamedInTheNoteAndSentAfterTheDebounce) {
  const auto range = a().delay_range();
  ASSERT_TRUE(range && *range);
  const auto [lo, hi] = **range;
  const auto before = a().now();
  a().auto_align();
  ASSERT_TRUE(a().sub_note());
  ASSERT_TRUE(a().sub_note()->success) << a().sub_note()->message.en;
  EXPECT_TRUE(a().wanted().sub_chosen());
  ASSERT_TRUE(a().devices().debounced().sub_at());
  EXPECT_GE(*a().devices().debounced().sub_at(), before + 1500ms);  // the link's worker moves the clock too
  EXPECT_LE(*a().devices().debounced().sub_at(), a().now() + 1500ms);

  // One entry per measured place, each the delay now wanted for every place of its speaker.
  const auto& raw = *a().assistant().raw();
  std::string listed;
  for (const auto& recording : raw.recordings) {
    const auto slot = raw.targets.at(recording->target).slot;
    ASSERT_TRUE(slot);
    const auto delay = a().wanted().of(*slot).adjustments.sub_delay_samples;
    EXPECT_GE(delay, lo);
    EXPECT_LE(delay, hi);
    for (const auto other : system().speaker_of(*slot))
      EXPECT_EQ(a().wanted().of(other).adjustments.sub_delay_samples, delay);
    const double ms = static_cast<double>(delay) * 1000.0 / 93'750.0;
    const auto label = app::text::capitalised(system().slot_names(*slot).text());
    listed += (listed.empty() ? "" : ", ") + label + " " + app::text::number(2, true, ms) + "\u00a0ms";
  }
  EXPECT_EQ(a().sub_note()->message.fr, "Délai du sub aligné\u00a0: " + listed + ".");
  EXPECT_EQ(a().sub_note()->message.en.find("Sub delay aligned: Left "), 0u) << a().sub_note()->message.en;

  // This edition writes the input equaliser only: once the debounce is over the manager takes the
  // sub write and sends no sub program to the units.
  const auto sends_sub = [&] {
    const auto& d = a().devices();
    return (d.queue().running() && d.queue().running()->second.job.kind == Job::Kind::Sub) ||
           std::ranges::any_of(d.queue().waiting(), [](const auto& p) { return p.job.kind == Job::Kind::Sub; });
  };
  bool sent = false;
  ASSERT_TRUE(world->pass_until([&] {
    sent = sent || sends_sub();
    return !a().devices().debounced().sub_at() && app_test::settled(a(), 3);
  }));
  EXPECT_FALSE(sent);
}

// The range is moved with the sub's base delay so that its upper end falls on the delays found.
TEST_F(Align, ADelayOnTheBoundIsKeptAndOnePastItIsRefused) {
  a().auto_align();
  ASSERT_TRUE(a().sub_note() && a().sub_note()->success);
  std::int64_t low = std::numeric_limits<std::int64_t>::max(), high = std::numeric_limits<std::int64_t>::min();
  for (std::size_t s = 0; s < system().slots.size(); ++s) {
    if (system().slots[s].product->role == product::Role::Sub) continue;
    low = std::min(low, a().wanted().of(s).adjustments.sub_delay_samples);
    high = std::max(high, a().wanted().of(s).adjustments.sub_delay_samples);
  }
  const std::int64_t m = max_delay();
  const auto with_upper_end = [&](std::int64_t hi) {
    const std::int64_t sub = m + WOOFER - hi;
    use_base(sub_and_head({{1, sub}, {2, sub}, {3, sub}}));
    ASSERT_EQ((*a().delay_range())->second, hi);
    app::device::WantedRig{app::AppRig{a()}.wanted()}.adjustments() = {};
    for (auto& [adjustments, eq] : app::device::WantedRig{app::AppRig{a()}.wanted()}.per_slot()) adjustments = {};
    app::AppRig{a()}.sub_note().reset();
    a().auto_align();
    ASSERT_TRUE(a().sub_note());
  };

  with_upper_end(high);
  EXPECT_TRUE(a().sub_note()->success) << a().sub_note()->message.en;

  with_upper_end(low - 1);
  EXPECT_EQ(
      *a().sub_note(),
      (app::App::SubNote{
          false,
          {"Alignement impossible\u00a0: le délai trouvé dépasse ce que les amplis permettent. Vérifier la mesure "
           "(bruit, micro) et la refaire.",
           "No alignment: the delay found is beyond what the amplifiers allow. Check the measurement (noise, "
           "microphone) and measure again.",
           "Keine Ausrichtung: Die gefundene Verzögerung übersteigt, was die Verstärker erlauben. Messung prüfen "
           "(Rauschen, Mikrofon) und wiederholen.",
           "Kan ikke tidsjustere: forsinkelsen som ble funnet, er større enn forsterkerne tillater. Kontroller "
           "målingen (støy, mikrofon) og ta en ny måling."}}));
  EXPECT_EQ(a().wanted().adjustments().sub_delay_samples, 0);
}

TEST_F(Align, TheLevelFittedMovesTheSharedAndEveryPerUnitGainWithinTheLimits) {
  // A place outside the shown speaker keeps its own entry (the shown one is stored over its own).
  const auto shown = system().speaker_of(a().wanted().shown());
  std::size_t other = 0;
  while (other < system().slots.size() && std::ranges::find(shown, other) != shown.end()) ++other;
  ASSERT_LT(other, system().slots.size());
  app::device::WantedRig{app::AppRig{a()}.wanted()}.per_slot().resize(system().slots.size());
  app::device::WantedRig{app::AppRig{a()}.wanted()}.per_slot()[other].adjustments.sub_gain_db = -15.0;
  const auto before = a().now();
  a().auto_level();
  ASSERT_TRUE(a().sub_note());
  ASSERT_TRUE(a().sub_note()->success) << a().sub_note()->message.en;
  // Every entry moves by the same change, whatever the links, each limited on its own.
  const double change = a().wanted().per_slot()[other].adjustments.sub_gain_db + 15.0;
  const double shared = a().wanted().adjustments().sub_gain_db;
  EXPECT_NEAR(shared, app::App::limit_sub_gain(change), 1e-9);
  EXPECT_EQ(a().sub_note()->message.fr,
            "Niveau du sub ajusté sur la cible\u00a0: " + app::text::number(1, true, shared) + "\u00a0dB.");
  EXPECT_EQ(a().sub_note()->message.en.find("Sub level fitted to the target: "), 0u) << a().sub_note()->message.en;
  EXPECT_TRUE(a().wanted().sub_chosen());
  ASSERT_TRUE(a().devices().debounced().sub_at());
  EXPECT_GE(*a().devices().debounced().sub_at(), before + 1500ms);
  EXPECT_LE(*a().devices().debounced().sub_at(), a().now() + 1500ms);
}

TEST_F(Align, WithoutAMeasurementOfSubAndHeadTogetherBothActionsSayWhy) {
  app::measurement::AssistantRig{app::AppRig{a()}.assistant()}.raw().reset();
  a().auto_align();
  a().auto_level();
  EXPECT_FALSE(a().sub_note());  // nothing measured: nothing to say

  // The left place measured as one curve, with no impulse response to align or level from.
  auto raw = measure_test::results_of({app::measurement::Side::Left}, {measure_test::recording(0, {0, 0, 0})});
  for (std::size_t s = 0; s < system().slots.size(); ++s) {
    if (system().slots[s].side() == speaker_system::Side::Left) raw.targets[0].slot = s;
  }
  app::measurement::AssistantRig{app::AppRig{a()}.assistant()}.raw() = std::move(raw);
  const auto before = a().wanted().values();

  a().auto_align();
  ASSERT_TRUE(a().sub_note());
  EXPECT_FALSE(a().sub_note()->success);
  expect_texts(a().sub_note()->message,
               {"Alignement impossible\u00a0: il faut le sub et la tête mesurés ensemble, avec une bande commune.",
                "No alignment: the sub and the head must be measured together, with a common band.",
                "Keine Ausrichtung: Sub und Topteil müssen zusammen gemessen sein, mit einem gemeinsamen Band.",
                "Kan ikke tidsjustere: suben og høyttaleren må måles sammen, med et felles frekvensområde."});

  a().auto_level();
  ASSERT_TRUE(a().sub_note());
  EXPECT_FALSE(a().sub_note()->success);
  expect_texts(a().sub_note()->message,
               {"Niveau automatique impossible\u00a0: il faut le sub et la tête mesurés ensemble.",
                "No automatic level: the sub and the head must be measured together.",
                "Kein automatischer Pegel: Sub und Topteil müssen zusammen gemessen sein.",
                "Automatisk nivå ikke mulig: suben og høyttaleren må måles sammen."});
  EXPECT_EQ(a().wanted().values(), before);
  EXPECT_FALSE(a().devices().debounced().sub_at());
}

// A speaker model whose right sub comes 2500 samples late (its own base) while the left one comes
// 30 late: a head without a sub of its own counts its offset from its side's sub, so the two
// heads allow offsets far apart. The heads' places take the application's monitors; the subs'
// places stay empty, so that no sub is asked to hold a delay its firmware cannot.
models::ModelRef late_right_sub(const product::ProductRef& monitor) {
  auto directory = models_test::sound(models_test::edited_toml(
      "id = \"sub-right\"\namp = \"FA502\"\nbase = \"sub\"",
      "id = \"sub-right\"\namp = \"FA502\"\nbase = \"late\"",
      models_test::edited_toml(
          "[bases.head]",
          "[bases.late]\nfile = \"late.xml\"\npresets = [1, 2]\nfrom = 1\n\n[bases.head]")));
  const int late_us = static_cast<int>(std::lround(2500 / SAMPLES_PER_US));
  directory.files.emplace_back("late.xml", models_test::sub_project(late_us));
  auto loaded = directory.load();
  EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
  if (!loaded) return nullptr;
  auto model = std::make_shared<models::SpeakerModel>(**loaded);
  for (auto& slot : model->system.slots) {
    if (slot.id.starts_with("head-")) slot.product = monitor;
  }
  return model;
}

// With the firmware's global delay an output holds at most 1000 samples: the left head's offsets
// and the right head's no longer meet, and no delay can be set on both. Alignment says so rather
// than clamping into reversed bounds; without the global delay they meet.
TEST_F(Align, HeadsWhoseRangesDoNotMeetUnderTheGlobalDelayRefuseAlignment) {
  auto& d = app::AppRig{a()}.devices();
  product::ProductRef monitor;
  for (const auto& key : d.product_units()) {
    if (d.units().at(key).product->role == product::Role::Monitor) monitor = d.units().at(key).product;
  }
  ASSERT_TRUE(monitor);
  const auto model = late_right_sub(monitor);
  ASSERT_TRUE(model);
  struct Restore {
    app::device::Devices& d;
    app::device::SystemRef system = d.system();
    ~Restore() { app::device::DevicesRig{d}.system() = system; }
  } restore{d};
  app::device::DevicesRig{d}.system() = std::make_shared<const speaker_system::System>(model->system);
  auto base = models::Base::embedded(model);
  ASSERT_TRUE(base) << base.error().en;
  app::AppRig{a()}.base() = std::move(*base);
  std::size_t heads = 0;
  for (const auto& key : d.product_units()) {
    if (const auto slot = d.slot_of(key)) {
      ++heads;
      EXPECT_TRUE(d.system()->slots[*slot].id.starts_with("head-")) << key;
    }
  }
  ASSERT_EQ(heads, 2u);

  const auto met = a().delay_range();
  ASSERT_TRUE(met && *met) << (met && !*met ? met->error().en : "no base");
  EXPECT_LE((*met)->first, (*met)->second);

  app::AppRig{a()}.base()->set_firmware_global_delay(true);
  const auto range = a().delay_range();
  ASSERT_TRUE(range && !*range);
  expect_texts(range->error(),
               {"Alignement impossible\u00a0: les délais de sub que permettent les amplis n'ont "
                "aucune plage commune.",
                "No alignment: the sub delays the amplifiers allow have no common range.",
                "Keine Ausrichtung: Die Sub-Verzögerungen, die die Verstärker erlauben, haben "
                "keinen gemeinsamen Bereich.",
                "Kan ikke tidsjustere: forsinkelsene for suben som forsterkerne tillater, har ikke "
                "noe felles område."});

  const auto before = a().wanted().values();
  a().auto_align();
  ASSERT_TRUE(a().sub_note());
  EXPECT_FALSE(a().sub_note()->success);
  EXPECT_EQ(a().sub_note()->message, range->error());
  EXPECT_EQ(a().wanted().values(), before);
  EXPECT_FALSE(a().devices().debounced().sub_at());
}

}  // namespace
