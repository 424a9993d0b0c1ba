// The gate and the write refusals: a table of units and operations with the verdicts and their
// texts, the firmware allow-list, the device-setting refusal and the sector a unit plays.
#include "link/gate.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <fmt/ranges.h>

#include "base/bytes.hpp"

#include "link/worker.hpp"

namespace {

using ampwire::client::Identity;
using ampwire::model::FirmwareVersion;
using ampwire::model::Model;
using ampwire::model::ProductVariant;
using amplink::OpKind;
using speaker_system::DspModel;
using Kind = ProductVariant::Kind;

// Builds an identity that passes the write checks as it stands: an FA253 on firmware 5.82 with
// protocol 5.5 and its third channel on. A case then overrides just what it is about, so a refusal
// can be traced to that value. An empty third means that the state of the third channel is not
// known.
Identity unit(Kind variant, FirmwareVersion firmware = {5, 82}, ampwire::model::ProtocolVersion protocol = {5, 5},
              std::optional<bool> third = true, Model model = Model::Zev3_213) {
  Identity id;
  id.model = model;
  id.variant = variant;
  id.info.bundle = firmware;
  id.info.protocol = protocol;
  id.info.third_channel = third;
  id.serial = "0303A:TEST";
  return id;
}

// The declared models of a product that may be built on either of two amplifiers; the refusal
// texts join them with a slash.
const std::vector<DspModel> HEADS{DspModel::Fa253, DspModel::Fa123};

// Turns the gate's answer into one string, "pass" or the detail of the refusal, so that the tables
// can compare texts. On the way it checks that a refusal has the kind Unsupported and no guard
// reason.
std::string verdict(OpKind kind, const std::optional<Identity>& identity, std::span<const DspModel> models,
                    bool input_eq_only) {
  const auto e = amplink::worker::check_gate(kind, identity, models, input_eq_only);
  if (!e) return "pass";
  EXPECT_EQ(e->kind, amplink::ErrorKind::Unsupported);
  EXPECT_FALSE(e->reason);
  return e->detail;
}

// The unit used here passes the other checks, so a refusal can come from the policy alone. Seven
// of the 23 kinds are refused under it and the other 16 pass; with the policy off, all 23 pass.
TEST(Gate, TheInputEqualiserPolicyRefusesEverythingButEqualiserWritesReadsLevelsAndMutes) {
  const auto tolve = unit(Kind::Fa253);
  const std::set<OpKind> refused{OpKind::Unlock,     OpKind::Upload,      OpKind::Reload, OpKind::ProjectName,
                                 OpKind::FirEnabled, OpKind::InstallBase, OpKind::Logo};
  for (const auto kind : amplink::OP_KINDS) {
    SCOPED_TRACE(amplink::name(kind));
    const auto expected = refused.contains(kind)
                              ? fmt::format("this version writes the input equaliser only ({})", amplink::name(kind))
                              : std::string("pass");
    EXPECT_EQ(verdict(kind, tolve, HEADS, true), expected);
    // With the policy off the same writable unit may do everything.
    EXPECT_EQ(verdict(kind, tolve, HEADS, false), "pass");
  }
  // The policy's text is a bare phrase starting in lower case, because it is meant to be placed
  // inside another sentence. The complete message below shows it after the opening words of the
  // Unsupported template.
  EXPECT_EQ(*amplink::policy_refusal(OpKind::Logo, true),
            i18n::Message("cette version n'écrit que l'égaliseur d'entrée (Logo)",
                          "this version writes the input equaliser only (Logo)",
                          "diese Version schreibt nur den Eingangs-Equalizer (Logo)",
                          "denne versjonen skriver bare inngangs-equalizeren (Logo)"));
  const auto shown = amplink::worker::check_gate(OpKind::InstallBase, tolve, HEADS, true)->message();
  EXPECT_EQ(shown.en, "Not supported by this amplifier: this version writes the input equaliser only (InstallBase)");
}

// Walks through units and operations that differ in what the gate looks at: identification,
// module, family, firmware together with protocol, and channel configuration. Reads pass even for
// a unit that is not identified, while a level change needs an identity. Naming operations skip
// the family check and word their refusals differently from other writes.
TEST(Gate, VerdictsByUnitAndOperation) {
  const std::string unidentified = "Writes refused: the unit is not identified.";
  // One row of the table: the unit, if it is identified, the models the product declares, the
  // operation, whether the equaliser-only policy is on, and the verdict. The text in what goes
  // into the failure trace.
  struct Case {
    const char* what;
    std::optional<Identity> identity;
    std::vector<DspModel> models;
    OpKind kind;
    bool policy;
    std::string expected;
  };
  // Firmware counts only together with its protocol: 5.82 passes with protocol 5.5 and 5.83 with
  // 5.6, but either is refused with the other's protocol, even though the refusal lists both
  // versions. The parts of a version are whole numbers, so 5.80 is not 5.8. The ZEV3-224 row is
  // wrong in firmware and protocol as well, yet hears about its module, which shows that the
  // module is checked first. An unknown third channel is refused just like a wrong one.
  const Case cases[] = {
      {"unlock is a read without the policy", std::nullopt, HEADS, OpKind::Unlock, false, "pass"},
      {"a read of an unidentified unit", std::nullopt, HEADS, OpKind::ReadPresetIir, true, "pass"},
      {"a level on an unidentified unit", std::nullopt, HEADS, OpKind::Volume, true, unidentified},
      {"naming ignores the family", unit(Kind::Fa502, {5, 82}, {5, 5}, false), HEADS, OpKind::Identify, true, "pass"},
      {"naming ignores the family", unit(Kind::Fa502, {5, 82}, {5, 5}, false), HEADS, OpKind::ProjectName, false,
       "pass"},
      {"a write to another family", unit(Kind::Fa502, {5, 82}, {5, 5}, false), HEADS, OpKind::Volume, true,
       "Writes refused: this amplifier is a FA502, not a FusionAmp FA253/FA123."},
      {"FA503 is an FA50x", unit(Kind::Fa503, {5, 82}, {5, 5}, false), {DspModel::Fa50x}, OpKind::Volume, true,
       "pass"},
      {"FA252 is never of the family", unit(Kind::Fa252), {DspModel::Fa251, DspModel::Fa50x}, OpKind::Volume, true,
       "Writes refused: this amplifier is a FA252, not a FusionAmp FA251/FA50x."},
      {"no declared model refuses every unit", unit(Kind::Fa253), {}, OpKind::WriteInputEq, true,
       "Writes refused: this amplifier is a FA253, not a FusionAmp ."},
      {"ZEV3-224 before anything else", unit(Kind::OemZev3_224, {9, 9}, {1, 1}, std::nullopt, Model::Zev3_224),
       HEADS, OpKind::Volume, true, "Writes refused: this module is a ZEV3-224, not a ZEV3-213 (FusionAmp FA253/FA123)."},
      {"ZEV3-224 naming", unit(Kind::OemZev3_224, {1, 21}, {1, 1}, std::nullopt, Model::Zev3_224), HEADS,
       OpKind::Identify, true, "Name refused: this module is a ZEV3-224, not a ZEV3-213."},
      {"5.83 with the old protocol", unit(Kind::Fa253, {5, 83}, {5, 5}), HEADS, OpKind::Volume, true,
       "Writes refused: firmware 5.83 not validated yet (only 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 are); "
       "this amplifier is measured, but nothing is written to it, not even its equaliser."},
      {"5.82 with the newer protocol", unit(Kind::Fa253, {5, 82}, {5, 6}), HEADS, OpKind::Identify, true,
       "Name refused: firmware 5.82; only 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 are supported."},
      {"5.83 with the newer protocol", unit(Kind::Fa253, {5, 83}, {5, 6}), HEADS, OpKind::Volume, true, "pass"},
      {"first generation at 1.51", unit(Kind::Fa253, {1, 51}, {1, 50}), HEADS, OpKind::WriteInputEq, true, "pass"},
      {"first generation at 5.82", unit(Kind::Fa253, {5, 82}, {4, 9}), HEADS, OpKind::Mutes, true,
       "Writes refused: firmware 5.82 not validated yet (only 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 are); "
       "this amplifier is measured, but nothing is written to it, not even its equaliser."},
      {"5.80 is not 5.8", unit(Kind::Fa253, {5, 80}), HEADS, OpKind::Identify, true,
       "Name refused: firmware 5.80; only 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 are supported."},
      {"third channel unknown", unit(Kind::Fa253, {5, 82}, {5, 5}, std::nullopt), HEADS, OpKind::Volume, true,
       "Writes refused: the amplifier is not in its 3-channel configuration."},
      {"FA501 with its third channel on", unit(Kind::Fa501, {5, 7}, {5, 5}, true), {DspModel::Fa501}, OpKind::Input,
       true, "Writes refused: the amplifier is not in its 1-channel configuration."},
      {"FA123 off", unit(Kind::Fa123, {5, 5}, {5, 5}, false), HEADS, OpKind::EqActive, true,
       "Writes refused: the amplifier is not in its 3-channel configuration."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verdict(c.kind, c.identity, c.models, c.policy), c.expected);
  }
}

// Checks the complete wording of the refusals, calling the two functions directly instead of going
// through the gate.
TEST(WriteRefusals, FourLanguageTexts) {
  const auto family = *amplink::write_refusal_for(unit(Kind::Fa502, {5, 82}, {5, 5}, false), HEADS);
  EXPECT_EQ(family, i18n::Message("Écriture refusée\u00A0: cet amplificateur est un FA502, pas un FusionAmp FA253/FA123.",
                                  "Writes refused: this amplifier is a FA502, not a FusionAmp FA253/FA123.",
                                  "Schreiben verweigert: Dieser Verstärker ist ein FA502, kein FusionAmp FA253/FA123.",
                                  "Skriving avvist: denne forsterkeren er en FA502, ikke en FusionAmp FA253/FA123."));
  // 5.9 is missing from the list, so the version itself is the cause here, not its pairing with
  // the protocol.
  const auto firmware = *amplink::write_refusal_for(unit(Kind::Fa253, {5, 9}), HEADS);
  EXPECT_EQ(firmware.fr,
            "Écriture refusée\u00A0: micrologiciel 5.9 pas encore validé (seuls les 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, "
            "5.5, 1.51, 1.5 le sont)\u00A0; cet ampli est mesuré, mais rien ne lui est écrit, pas même son égaliseur.");
  const std::vector<DspModel> subs{DspModel::Fa50x};
  // An FA502 counts as an FA50x, so the family check is passed and the channel check answers. The
  // channel count in the text belongs to the variant: 2 for an FA502, 1 for an FA501, 3 for an
  // FA253 or FA123.
  EXPECT_EQ(*amplink::write_refusal_for(unit(Kind::Fa502, {5, 82}, {5, 5}, true), subs),
            i18n::Message("Écriture refusée\u00A0: l'amplificateur n'est pas dans sa configuration à 2 voies.",
                          "Writes refused: the amplifier is not in its 2-channel configuration.",
                          "Schreiben verweigert: Der Verstärker ist nicht in seiner 2-Kanal-Konfiguration.",
                          "Skriving avvist: forsterkeren er ikke i sin 2-kanals konfigurasjon."));
  // The text lists 1.51 and still refuses it, because that firmware is accepted with a
  // first-generation protocol such as 1.50 and this unit reports 5.5.
  EXPECT_EQ(*amplink::naming_refusal(unit(Kind::Fa253, {1, 51}, {5, 5})),
            i18n::Message("Nom refusé\u00A0: micrologiciel 1.51, seuls les 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, "
                          "1.5 sont pris en charge.",
                          "Name refused: firmware 1.51; only 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 are supported.",
                          "Name verweigert: Firmware 1.51; nur 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 werden "
                          "unterstützt.",
                          "Navn avvist: fastvare 1.51; bare 5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5 støttes."));
  EXPECT_EQ(amplink::write_refusal_for(unit(Kind::Fa253), HEADS), std::nullopt);
  EXPECT_EQ(amplink::naming_refusal(unit(Kind::Fa502)), std::nullopt);
}

// The first argument of writable_versions narrows the built-in list, and an empty one leaves it
// whole. The second decides whether the first-generation versions, 1.51 and 1.5, are included.
TEST(WriteRefusals, TheEditionDecidesWhichVersionsAreListed) {
  EXPECT_EQ(amplink::writable_list(), "5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5, 1.51, 1.5");
  const auto text = [](const std::vector<FirmwareVersion>& versions) {
    std::vector<std::string> out;
    for (const auto v : versions) out.push_back(v.display());
    return fmt::format("{}", fmt::join(out, ", "));
  };
  EXPECT_EQ(text(amplink::writable_versions({}, false)), "5.82, 5.83, 5.81, 5.8, 5.7, 5.6, 5.5");
  // The result keeps the order of the built-in list, not that of the request, so 5.82 comes first.
  // 5.80 drops out because the built-in list does not contain it: allowing a version cannot add
  // one. Without the first generation 1.5 goes too, leaving 5.82 and 5.7.
  const FirmwareAllowed some[] = {{1, 5}, {5, 7}, {5, 80}, {5, 82}};
  EXPECT_EQ(text(amplink::writable_versions(some, true)), "5.82, 5.7, 1.5");
  EXPECT_EQ(text(amplink::writable_versions(some, false)), "5.82, 5.7");
}

// Starts from an update made up of permitted settings and shows that a single other setting is
// enough to refuse the whole update.
TEST(SettingsRefusal, OnlyStandbySwitchingOnSignalDetectionAndStartUpVolume) {
  ampwire::settings::SettingsUpdate allowed;
  allowed.startup_volume_db = std::optional<double>(-20.0);
  allowed.signal_detection = true;
  allowed.power_off_minutes = 20;
  allowed.wake_on_line = true;
  EXPECT_EQ(amplink::settings_refusal(allowed), std::nullopt);

  // The changes set one further field each. Two of them set it to false and are refused all the
  // same: what counts is that a field is present in the update, not its value.
  const std::function<void(ampwire::settings::SettingsUpdate&)> others[] = {
      [](auto& u) { u.standby_led = ampwire::status::StandbyLed{}; },
      [](auto& u) { u.volume_offsets_db[2] = -1.0; },
      [](auto& u) { u.lock_source[0] = false; },
      [](auto& u) { u.adc_digital_out[1] = true; },
      [](auto& u) { u.slave = false; },
      [](auto& u) { u.motion_feedback = true; },
  };
  for (std::size_t i = 0; i < std::size(others); ++i) {
    // A fresh copy for each round keeps the changes from piling up, so a refusal belongs to the
    // one field just set.
    auto update = allowed;
    others[i](update);
    const auto refused = amplink::settings_refusal(update);
    ASSERT_TRUE(refused) << i;
    EXPECT_EQ(refused->en,
              "device setting refused: only standby, switching on, signal detection and the start-up volume are written");
    EXPECT_EQ(refused->nb, "forsterkerinnstilling avvist: bare standby, påslåing, signaldeteksjon og oppstartsvolum skrives");
  }
}

// Builds the bytes of a preset sector with one record per given delay, numbered from channel 1.
// Bytes that no record covers stay 0xFF, so the caller has to pass as many delays as the model has
// channels to get a complete sector.
std::vector<std::uint8_t> sector_image(Model model, std::span<const std::uint32_t> delays, std::uint32_t header) {
  std::vector<std::uint8_t> image(ampwire::iir::sector_len(model), 0xFF);
  // The header word is written for the ZEV3-224 alone, in little-endian order at the start of the
  // sector; for the ZEV3-213 the argument has no effect.
  if (model == Model::Zev3_224) base::le::write<std::uint32_t>(std::span(image), 0, header);
  ampwire::iir::Words words{};
  // A section takes five words. The third is set to UNITY_WORD and the other four stay zero, the
  // same for each section, so the records differ in their delay alone.
  for (std::size_t s = 0; s < ampwire::iir::SECTIONS; ++s) words[5 * s + 2] = ampwire::iir::UNITY_WORD;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    const auto record = ampwire::iir::encode_channel_record(delays[i], words);
    std::ranges::copy(record, image.begin() + static_cast<std::ptrdiff_t>(ampwire::iir::channel_offset(model, i + 1)));
  }
  return image;
}

std::vector<std::uint32_t> record_delays(const ampwire::iir::PresetSector& sector) {
  std::vector<std::uint32_t> out;
  // An absent record shows as 0xFFFFFFFF, which none of the expected delays uses, so a lost
  // channel fails the comparison instead of passing for a delay of zero.
  for (const auto& c : sector.channels) out.push_back(c ? c->delay_samples : 0xFFFFFFFF);
  return out;
}

// Checks how the delays of a separate block are merged into the channel records, so that a sector
// can be compared by its records alone. A plausible block value replaces the record's own delay,
// and the global delay is then added to each channel.
TEST(PlayedSector, TheDelayBlockIsFoldedIntoTheRecords) {
  const std::uint32_t held[] = {5, 30, 7};
  auto sector = *ampwire::iir::PresetSector::parse(Model::Zev3_213, sector_image(Model::Zev3_213, held, 0));
  EXPECT_EQ(amplink::played_sector(sector).image, sector.image) << "without a delay block nothing changes";

  // Channel 1 becomes 4 + 20 = 24 and channel 3 becomes 9 + 20 = 29, while channel 2 refuses 1200,
  // keeps its 30 and becomes 50. The fourth block value has no channel on this three-channel
  // module.
  sector.delay_block = ampwire::iir::DelayBlock{{4, 1200, 9, 0}, 20};
  const auto played = amplink::played_sector(sector);
  // Channel 2's block value is implausible: its record's own delay plays, plus the global delay.
  EXPECT_EQ(record_delays(played), (std::vector<std::uint32_t>{24, 50, 29}));
  // The result carries no block any more; if it did, folding it a second time would add the global
  // delay again.
  EXPECT_FALSE(played.delay_block);

  // A global delay beyond the block's range counts as none.
  sector.delay_block = ampwire::iir::DelayBlock{{4, 6, 9, 0}, 14001};
  // The channel values of the block still replace 5, 30 and 7; dropping the global delay does not
  // discard the rest of the block.
  EXPECT_EQ(record_delays(amplink::played_sector(sector)), (std::vector<std::uint32_t>{4, 6, 9}));

  // On the ZEV3-224 the sector header holds a global delay too, here the same 100 as in the block.
  const std::uint32_t four[] = {1, 2, 3, 4};
  auto wide = *ampwire::iir::PresetSector::parse(Model::Zev3_224, sector_image(Model::Zev3_224, four, 100));
  ASSERT_EQ(wide.global_delay_samples, 100u);
  wide.delay_block = ampwire::iir::DelayBlock{{10, 20, 30, 40}, 100};
  const auto played_wide = amplink::played_sector(wide);
  // The 100 is counted once although it stands in two places: channel 1 becomes 10 + 100 = 110,
  // not 210.
  EXPECT_EQ(record_delays(played_wide), (std::vector<std::uint32_t>{110, 120, 130, 140}));
  EXPECT_EQ(played_wide.global_delay_samples, 0u) << "the header's global delay is in the records now";
}

}  // namespace
