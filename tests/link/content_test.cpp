// The content checks of the operations that read the unit or ask its guard: Reload, switching a
// FIR off, the device settings under the equaliser-only policy and an input equaliser written
// with a guard installed. Each runs against an emulated unit.
#include "link/content.hpp"

#include <gtest/gtest.h>

#include "align/align.hpp"
#include "align/design.hpp"
#include "catalogue.hpp"
#include "link/demo.hpp"
#include "link/guard.hpp"

namespace {

using namespace amplink;
using Client = ampwire::client::Zev3<ampwire::emulator::SharedEmulator>;
using link_test::catalogue;

// One emulated monitor unit, identified, in virtual time.
struct ContentUnit {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  demo::DemoUnits demo;
  std::optional<Client> client;

  ContentUnit() : demo(demo::build_units(demo::select_products("tolve", catalogue()), {}, clock)) {
    client.emplace(demo.units[0], demo.units[0].lock()->descriptor().model, ampwire::client::Timing{}, *clock);
    EXPECT_TRUE(client->identify());
  }
  std::string serial() const { return trimmed_serial(client->identity()->serial); }
  std::uint8_t active() { return client->read_status()->preset; }
};

// A guard for one preset of the unit, as the application builds it.
std::shared_ptr<const guard::GuardRef> guard_of(const std::string& serial, std::uint8_t preset) {
  auto encoder = align::Encoder::with_firmware(align_test::speaker(), false);
  EXPECT_TRUE(encoder.has_value());
  auto image = encoder->compose(0, align::SubKind::Normal, 0.0);
  EXPECT_TRUE(image.has_value());
  const auto held = *ampwire::iir::PresetSector::parse(ampwire::model::Model::Zev3_213, image->image);
  auto g = guard::GuardRef::create(serial, preset, *encoder, held);
  EXPECT_TRUE(g.has_value());
  return std::make_shared<const guard::GuardRef>(std::move(*g));
}

bool is_missing_guard(const std::optional<LinkError>& e, const std::string& serial, std::uint8_t preset) {
  return e && e->kind == ErrorKind::Guard && e->message().en.find(guard::missing(serial, preset).en) != std::string::npos;
}

TEST(ContentChecks, AReloadAsksForTheActivePresetBeforeItsGuard) {
  ContentUnit u;
  const auto active = u.active();
  const std::uint8_t other = active == 1 ? 2 : 1;
  worker::GuardMap guards;

  // Not the active preset: refused as such, whether or not it has a guard.
  for (const bool guarded : {false, true}) {
    if (guarded) guards[{u.serial(), other}] = guard_of(u.serial(), other);
    const auto e = worker::check_content(*u.client, Op(Op::Reload{other}), guards, true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, ErrorKind::Invalid);
    EXPECT_NE(e->detail.find(fmt::format("preset {} is not the active one (preset {} is): not reloaded", other, active)),
              std::string::npos)
        << e->detail;
  }
  // The active preset without a guard: nothing to compare it with.
  EXPECT_TRUE(is_missing_guard(worker::check_content(*u.client, Op(Op::Reload{active}), guards, true), u.serial(),
                               active));
  // A preset number that does not exist is no preset of the unit.
  const auto bad = worker::check_content(*u.client, Op(Op::Reload{4}), guards, true);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->kind, ErrorKind::Invalid);
}

TEST(ContentChecks, SwitchingAFirOffNeedsAGuardAndTheActivePreset) {
  ContentUnit u;
  const auto active = u.active();
  const std::uint8_t other = active == 1 ? 2 : 1;
  worker::GuardMap guards;

  const auto bad = worker::check_content(*u.client, Op(Op::FirEnabled{false, 4, 1}), guards, true);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->kind, ErrorKind::Invalid);
  // Switching one on needs nothing; off, the guard first.
  EXPECT_FALSE(worker::check_content(*u.client, Op(Op::FirEnabled{true, other, 1}), guards, true));
  EXPECT_TRUE(is_missing_guard(worker::check_content(*u.client, Op(Op::FirEnabled{false, active, 1}), guards, true),
                               u.serial(), active));

  // With a guard, the guard judges the switch, and it comes before the unit is read: no
  // permission to switch a FIR off is ever granted, so even a preset that is not the active one
  // hears the guard's reason rather than the active-preset refusal.
  for (const auto preset : {active, other}) {
    guards[{u.serial(), preset}] = guard_of(u.serial(), preset);
    const auto& guard = *guards.at({u.serial(), preset});
    for (const std::uint8_t channel : {0, 1, 2, 3}) {
      SCOPED_TRACE(fmt::format("preset {} FIR {}", preset, channel));
      const auto reason = guard.check_fir_switch(channel, false);
      ASSERT_TRUE(reason);
      const auto e = worker::check_content(*u.client, Op(Op::FirEnabled{false, preset, channel}),
                                           guards, true);
      ASSERT_TRUE(e);
      EXPECT_EQ(e->kind, ErrorKind::Guard);
      EXPECT_EQ(e->message().en, LinkError::guard(OpKind::FirEnabled, *reason).message().en);
    }
  }
}

TEST(ContentChecks, DeviceSettingsUnderTheEqualiserOnlyPolicy) {
  ContentUnit u;
  const worker::GuardMap guards;
  const auto update = [](auto set) {
    auto s = std::make_shared<ampwire::settings::SettingsUpdate>();
    set(*s);
    return Op(Op::Settings{std::move(s)});
  };
  const auto allowed = update([](auto& s) {
    s.power_mode = ampwire::status::PowerMode{};
    s.signal_detection = true;
    s.startup_volume_db = std::optional<double>(-30.0);
  });
  const auto offsets = update([](auto& s) { s.volume_offsets_db[0] = -3.0; });
  const auto mixed = update([](auto& s) {
    s.signal_detection = true;
    s.soft_clip = true;
  });

  EXPECT_FALSE(worker::check_content(*u.client, allowed, guards, true));
  for (const auto* refused : {&offsets, &mixed}) {
    const auto e = worker::check_content(*u.client, *refused, guards, true);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, ErrorKind::Guard);
    EXPECT_EQ(e->message().en, LinkError::guard(OpKind::Settings, *settings_refusal(
                                                                      *std::get<Op::Settings>(refused->value).update))
                                   .message()
                                   .en);
  }
  // Without the policy every change passes this check.
  for (const auto* op : {&allowed, &offsets, &mixed}) EXPECT_FALSE(worker::check_content(*u.client, *op, guards, false));
}

TEST(ContentChecks, AnInputEqualiserIsCheckedByItsGuardWhenThereIsOne) {
  ContentUnit u;
  worker::GuardMap guards;
  ampwire::eq::InputEq eq;
  const auto bad = worker::check_content(*u.client, Op(Op::WriteInputEq{eq, 4}), guards, true);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->kind, ErrorKind::Invalid);
  EXPECT_FALSE(worker::check_content(*u.client, Op(Op::WriteInputEq{eq, 1}), guards, true));  // unchecked
  guards[{u.serial(), 1}] = guard_of(u.serial(), 1);
  guards[{u.serial(), 2}] = guard_of(u.serial(), 2);
  EXPECT_FALSE(worker::check_content(*u.client, Op(Op::WriteInputEq{eq, 1}), guards, true));
  EXPECT_FALSE(worker::check_content(*u.client, Op(Op::WriteInputEq{eq, 2}), guards, false));
}

}  // namespace
