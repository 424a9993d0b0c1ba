// The measurement probes on emulated units that hold a real project's base configuration: each
// refusal of the arming and what it leaves, the probe journaled on disk before its guard lets it
// through, and a crash while a probe plays put back from the journal at the next start.
#include <gtest/gtest.h>

#include <functional>

#include "app/device/devices_rig.hpp"
#include "app/device/probe_rig.hpp"
#include "app/device/session.hpp"
#include "measure/session.hpp"

namespace {

using namespace probe_test;
using amplink::Op;
using app::device::Devices;
using app::device::DevicesRig;
using app::device::Session;
using Targets = std::vector<std::pair<std::size_t, std::string>>;

// Runs one operation through the handle the measurement thread would use; its result.
amplink::OpResult run(Devices& d, const std::string& key, Op op) {
  auto ticket = d.link().handle()->run(key, std::move(op), false);
  if (!ticket) return std::unexpected(ticket.error());
  return ticket->wait(20s);
}

std::string the_unit(const Devices& d) { return d.units().begin()->first; }

TEST(ArmProbes, EachRefusalEndsTheCallAndLeavesTheJournalWithoutAProbe) {
  struct Case {
    const char* what;
    std::function<void(Site&, Devices&, Targets&)> setup;
    std::string refusal;
  };
  const Case cases[] = {
      {"a unit that is not connected", [](Site&, Devices&, Targets& t) { t = {{0, "nowhere"}}; },
       "No probe: unit not connected"},
      {"a unit the manager does not know",
       [](Site&, Devices& d, Targets& t) { DevicesRig{d}.units().erase(t.front().second); }, "No probe: unit unknown"},
      {"a unit whose preset was not read",
       [](Site&, Devices& d, Targets& t) { DevicesRig{d}.units().at(t.front().second).image.reset(); },
       "No probe: unit not read"},
      {"no base configuration", [](Site& s, Devices&, Targets&) { s.base.reset(); },
       "No probe: no base configuration"},
      {"a preset that cannot be read back",
       [](Site&, Devices& d, Targets& t) {
         DevicesRig{d}.units().at(t.front().second).image = *journal::Image::make(std::vector<std::uint8_t>(1536, 0xFF));
       },
       "No probe: preset unreadable"},
      {"the sub's settings unknown",
       [](Site&, Devices& d, Targets& t) { DevicesRig{d}.units().at(t.front().second).holds.reset(); },
       "No probe: sub settings unknown"},
      {"a second unit refused after a first one armed",
       [](Site&, Devices&, Targets& t) { t.emplace_back(1, "nowhere"); }, "No probe: unit not connected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Site site("monitor_fa253.xml");
    auto d = site.manager();
    ASSERT_TRUE(site.pump_until(d, [&] { return Site::settled(d, 1); }));
    ASSERT_FALSE(d.begin_session());
    const auto key = the_unit(d);
    Targets targets{{0, key}};
    c.setup(site, d, targets);
    const auto armed = d.arm_probes(targets, site.base);
    ASSERT_FALSE(armed);
    EXPECT_EQ(armed.error().en, c.refusal);
    EXPECT_TRUE(armed.error().fr.starts_with("Sonde impossible\u00a0: ")) << armed.error().fr;
    const auto serial = amplink::trimmed_serial(d.snapshot(key)->identity.serial);
    const auto saved = journal::load(site.folder.path(), serial);
    ASSERT_TRUE(saved && *saved);
    // Only a unit armed before the refusal keeps its probe recorded, for the restore to find.
    EXPECT_EQ((*saved)->temporary.has_value(), targets.size() == 2);
    d.end_session();
    app::device::DevicesRig{d}.link().shutdown(4s);
  }
}

TEST(ArmProbes, OutsideASessionNothingIsArmed) {
  Site site("monitor_fa253.xml");
  auto d = site.manager();
  ASSERT_TRUE(site.pump_until(d, [&] { return Site::settled(d, 1); }));
  const Targets targets{{0, the_unit(d)}};
  const auto armed = d.arm_probes(targets, site.base);
  ASSERT_FALSE(armed);
  EXPECT_EQ(armed.error().en, "No measurement is running.");
  EXPECT_EQ(armed.error().nb, "Ingen måling pågår.");
  app::device::DevicesRig{d}.link().shutdown(4s);
}

// The probe is on disk, with the FIR flags to put back, before the guard that lets it through
// reaches the worker; once the session ends, the guard is gone and the unit plays its own
// program again.
TEST(ArmProbes, TheProbeIsJournaledThenLetThroughUntilTheSessionEnds) {
  Site site("sub_fir_fa253.xml");
  auto d = site.manager();
  ASSERT_TRUE(site.pump_until(d, [&] { return Site::settled(d, 1); }));
  const auto key = the_unit(d);
  const auto own = site.playing();
  ASSERT_FALSE(d.begin_session());
  auto armed = d.arm_probes(Targets{{3, key}}, site.base);
  ASSERT_TRUE(armed) << armed.error().en;
  ASSERT_EQ(armed->size(), 1u);
  const auto& probe = armed->front();
  EXPECT_EQ(probe.unit, 3u);
  EXPECT_EQ(probe.preset, 1);
  EXPECT_EQ(probe.sub_only_firs, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ(probe.kept_firs.size(), 2u);
  EXPECT_TRUE(probe.fir_off);  // the sub's low-pass is its own FIR, switched on in the unit

  const auto serial = amplink::trimmed_serial(d.snapshot(key)->identity.serial);
  const auto saved = journal::load(site.folder.path(), serial);
  ASSERT_TRUE(saved && *saved);
  const auto& j = **saved;
  ASSERT_TRUE(j.temporary && j.original);
  EXPECT_NE(j.temporary, j.original);
  ASSERT_TRUE(j.fir_flags);
  EXPECT_EQ(*j.fir_flags, d.snapshot(key)->status.fir_flags[0].value);
  EXPECT_EQ(d.units().at(key).journal->temporary, j.temporary);

  // The guard of the session lets the probe reach the unit.
  const auto written = run(d, key, Op::Upload{std::nullopt, probe.iir_first, ampwire::iir::Activation::Reload, 1});
  ASSERT_TRUE(written) << written.error().detail;
  const auto fir_off = run(d, key, Op::FirEnabled{false, 1, 1});
  ASSERT_TRUE(fir_off) << fir_off.error().detail;
  EXPECT_NE(site.playing(), own);
  ASSERT_TRUE(site.pump_until(d, [&] { return !d.snapshot(key)->status.fir_flags[0].channel_enabled(1); }));

  d.end_session();
  ASSERT_TRUE(site.pump_until(d, [&] { return d.sessions().state() == Session::Idle && Site::settled(d, 1); }));
  EXPECT_EQ(site.playing(), own);
  ASSERT_TRUE(site.pump_until(d, [&] { return d.snapshot(key)->status.fir_flags[0].value == *j.fir_flags; }));
  // The ordinary guard is back: the probe is refused outside a session.
  const auto refused = run(d, key, Op::Upload{std::nullopt, probe.iir_first, ampwire::iir::Activation::Reload, 1});
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().detail.find("outside a measurement session"), std::string::npos) << refused.error().detail;
  app::device::DevicesRig{d}.link().shutdown(4s);
}

// The manager is dropped without `close` (as a crash would) while the probe plays; the next
// manager on the same units and journal folder puts the unit back as it was, byte for byte.
TEST(ArmProbes, ACrashWhileTheProbePlaysIsPutBackAtTheNextStart) {
  struct Case {
    const char* fixture;
    bool second_upload;  // the session stored the unit's own program back, the probe still playing
  };
  // The second: the sub opened by switching its FIR off, the probe stored in place of its program.
  for (const auto& c : {Case{"monitor_fa253.xml", true}, Case{"sub_fir_fa253.xml", false}}) {
    SCOPED_TRACE(c.fixture);
    Site site(c.fixture);
    std::vector<ampwire::emulator::firmware::DspChannel> own;
    std::vector<std::uint8_t> held;
    std::uint8_t fir_flags = 0;
    std::string key;
    {
      auto first = site.manager();
      ASSERT_TRUE(site.pump_until(first, [&] { return Site::settled(first, 1); }));
      key = the_unit(first);
      own = site.playing();
      const auto& image = first.units().at(key).image->bytes();
      held.assign(image.begin(), image.end());
      fir_flags = first.snapshot(key)->status.fir_flags[0].value;
      ASSERT_FALSE(first.begin_session());
      auto armed = first.arm_probes(Targets{{0, key}}, site.base);
      ASSERT_TRUE(armed) << armed.error().en;
      const auto& probe = armed->front();
      ASSERT_TRUE(run(first, key, Op::Upload{std::nullopt, probe.iir_first, ampwire::iir::Activation::Reload, 1}));
      if (c.second_upload) {
        ASSERT_TRUE(run(first, key, Op::Upload{std::nullopt, probe.iir_second, ampwire::iir::Activation::Keep, 1}));
      }
      ASSERT_EQ(probe.fir_off, !c.second_upload);
      if (probe.fir_off) {
        ASSERT_TRUE(run(first, key, Op::FirEnabled{false, 1, 1}));
      }
      ASSERT_NE(site.playing(), own);
    }
    std::this_thread::sleep_for(200ms);

    auto second = site.manager();
    ASSERT_TRUE(site.pump_until(second, [&] {
      return Site::settled(second, 1) && !second.units().at(key).journal && second.sessions().notice();
    }));
    EXPECT_EQ(second.sessions().notice()->en, "The last measurement was interrupted: your settings have been restored.");
    EXPECT_FALSE(second.units().at(key).warning);
    EXPECT_EQ(site.playing(), own);
    EXPECT_TRUE(std::ranges::equal(second.units().at(key).image->bytes(), held));
    EXPECT_TRUE(site.pump_until(second, [&] { return second.snapshot(key)->status.fir_flags[0].value == fir_flags; }));
    app::device::DevicesRig{second}.link().shutdown(4s);
  }
}

}  // namespace
