// Nothing is lost after any stop: a measurement session is cut at each of its steps by dropping
// the manager without closing it (as a crash would); a new manager on the same emulated units and
// the same journal folder puts every amplifier back as its journal says, byte for byte.
#include <gtest/gtest.h>

#include <thread>

#include "app/device/device.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/session.hpp"
#include "demo_link.hpp"
#include "link/demo.hpp"
#include "link/worker_run.hpp"
#include "test_support/files.hpp"

namespace {

using namespace std::chrono_literals;
using app::device::Devices;
using app::device::Session;
using amplink::Op;

// The first two cuts leave the units' settings as the session found them; for the other four the
// test first overwrites those settings through `disturb`.
enum class Cut { AfterBegin, AfterProbes, AfterMutes, MidRestore, AfterStop, AfterSoundCut };

struct Stage {
  const char* what;
  Cut cut;
};

// Holds what must outlive a manager: the emulated units, the journal folder and the clock. The
// test builds two managers on one site in turn, so the second finds the units and journals exactly
// as the first left them.
class DemoSite {
 public:
  DemoSite()
      : demo(amplink::demo::build_units(amplink::demo::select_products(std::nullopt, product::build_catalogue({})), {},
                                        clock)) {}

  // Each call spawns a new link with its own port, but over the same backend and journal folder.
  Devices manager() {
    const auto options = device_test::quick_link_options(clock);
    auto port = std::make_unique<app::device::Zev3Port>(amplink::Zev3Link::spawn(demo.backend, options));
    return Devices(Devices::Makings{std::move(port), demo.units, app::device::Journals::in_folder(folder.path()), clock,
                                    true});
  }

  template <class Pred>
  bool pump_until(Devices& d, Pred done) {
    // The bound is real time, not the virtual `clock`, so a condition that is never met returns
    // false after 30 s instead of hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      d.pump(base, wanted);
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  static bool settled(const Devices& d, std::size_t count) {
    // The count comes first because `all_of` is true on an empty map: a manager that has found no
    // unit yet would otherwise pass as settled.
    if (d.units().size() != count || !d.queue().idle()) return false;
    return std::all_of(d.units().begin(), d.units().end(), [](const auto& u) {
      return u.second.read && u.second.image && u.second.eq_block && !u.second.restore;
    });
  }

  // What the measurement thread would do to one unit, through its own handle.
  static void run(Devices& d, const std::string& key, Op op) {
    auto ticket = d.link().handle()->run(key, std::move(op), false);
    // Two failures are told apart here: a request refused at once gives no ticket, while one that
    // was accepted can still fail or run past the 20 s wait.
    ASSERT_TRUE(ticket.has_value());
    auto result = ticket->wait(20s);
    ASSERT_TRUE(result.has_value()) << result.error().detail;
  }

  // Moves each setting the test compares, apart from the image and the preset number, so that a
  // restore which skipped one would show.
  static void disturb(Devices& d) {
    for (const auto& [key, unit] : d.units()) {
      // Presets are numbered from 1 but stored from 0, hence `p - 1` at each lookup.
      const auto p = *unit.preset;
      const auto* snap = d.snapshot(key);
      // The source always changes: RCA becomes XLR, and anything else becomes RCA.
      const auto source = snap->status.presets[p - 1].source() == ampwire::status::Source::AnalogRca
                              ? ampwire::status::Source::AnalogXlr
                              : ampwire::status::Source::AnalogRca;
      // The equaliser's number never equals the preset's: preset 2 gets 3, presets 1 and 3 get 2.
      run(d, key, Op::WriteInputEq{amplink::demo::demo_eq(p == 2 ? 3 : 2), p});
      run(d, key, Op::Volume{-37.5});
      run(d, key, Op::Input{p, source});
      run(d, key, Op::EqActive{!snap->status.presets[p - 1].eq_on(), p});
      run(d, key, Op::Mutes{{true, true, true}, false, true});
    }
  }

  // Must stay declared before `demo`: members are initialised in declaration order, and the
  // constructor passes the clock to `build_units`.
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  amplink::demo::DemoUnits demo;
  test_support::TempFolder folder{"crash-restore"};
  std::optional<models::Base> base;
  app::device::Wanted wanted;
};

TEST(CrashRestore, EveryAmplifierIsPutBackAsJournaledAfterAnyStop) {
  const Stage stages[] = {
      {"after begin_session", Cut::AfterBegin},   {"after the probes are journaled", Cut::AfterProbes},
      {"after the mutes", Cut::AfterMutes},       {"in the middle of the restore's writes", Cut::MidRestore},
      {"after an emergency stop", Cut::AfterStop}, {"after a sound cut", Cut::AfterSoundCut},
  };
  for (const auto& stage : stages) {
    SCOPED_TRACE(stage.what);
    DemoSite site;
    const auto count = site.demo.units.size();
    // Copies, kept outside the block below, because the first manager and its units are destroyed
    // at the end of that block.
    std::map<std::string, journal::Journal> journaled;
    {
      auto first = site.manager();
      ASSERT_TRUE(site.pump_until(first, [&] { return DemoSite::settled(first, count); }));
      const auto refused = first.begin_session();
      ASSERT_FALSE(refused) << refused->en;
      for (const auto& [key, unit] : first.units()) {
        ASSERT_TRUE(unit.journal);
        journaled.emplace(key, *unit.journal);
      }
      if (stage.cut == Cut::AfterProbes) {
        for (const auto& [key, unit] : first.units()) {
          std::vector<std::uint8_t> probe(unit.image->bytes().begin(), unit.image->bytes().end());
          // XOR with a non-zero value changes the byte whatever it held (0x00 becomes 0x5A), so
          // the probe always differs from the unit's image.
          probe[20] ^= 0x5A;
          ASSERT_FALSE(first.record_temporary(key, *journal::Image::make(probe), false, 0));
          // Recording the probe updates the unit's journal, so the copy taken at the start of the
          // session is replaced.
          journaled[key] = *first.units().at(key).journal;
        }
      }
      if (stage.cut != Cut::AfterBegin && stage.cut != Cut::AfterProbes) DemoSite::disturb(first);
      if (stage.cut == Cut::MidRestore) {
        first.end_session();
        // Cut once a restore has written its equaliser and sends its volume.
        ASSERT_TRUE(site.pump_until(first, [&] {
          // `running()` is tested before it is dereferenced, as it is empty while no job is being
          // sent.
          return first.queue().running() && first.queue().running()->second.op.kind() == amplink::OpKind::Volume;
        }));
      }
      if (stage.cut == Cut::AfterStop) {
        first.emergency_stop();
        // A single pass, with no wait for the stop to complete; the sound cut stage below waits
        // until the session reaches that state.
        first.pump(site.base, site.wanted);
      }
      if (stage.cut == Cut::AfterSoundCut) {
        first.emergency_stop();
        ASSERT_TRUE(site.pump_until(first, [&] { return first.sessions().state() == Session::SoundCut; }));
      }
      // The manager is dropped here without `close`; its worker ends on its own.
    }
    // Real time again: the first manager's worker is a thread of its own and needs a moment to end
    // before a second link opens on the same units.
    std::this_thread::sleep_for(200ms);

    auto second = site.manager();
    // Settled is not enough here: each unit must also have let go of its journal, which marks its
    // restore as finished.
    ASSERT_TRUE(site.pump_until(second, [&] {
      return DemoSite::settled(second, count) && std::all_of(second.units().begin(), second.units().end(), [](const auto& u) {
               return !u.second.journal;
             });
    }));
    ASSERT_TRUE(second.sessions().notice());
    EXPECT_EQ(second.sessions().notice()->en,
              "The last measurement was interrupted: your settings have been restored.");
    for (const auto& [key, j] : journaled) {
      SCOPED_TRACE(key);
      const auto& unit = second.units().at(key);
      const auto* snap = second.snapshot(key);
      ASSERT_TRUE(snap);
      EXPECT_FALSE(unit.warning) << unit.warning->message().en;
      EXPECT_EQ(unit.preset, j.preset);
      ASSERT_TRUE(j.original);
      // The comparison is with the journal's original image, so a probe journaled before the cut
      // must not be what the unit ends up holding.
      EXPECT_TRUE(std::ranges::equal(unit.image->bytes(), j.original->bytes()));
      EXPECT_EQ(journal::block_bytes(*unit.eq_block), journal::block_bytes(*j.input_eq));
      EXPECT_DOUBLE_EQ(snap->status.master_volume_db, j.volume_db);
      EXPECT_EQ(snap->status.presets[j.preset - 1].source(), j.input);
      EXPECT_EQ(snap->status.presets[j.preset - 1].eq_on(), j.eq_active);
      // Put back after an interrupted session, every output plays.
      EXPECT_EQ(snap->status.mute.channels, (std::vector<bool>{false, false, false}));
      EXPECT_FALSE(snap->status.mute.global);
    }
    // The journals go once the settings have settled.
    site.clock->advance(app::device::JOURNAL_DELAY);
    second.pump(site.base, site.wanted);
    for (const auto& [key, j] : journaled) EXPECT_FALSE(std::filesystem::exists(journal::path(site.folder.path(), j.serial)));
    app::device::DevicesRig{second}.link().shutdown(4s);
  }
}

}  // namespace
