// What the status line, the top bar and the notices say of the units the link lists, over a
// scripted link.
#include "window/view/labels.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/device/fake_link.hpp"
#include "window/view/notices.hpp"
#include "app/device/devices_rig.hpp"

namespace {

using app::device::Devices;
using app::view::Status;

struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  device_test::FakeLink* link = nullptr;
  Devices devices = [&] {
    auto fake = std::make_unique<device_test::FakeLink>();
    link = fake.get();
    return Devices(Devices::Makings{std::move(fake), std::nullopt, app::device::Journals::in_memory(), clock, true});
  }();
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  Rig() { i18n::set_current(i18n::Lang::En); }
  Status status(const app::CloseHolds& close = {}) { return app::view::status_of(devices, wanted, base, close, false); }
};

TEST(StatusLine, FollowsTheUnitsFromWaitingToReading) {
  Rig rig;
  EXPECT_EQ(rig.status(), Status::Waiting);
  // A close held with no unit left waits for what holds it, not for a speaker.
  EXPECT_EQ(rig.status({.keeping = true}), Status::Closing);
  const auto badge = app::view::count_badge(rig.devices);
  EXPECT_EQ(badge.text, "No speaker");
  EXPECT_EQ(badge.hover, "Plug in the speaker's USB cable.");
  EXPECT_EQ(app::view::count_badge(rig.devices, app::device::reading_units()).hover, "") << "units are on their way";

  rig.link->connect(device_test::snapshot("k1", " SN-1 "));
  rig.devices.pump(rig.base, rig.wanted);
  // Listed, its settings not read yet; what holds a close shows first.
  EXPECT_EQ(rig.status(), Status::Reading);
  EXPECT_EQ(rig.status({.putting_back = true}), Status::Restoring);
  EXPECT_EQ(rig.status({.sending = true}), Status::Sending);
  EXPECT_EQ(rig.status({.record = true}), Status::Reading);
  const auto one = app::view::count_badge(rig.devices);
  EXPECT_EQ(one.text, "1 speaker connected");
  EXPECT_EQ(one.tone, app::theme::Tone::Success);
  EXPECT_EQ(one.hover.find("SN-1 (master)") != std::string::npos, true) << one.hover;
  // While the start reads the units, which are listed as they answer, no count is given yet;
  // the hover names those listed so far.
  const auto reading = app::view::count_badge(rig.devices, app::device::reading_units());
  EXPECT_EQ(reading.text, "Reading the amplifiers…");
  EXPECT_EQ(reading.tone, app::theme::Tone::Neutral);
  EXPECT_EQ(reading.hover, one.hover);
}

// Once every unit is read: a queued read is no write, a close held for writes on their way waits
// for them rather than "restores", and while the restore notice waits for the user's answer
// nothing is said to be up to date.
TEST(StatusLine, SaysSendingOnlyForWritesAndNothingUpToDateWhileTheRestoreNoticeWaits) {
  Rig rig;
  rig.link->connect(device_test::snapshot("k1", "SN-1"));
  rig.devices.pump(rig.base, rig.wanted);
  ASSERT_TRUE(rig.devices.units().contains("k1"));
  app::device::DevicesRig{rig.devices}.units().at("k1").read = true;
  app::device::DevicesRig{rig.devices}.queue().clear();
  app::device::DevicesRig{rig.devices}.abandon_job();
  const auto job = [](app::device::Job::Kind kind) {
    return app::device::Pending{"k1", app::device::Job{kind, 0}, amplink::Op::Refresh{}, {}, {}, {}, {}};
  };
  using Kind = app::device::Job::Kind;
  struct Case {
    const char* what;
    std::vector<Kind> queued;
    app::CloseHolds close;
    bool asked;
    Status expected;
  };
  const Case cases[] = {
      {"nothing queued", {}, {}, false, Status::UpToDate},
      {"the notice waits", {}, {}, true, Status::Asked},
      {"a read", {Kind::ReadEq}, {}, false, Status::Reading},
      {"reads of other presets and names", {Kind::ReadOther, Kind::ReadNames}, {}, true, Status::Reading},
      {"a write behind a read", {Kind::ReadSub, Kind::Eq}, {}, false, Status::Sending},
      {"a close waiting for a write", {Kind::Level}, {.sending = true}, false, Status::Sending},
      {"a close putting units back", {}, {.putting_back = true}, false, Status::Restoring},
      {"a close waiting for measurements to be saved", {}, {.keeping = true}, false, Status::Closing},
  };
  for (const auto& c : cases) {
    app::device::DevicesRig{rig.devices}.queue().clear();
    for (const auto kind : c.queued) app::device::DevicesRig{rig.devices}.queue().push(job(kind));
    EXPECT_EQ(app::view::status_of(rig.devices, rig.wanted, rig.base, c.close, false, c.asked), c.expected)
        << c.what;
  }
}

TEST(Notices, TheDemonstrationBaseIsFlaggedOnlyForRealUnits) {
  Rig rig;
  const app::view::BaseInfo demo_base{std::nullopt, std::string(app::device::DEMO_BASE_SHA256)};
  EXPECT_FALSE(app::view::demo_base_warning(rig.devices, demo_base));
  rig.link->connect(device_test::snapshot("k1", "SN-1"));
  rig.devices.pump(rig.base, rig.wanted);
  EXPECT_TRUE(app::view::demo_base_warning(rig.devices, demo_base));
  EXPECT_FALSE(app::view::demo_base_warning(rig.devices, app::view::BaseInfo{std::nullopt, "abc"}));
  EXPECT_FALSE(app::view::demo_base_warning(rig.devices, std::nullopt));
}

TEST(Notices, ALockedRestoreAsksForThePasswordAndNothingElse) {
  Rig rig;
  rig.link->connect(device_test::snapshot("k1", "SN-1"));
  rig.devices.pump(rig.base, rig.wanted);
  ASSERT_TRUE(rig.devices.units().contains("k1"));
  auto& unit = app::device::DevicesRig{rig.devices}.units().at("k1");
  unit.restore = app::device::Restore{};
  unit.restore->locked = true;
  unit.problem = i18n::Message::same("a problem");
  auto notices = app::view::unit_notices(rig.devices, rig.base);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, app::view::UnitNotice::Kind::Password);
  EXPECT_EQ(notices[0].text,
            "Speaker Quellor Audio TOLVE: the last measurement was interrupted, and it can be put back only with its "
            "password.");

  // Unlocked but not recognised: the unknown-unit notice.
  unit.restore.reset();
  unit.recognised = false;
  notices = app::view::unit_notices(rig.devices, rig.base);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, app::view::UnitNotice::Kind::Unknown);

  // Recognised: the first of the chain, by its product's name.
  unit.recognised = true;
  notices = app::view::unit_notices(rig.devices, rig.base);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, app::view::UnitNotice::Kind::Message);
  EXPECT_EQ(notices[0].text.rfind("Speaker Quellor Audio TOLVE: ", 0), 0u) << notices[0].text;
}

}  // namespace
