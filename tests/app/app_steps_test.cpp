// The workflow actions that depend on the subwoofers' low-pass and rear knobs, over a manager on a
// scripted link: the allotment of a system of subwoofers alone, the step after a raw measurement
// made in another low-pass, what the raw-measurement button does after "Start over" or "Add to
// them", and the warning about knobs set apart.
#include <gtest/gtest.h>

#include "app/actions/messages.hpp"
#include "app/app.hpp"
#include "app/device/fake_link.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/measure/recordings.hpp"
#include "app_rig.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using app::measurement::Step;
using measure_test::recording;
using measure_test::results_of;

// A unit of `product` as the link reports it, writable, on `preset`.
amplink::DeviceSnapshot unit(std::string key, std::string serial, std::string product, std::uint8_t preset = 1) {
  auto s = device_test::snapshot(std::move(key), std::move(serial), std::move(product), preset);
  s.identity.info.third_channel = true;
  s.identity.variant = ampwire::model::ProductVariant::Kind::Fa253;
  s.status.presets[preset - 1].value = 0x10;  // the equaliser on
  return s;
}

// The application whose manager talks to a scripted link, the units connected and read.
struct Scripted {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  device_test::FakeLink* link = nullptr;
  std::unique_ptr<app::App> app;

  explicit Scripted(std::vector<amplink::DeviceSnapshot> units) {
    auto services = app_test::quiet_services(clock);
    services.devices = [this](bool) {
      auto fake = std::make_unique<device_test::FakeLink>();
      link = fake.get();
      return app::device::Devices(
          app::device::Devices::Makings{std::move(fake), std::nullopt, app::device::Journals::in_memory(), clock,
                                        true});
    };
    app = app::App::create(nullptr, app::Args{}, std::move(services));
    for (const auto& u : units) link->connect(u);
    drain();
  }
  app::device::Devices& devices() { return app::AppRig{*app}.devices(); }
  // Passes of the manager, every operation answered, until none is left.
  void drain() {
    devices().pump(app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    for (int i = 0; i < 500 && devices().queue().running(); ++i) {
      link->finish(answer(link->started.back()));
      devices().pump(app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
    }
  }
  static amplink::OpResult answer(const device_test::Started& s) {
    using amplink::OpOutput;
    if (const auto* r = std::get_if<amplink::Op::ReadPresetIir>(&s.op.value)) {
      std::vector<std::uint8_t> bytes(journal::IMAGE_LEN, 0);
      return OpOutput(OpOutput::PresetIir{r->preset, std::make_shared<const ampwire::iir::PresetSector>(*ampwire::iir::PresetSector::parse(
                                                          ampwire::model::Model::Zev3_213, bytes))});
    }
    if (const auto* r = std::get_if<amplink::Op::ReadInputEq>(&s.op.value)) {
      return OpOutput(OpOutput::InputEq{r->preset, std::make_shared<const ampwire::eq::EqBlock>(*ampwire::eq::EqBlock::parse(
                                                       *ampwire::eq::InputEq::hfd_default().to_block()))});
    }
    if (std::holds_alternative<amplink::Op::WriteInputEq>(s.op.value)) return OpOutput(OpOutput::EqWritten{});
    return OpOutput(OpOutput::Done{});
  }
};

// Raw results of both sides measured with the subwoofers low-passed at `lowpass_hz`; `left`
// positions on the left.
app::measurement::Results raw_at(std::optional<double> lowpass_hz, std::size_t left = 1) {
  std::vector<app::measurement::Recording> recordings;
  for (std::size_t i = 0; i < left; ++i) recordings.push_back(recording(0, {std::nullopt, 0.0, std::nullopt}));
  recordings.push_back(recording(1, {std::nullopt, 0.0, std::nullopt}));
  auto raw = results_of({app::measurement::Side::Left, app::measurement::Side::Right}, std::move(recordings));
  raw.lowpass_hz = lowpass_hz;
  return raw;
}

TEST(AppSteps, SubwoofersAloneAreEqualisedBelowTheirLowPassWithoutBassTarget) {
  struct Case {
    std::uint8_t preset;  // the 7QX's presets low-pass at 300, 100 and 45 Hz
    double anchor_lo, anchor_hi, max_hz, boost_max;
  };
  const Case cases[] = {
      {2, 40, 80, 150, 80},        // the product's own limits hold
      {3, 27, 36, 67.5, 36},       // a low low-pass narrows everything
      {1, 40, 80, 150, 100},       // a high one leaves the limits of subwoofers alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.preset));
    Scripted s({unit("emulator:1", "S1", "7qx", c.preset)});
    auto& a = *s.app;
    ASSERT_EQ(a.devices().system()->slots.size(), 1u);
    ASSERT_EQ(a.devices().subs_lowpass_hz(), (std::array{300.0, 100.0, 45.0})[c.preset - 1]);
    const double fc = *a.devices().subs_lowpass_hz();
    app::AppRig{a}.settings().measure.target_bass_db = 6.0;  // no bass target for subwoofers alone, whatever is set
    const auto allotment = a.allotment();
    ASSERT_TRUE(allotment);
    EXPECT_DOUBLE_EQ(allotment->rules.anchor_hi_hz, c.anchor_hi);
    EXPECT_DOUBLE_EQ(allotment->rules.anchor_lo_hz, c.anchor_lo);
    EXPECT_DOUBLE_EQ(allotment->rules.max_hz, c.max_hz);
    EXPECT_EQ(allotment->band, (std::pair{10.0, c.max_hz}));
    EXPECT_EQ(allotment->boost_max_hz, c.boost_max);
    EXPECT_EQ(allotment->lowpass, (std::pair{fc, 24.0}));
    EXPECT_FALSE(allotment->subwoofer_band);
    EXPECT_EQ(allotment->rules.bass_db, 0.0);
    EXPECT_EQ(allotment->rules.relief_db, 0.0);
  }
}

TEST(AppSteps, TheRawStepComesBackOnlyWhenTheLowPassMovedMoreThanHalfAHertz) {
  Scripted s({unit("emulator:1", "S1", "7qx", 2)});  // low-passed at 100 Hz
  auto& a = *s.app;
  ASSERT_EQ(a.devices().subs_lowpass_hz(), 100.0);
  app::device::DevicesRig{app::AppRig{a}.devices()}.system_key() = "systeme-0123456789ab";  // the system is known
  app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw() = raw_at(100.0);
  ASSERT_FALSE(a.assistant().measure_refusal(a.settings().measure, a.amps(), false))
      << a.assistant().measure_refusal(a.settings().measure, a.amps(), false)->en;
  const auto after = a.next_step();
  ASSERT_NE(after, Step::Raw);
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "with a proposal shown" : "without a proposal");
    if (shown) app::measurement::AutoEqRig{app::AppRig{a}.assistant().auto_eq()}.drafts().emplace_back();
    for (const auto& [then_hz, raw_again] : {std::pair{100.5, false}, {99.5, false}, {101.0, true}, {99.0, true}}) {
      SCOPED_TRACE(then_hz);
      app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw()->lowpass_hz = then_hz;
      EXPECT_EQ(a.next_step() == Step::Raw, raw_again);
      EXPECT_EQ(a.another_preset().has_value(), raw_again);
    }
    // An unknown low-pass: no warning, no raw step.
    app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw()->lowpass_hz.reset();
    EXPECT_NE(a.next_step(), Step::Raw);
  }
}

TEST(AppSteps, TheRawButtonAfterStartOverOrAddToThem) {
  enum class Does { Measure, KeptWindow, MicGuide };
  struct Case {
    const char* name;
    bool start_over;
    std::optional<app::measurement::Results> raw;
    Does does;
    bool from_disk = false;  // the raw results are kept from last time
  };
  const Case cases[] = {
      {"start over, same low-pass", true, raw_at(100.0), Does::KeptWindow},
      {"start over, low-pass 0.5 Hz away", true, raw_at(99.5), Does::KeptWindow},
      {"start over, low-pass unknown", true, raw_at(std::nullopt), Does::KeptWindow},
      {"start over, low-pass 0.6 Hz away", true, raw_at(100.6), Does::Measure},
      {"start over, another low-pass but a side full", true, raw_at(45.0, 5), Does::KeptWindow},
      {"start over with nothing measured", true, std::nullopt, Does::MicGuide},
      {"add to them", false, raw_at(100.0), Does::Measure},
      {"add to them, a side full", false, raw_at(100.0, 5), Does::KeptWindow},
      {"add to nothing", false, std::nullopt, Does::MicGuide},
      // Kept from last time: asked about before anything replaces or adds to them.
      {"kept, same low-pass", false, raw_at(100.0), Does::KeptWindow, true},
      {"kept, low-pass unknown", false, raw_at(std::nullopt), Does::KeptWindow, true},
      {"kept, low-pass 0.6 Hz away", false, raw_at(100.6), Does::Measure, true},
      {"kept, a side full", false, raw_at(45.0, 5), Does::KeptWindow, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted s({unit("emulator:1", "S1", "7qx", 2)});  // low-passed at 100 Hz
    auto& a = *s.app;
    // The system known: a run the units would refuse asks nothing first.
    app::device::DevicesRig{app::AppRig{a}.devices()}.system_key() = "systeme-0123456789ab";
    a.views().start_over = c.start_over;
    app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw() = c.raw;
    app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw_from_disk() = c.from_disk;
    a.measure_raw();
    switch (c.does) {
      case Does::Measure:
        EXPECT_EQ(a.assistant().request(), false);
        EXPECT_FALSE(a.views().dialog);
        break;
      case Does::KeptWindow:
        EXPECT_FALSE(a.assistant().request());
        ASSERT_TRUE(a.views().dialog);
        EXPECT_TRUE(std::holds_alternative<app::dialog::KeptMeasurements>(*a.views().dialog));
        break;
      case Does::MicGuide:
        EXPECT_FALSE(a.assistant().request());
        ASSERT_TRUE(a.views().dialog);
        EXPECT_TRUE(std::holds_alternative<app::dialog::MicGuide>(*a.views().dialog));
        break;
    }
  }
}

// Starting the whole calibration over forgets the choice to start the measurements over too: once
// measured again, the next position is added without a question.
TEST(AppSteps, StartingTheCalibrationOverClearsTheStartOverChoice) {
  Scripted s({unit("emulator:1", "S1", "7qx", 2)});
  auto& a = *s.app;
  app::device::DevicesRig{app::AppRig{a}.devices()}.system_key() = "systeme-0123456789ab";  // the system is known
  a.views().start_over = true;
  app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw() = raw_at(100.0);
  a.start_over();
  EXPECT_FALSE(a.assistant().raw());
  EXPECT_FALSE(a.views().start_over);
  app::measurement::AssistantRig{app::AppRig{a}.assistant()}.raw() = raw_at(100.0);
  a.measure_raw();
  EXPECT_EQ(a.assistant().request(), false);
  EXPECT_FALSE(a.views().dialog);
}

TEST(AppSteps, KnobsHalfADecibelApartAreWarnedAbout) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> knobs;
    bool warned;
  };
  const Case cases[] = {
      {{1.0, 1.4}, false}, {{1.0, 1.5}, true},  {{1.5, 1.0}, true}, {{-0.25, 0.25}, true},
      {{1.0}, false},      {{nan, 1.0}, false}, {{nan, 1.0, 2.0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.knobs));
    std::vector<amplink::DeviceSnapshot> units;
    for (std::size_t i = 0; i < c.knobs.size(); ++i) {
      auto u = unit("emulator:" + std::to_string(i + 1), "S" + std::to_string(i + 1), "7qx");
      u.status.subin_level_db = c.knobs[i];
      units.push_back(u);
    }
    Scripted s(units);
    auto& a = *s.app;
    app::AppRig{a}.devices().set_subs_shared(true, app::AppRig{a}.base(), app::AppRig{a}.wanted());
    ASSERT_EQ(a.devices().subs_knob_db().size(), c.knobs.size());
    const auto warning = a.knobs_apart();
    ASSERT_EQ(warning.has_value(), c.warned);
    if (warning) {
      EXPECT_EQ(*warning, app::actions::knobs_apart(a.devices().subs_knob_db()));
    }
  }
}

}  // namespace
