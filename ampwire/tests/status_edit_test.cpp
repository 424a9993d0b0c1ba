/*
 * Follows a settings write from a parsed status to a confirmed result. An edit starts as a copy of
 * the writable bytes; setters validate and change single fields, and check judges the whole image
 * before it is sent. After the send, reply_matches judges the direct reply, and applied_mismatches
 * compares a later status with just the bytes the edit changed. The last tests script a transport
 * step by step to show how write_status combines these: read, edit, check, send, then confirm,
 * retry or give up.
 */
#include "ampwire/status_edit.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ampwire/client.hpp"
#include "fixture.hpp"
#include "results.hpp"
#include "status_edits.hpp"

using namespace ampwire;
using namespace ampwire::status;
using namespace std::chrono_literals;
using ampwire::client::Timing;
using ampwire::client::Zev3;
using ampwire::error::Error;
using ampwire::fake::CapturedLog;
using ampwire::fake::edit_of;
using ampwire::fake::FakeTransport;
using ampwire::fake::status_report;
using ampwire::fake::text;
using ampwire::model::Model;
using ampwire::packet::Report;

TEST(StatusEdit, ANewEditCopiesOnlyTheWritablePositions) {
  Report full = Report::of({0x05});
  // The filler makes a byte copied by mistake visible, since positions that are not writable must
  // be 0 in the image.
  for (std::size_t i = 1; i < 64; ++i) full.bytes[i] = 0xAA;
  // The preset and the three input bytes need valid values, because check() at the end would
  // refuse 0xAA in them.
  full.bytes[2] = 1;
  for (std::size_t p = 12; p <= 14; ++p) full.bytes[p] = 0xA1;  // XLR, other bits set
  const auto e213 = edit_of(Model::Zev3_213, full);
  const auto e224 = edit_of(Model::Zev3_224, full);
  EXPECT_EQ(e213.image[0], 0x05);
  EXPECT_EQ(e213.image[1], 0x00);
  for (std::size_t i = 2; i < 64; ++i) {
    // The two models differ in which positions can be written. Byte 5 and bytes 32 and 33, for
    // example, hold display brightness and FIR application on the ZEV3-224 but are left zero on
    // the ZEV3-213.
    const bool zero213 = i == 5 || i == 23 || (i >= 32 && i <= 34) || i >= 37;
    const bool zero224 = i == 23 || i >= 34;
    EXPECT_EQ(e213.image[i], zero213 ? 0 : full.bytes[i]) << "ZEV3-213 byte " << i;
    EXPECT_EQ(e224.image[i], zero224 ? 0 : full.bytes[i]) << "ZEV3-224 byte " << i;
  }
  EXPECT_TRUE(e213.is_noop());
  EXPECT_TRUE(e213.check());
}

TEST(StatusEdit, SettersWriteTheirBytes) {
  auto e = edit_of(Model::Zev3_213);
  // Volumes are stored as little-endian hundredths of a dB: 18.0 dB is 1800, or 0x0708.
  ASSERT_TRUE(e.set_volume_db(18.0));
  EXPECT_EQ(e.image[3], 0x08);
  EXPECT_EQ(e.image[4], 0x07);
  // -0.005 dB is half a hundredth and rounds away from zero to -1, which is 0xFFFF.
  ASSERT_TRUE(e.set_volume_db(-0.005));
  EXPECT_EQ(e.image[3], 0xFF);
  EXPECT_EQ(e.image[4], 0xFF);
  // No startup volume is stored as -200 dB: -20000 is 0xB1E0, far below any real volume.
  ASSERT_TRUE(e.set_startup_volume_db(std::nullopt));
  EXPECT_EQ(e.image[21], 0xE0);
  EXPECT_EQ(e.image[22], 0xB1);
  // Each preset has its own two bytes, from 15 on, so preset 3 uses 19 and 20. -150 is 0xFF6A.
  ASSERT_TRUE(e.set_volume_offset_db(3, -1.5));
  EXPECT_EQ(e.image[19], 0x6A);
  EXPECT_EQ(e.image[20], 0xFF);
  // The two levels take two bits each: 2 | (3 << 2) is 0x0E. The setter also raises flag 0x04 in
  // byte 23.
  ASSERT_TRUE(e.set_detection_levels(2, 3));
  EXPECT_EQ(e.image[27], 0x0E);
  EXPECT_EQ(e.image[23], 0x04);
  // The maximum goes into the high nibble and the dim level into the low one. Flag 0x08 is added
  // to the 0x04 already in byte 23, so one write can carry both changes.
  ASSERT_TRUE(e.set_display_brightness(10, 3));
  EXPECT_EQ(e.image[35], 0xA3);
  EXPECT_EQ(e.image[23], 0x0C);
  // On the ZEV3-213 the three presets share byte 31 with one bit each, so preset 2 is 0x02. The
  // ZEV3-224 has a whole byte for each preset from 31 on, so preset 3 is byte 33.
  ASSERT_TRUE(e.set_fir_application(2, FirApplication::from_code(1)));
  EXPECT_EQ(e.image[31], 0x02);
  // Only bit 4 is raised; the input code 1 in the low nibble has to survive.
  ASSERT_TRUE(e.set_eq_active(1, true));
  EXPECT_EQ(e.image[12], 0x11);
  ASSERT_TRUE(e.set_fir_flags(3, 0x21));
  EXPECT_EQ(e.image[30], 0x21);
  // Quality 4 is what the status can report, so a unit's own DAC byte can be written back.
  ASSERT_TRUE(e.set_dac({DacFilter::from_bits(1), 4, 7}));
  // The sound quality runs from 1 to 4 but is stored less one, in bits 3 and 4, so quality 4 is
  // written as 3.
  EXPECT_EQ(e.image[10], 0x01 | (3 << 3) | (7 << 5));

  auto f = edit_of(Model::Zev3_224);
  ASSERT_TRUE(f.set_display_brightness(15, 0));
  // The ZEV3-224 keeps brightness in byte 5 and needs no flag in byte 23.
  EXPECT_EQ(f.image[5], 0xF0);
  EXPECT_EQ(f.image[23], 0x00);
  ASSERT_TRUE(f.set_fir_application(3, FirApplication::from_code(1)));
  EXPECT_EQ(f.image[33], 1);
}

TEST(StatusEdit, SettersRefuseWithTheirTexts) {
  auto e = edit_of(Model::Zev3_213);
  auto f = edit_of(Model::Zev3_224);
  // Building the table already runs each setter, so all the refusals come from the same two edits.
  // NaN is listed because it compares false with both limits and would slip through a plain
  // below-or-above test.
  const std::pair<error::Result<void>, std::string> cases[] = {
      {e.set_volume_db(-96.01), Error::out_of_range("master volume (dB)", -96.01).display()},
      {e.set_volume_db(std::nan("")), Error::out_of_range("master volume (dB)", std::nan("")).display()},
      {e.set_volume_offset_db(1, 24.01), Error::out_of_range("volume offset (dB)", 24.01).display()},
      {e.set_volume_offset_db(4, 0), Error::out_of_range("preset", 4).display()},
      {e.set_startup_volume_db(19.0), Error::out_of_range("startup volume (dB)", 19).display()},
      {e.set_detection_levels(4, 0), "invalid argument: detection levels must be raw 0..=3"},
      {e.set_display_brightness(16, 0), "invalid argument: display brightness values must be 0..=15"},
      {e.set_fir_application(1, FirApplication::from_code(2)),
       "invalid argument: FIR application 2 (only global or channel, FW-22)"},
      {e.set_dac({DacFilter::from_bits(5), 1, 0}), Error::out_of_range("DAC filter", 5).display()},
      {e.set_dac({DacFilter::from_bits(1), 0, 0}), Error::out_of_range("DAC sound quality", 0).display()},
      {e.set_dac({DacFilter::from_bits(1), 5, 0}), Error::out_of_range("DAC sound quality", 5).display()},
      {e.set_dac({DacFilter::from_bits(1), 1, 8}), Error::out_of_range("DAC FIR mode", 8).display()},
      {f.set_dac({DacFilter::from_bits(1), 1, 0}), "unsupported: the DAC byte exists only on the ZEV3-213"},
      {e.set_preset(0), Error::out_of_range("preset", 0).display()},
  };
  for (const auto& [result, expected] : cases) {
    EXPECT_EQ(text(result), expected);
  }
  // 400 dB would be 40000 hundredths, more than a signed 16-bit value can hold, so it is refused
  // and not wrapped.
  EXPECT_EQ(hundredths(400).error().display(), Error::out_of_range("dB value", 400).display());
}

TEST(StatusEdit, InputsPerPlatform) {
  Report sub = status_report();
  sub.bytes[13] = 0x03;  // preset 2 plays the SUB input
  auto f = edit_of(Model::Zev3_224, sub);
  EXPECT_EQ(text(f.set_input(2, Source::AnalogSub)),
            fmt::format("invalid argument: input {} is not selectable on the ZEV3-224", Source::AnalogSub.name()));
  EXPECT_EQ(text(f.set_input(1, Source::InternalSpdif)),
            fmt::format("invalid argument: input {} is not selectable on the ZEV3-224", Source::InternalSpdif.name()));
  // Keeping the preset's current code is allowed, so a unit's own state can be written back.
  EXPECT_EQ(text(f.set_preset_byte(2, 0x13)), "ok");
  // The exception is for each preset's own code: SUB is what preset 2 already has, but for preset
  // 1 it would be a new choice and is refused.
  EXPECT_EQ(text(f.set_preset_byte(1, 0x03)),
            fmt::format("invalid argument: input {} not allowed on the ZEV3-224", Source::AnalogSub.name()));
  // The whole image passes although preset 2 still holds the SUB input, because that byte is
  // unchanged.
  EXPECT_EQ(text(f.check()), "ok");
  // A direct write to the image skips the setters, so check() has to catch the bad input by
  // itself. Code 7 is InternalSpdif.
  f.image[12] = 0x07;
  EXPECT_EQ(text(f.check()), fmt::format("invalid argument: input {} not allowed for preset 1 on the ZEV3-224",
                                         Source::InternalSpdif.name()));

  auto e = edit_of(Model::Zev3_213);
  // The same source is selectable on the ZEV3-213, which has a SUB input.
  EXPECT_EQ(text(e.set_input(3, Source::AnalogSub)), "ok");
  EXPECT_EQ(e.image[14], 0x03);
  EXPECT_EQ(text(e.set_input(3, Source::InternalI2s)),
            fmt::format("invalid argument: input {} is not selectable on the ZEV3-213", Source::InternalI2s.name()));
  // The source is checked before the preset.
  EXPECT_EQ(text(e.set_input(9, Source::InternalI2s)),
            fmt::format("invalid argument: input {} is not selectable on the ZEV3-213", Source::InternalI2s.name()));
}

TEST(StatusEdit, CheckRefusesAVolumeAndAGlobalMuteChangeTogether) {
  auto e = edit_of(Model::Zev3_213);
  ASSERT_TRUE(e.set_volume_db(-10));
  // Bit 7 of byte 6 is the global mute. It is changed in the image directly, next to the volume
  // change made above.
  e.image[6] |= 0x80;
  EXPECT_EQ(text(e.check()),
            "invalid argument: a volume change and a global-mute change must be separate writes (FW-12)");
  // The earlier faults stay in the image, so each new text shows which test runs first: the 05 00
  // header, then the preset, then the mix of volume and mute.
  e.image[2] = 0;
  EXPECT_EQ(text(e.check()), Error::out_of_range("preset", 0).display());
  e.image[1] = 1;
  EXPECT_EQ(text(e.check()), "invalid argument: not a 05 00 SET");
}

TEST(StatusEdit, TheGlobalMuteBitIsIgnoredWhenTheFirmwareMayFlipIt) {
  struct Case {
    bool volume_changes;
    bool over_temperature;
    bool matches;
  };
  // With neither cause present a flipped mute is a real mismatch. A volume change or an
  // over-temperature state excuses it, since the amplifier may then change the mute by itself.
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    Report before = status_report();
    if (c.over_temperature) before.bytes[57] = 0x02;
    auto e = edit_of(Model::Zev3_213, before);
    if (c.volume_changes) {
      ASSERT_TRUE(e.set_volume_db(-10));
    }
    packet::Bytes reply = e.image;
    reply[0] = 0x05;
    // The image is zero from byte 37 on, so the over-temperature flag in byte 57 has to be carried
    // over for the reply to show it.
    reply[57] = before.bytes[57];
    // Flips the global mute bit alone; the channel mutes below it still agree.
    reply[6] ^= 0x80;
    EXPECT_EQ(e.reply_matches(reply), c.matches) << c.volume_changes << c.over_temperature;
  }
}

TEST(StatusEdit, AFreshStatusCountsAsAppliedWhereTheEditChangedNothing) {
  auto e = edit_of(Model::Zev3_213);
  ASSERT_TRUE(e.set_input(1, Source::Spdif));
  packet::Bytes fresh = e.image;
  fresh[0] = 0x05;
  fresh[2] = 3;     // the preset moved meanwhile: not this edit's business
  fresh[6] = 0x81;  // nor the mutes
  fresh[3] = 0x10;  // nor the volume, which it did not change
  EXPECT_TRUE(e.applied_mismatches(fresh).empty());
  // Puts byte 12 back to input 1, so the one byte this edit did change no longer holds the new
  // value.
  fresh[12] = 0x01;
  EXPECT_EQ(e.applied_mismatches(fresh), (std::vector<std::size_t>{12}));
  // A report of another type cannot confirm anything, so the result is no longer limited to byte
  // 12: 11 positions are listed.
  fresh[0] = 0x08;
  EXPECT_EQ(e.applied_mismatches(fresh).size(), 11u);
}

namespace {

class WriteStatus : public ampwire::fake::FakeTransportTest {
 protected:
  Zev3<FakeTransport> client{fake, Model::Zev3_213, Timing{}, clock};

  // The SET that `edit` makes from `from`.
  static packet::Request set_of(const Report& from, const std::function<void(StatusEdit&)>& edit) {
    // Builds the SET the same way the client does, from the same starting status. expect_exact can
    // then compare all 64 bytes.
    auto e = edit_of(Model::Zev3_213, from);
    edit(e);
    return packet::Request::from_bytes(e.image);
  }
  static Report applied(const packet::Request& set, const Report& from) {
    Report r = from;
    // Models the status after the SET took effect. Bytes 5 and 23 are skipped since on this model
    // they carry no state taken from the image, and from byte 32 on the old report is kept because
    // no test here changes those bytes.
    for (std::size_t i = 2; i <= 31; ++i) {
      if (i != 5 && i != 23) r.bytes[i] = set.bytes[i];
    }
    return r;
  }
};

TEST_F(WriteStatus, AnEditThatChangesNothingSendsNothing) {
  fake.expect({0x05, 0x01}, {status_report()});
  // The input is already AnalogXlr, so the edit equals the status it came from. The one write
  // counted is the status read.
  auto r = client.write_status([](StatusEdit& e) { return e.set_input(1, Source::AnalogXlr); });
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(fake.writes(), 1u);
}

TEST_F(WriteStatus, AnInvalidEditSendsNothing) {
  fake.expect({0x05, 0x01}, {status_report()});
  auto r = client.write_status([](StatusEdit& e) -> error::Result<void> {
    // Each change is accepted alone; only check() sees that they must not go together, and it runs
    // before anything is sent.
    if (auto ok = e.set_volume_db(-10); !ok) return ok;
    e.image[6] |= 0x80;
    return {};
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().display(),
            "invalid argument: a volume change and a global-mute change must be separate writes (FW-12)");
  EXPECT_EQ(fake.writes(), 1u);
}

TEST_F(WriteStatus, AMatchingReplyConfirmsTheWrite) {
  const Report before = status_report(1, -2000);
  const auto set = set_of(before, [](StatusEdit& e) { (void)e.set_preset(2); });
  fake.expect({0x05, 0x01}, {before}).expect_exact(set, {applied(set, before)}, 30ms);
  auto r = client.write_status([](StatusEdit& e) { return e.set_preset(2); });
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(r->preset, 2);
  // The reply to the SET serves as the new status, with no further read scripted, and the client
  // keeps it as its latest one.
  EXPECT_EQ(client.status()->preset, 2);
}

TEST_F(WriteStatus, ANonMatchingReplyIsAStatusAndAFreshStatusDecidesAfterTheTimeOut) {
  const Report before = status_report(1, -2000);
  const auto set = set_of(before, [](StatusEdit& e) { (void)e.set_preset(2); });
  // The amplifier answers with its old state, then shows the new one a little later.
  fake.expect({0x05, 0x01}, {before}).expect_exact(set, {before}, 20ms).expect({0x05, 0x01}, {applied(set, before)});
  const auto t0 = clock.now();
  auto r = client.write_status([](StatusEdit& e) { return e.set_preset(2); });
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_EQ(r->preset, 2);
  // The old state arrives after 20 ms but does not end the wait, since the right reply might still
  // follow. The fresh status is asked for only after the 500 ms reply time has passed.
  EXPECT_GE(clock.now() - t0, 500ms);
}

TEST_F(WriteStatus, ALostReplyConfirmedByAFreshStatusCountsAsDone) {
  const Report before = status_report(1, -2000);
  const auto set = set_of(before, [](StatusEdit& e) { (void)e.set_volume_db(-12.5); });
  // The SET gets no reply at all. The fresh status shows the new volume, so the write counts as
  // done and is not sent again.
  fake.expect({0x05, 0x01}, {before}).expect_exact(set).expect({0x05, 0x01}, {applied(set, before)});
  auto r = client.write_status([](StatusEdit& e) { return e.set_volume_db(-12.5); });
  ASSERT_TRUE(r) << r.error().debug();
  EXPECT_DOUBLE_EQ(r->master_volume_db, -12.5);
}

TEST_F(WriteStatus, TwoUnappliedAttemptsAreNotAppliedWithTheSecondPositions) {
  CapturedLog log;
  const Report s0 = status_report(1, -2000);
  Report s1 = s0;
  s1.bytes[2] = 2;  // the preset took, the input did not
  auto change = [](StatusEdit& e) -> error::Result<void> {
    if (auto ok = e.set_preset(2); !ok) return ok;
    return e.set_input(1, Source::Spdif);
  };
  // Each attempt is scripted as three steps: the read the edit starts from, a SET without a reply
  // and the fresh status that judges it.
  fake.expect({0x05, 0x01}, {s0}).expect({0x05, 0x00}).expect({0x05, 0x01}, {s0});
  // The second attempt runs the edit again on the new status s1. Preset 2 is already active there,
  // so the edit changes byte 12 only, which is why the mismatches shrink from [2, 12] to [12].
  fake.expect({0x05, 0x01}, {s1}).expect({0x05, 0x00}).expect({0x05, 0x01}, {s1});
  auto r = client.write_status(change);
  ASSERT_FALSE(r);
  const auto* e = r.error().get_if<Error::NotApplied>();
  ASSERT_NE(e, nullptr) << r.error().debug();
  // The error carries the positions of the last attempt, not those of both together.
  EXPECT_EQ(e->bytes, (std::vector<std::size_t>{12}));
  EXPECT_EQ(log.count("05 00 not applied bad=[2, 12] attempt=1"), 1u) << log.text();
  EXPECT_EQ(log.count("05 00 not applied bad=[12] attempt=2"), 1u) << log.text();
}

TEST_F(WriteStatus, TransportTroubleEndsTheWrite) {
  fake.expect({0x05, 0x01}, {status_report()});
  // Write 1 is the status read and write 2 the SET. A failing transport is reported as it is, with
  // no fresh read and no second attempt.
  fake.fail_from_write(2);
  auto r = client.write_status([](StatusEdit& e) { return e.set_preset(3); });
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is<Error::Disconnected>());
}

}  // namespace
