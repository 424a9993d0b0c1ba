// The demonstration units: which products, their identities, and presets that read back from
// the emulated amplifier as a programmed unit of the product, through the protocol client.
#include "link/demo.hpp"

#include <gtest/gtest.h>

#include "ampwire/client.hpp"
#include "ampwire/storage.hpp"
#include "catalogue.hpp"
#include "link/gate.hpp"

namespace {

namespace emu = ampwire::emulator;
using amplink::demo::build_units;
using amplink::demo::select_products;
using product::ProductRef;
using link_test::catalogue;

// Reduces the products to their ids, keeping order and duplicates, since the same product may be
// asked for twice and then means two units.
std::vector<std::string> ids(const std::vector<ProductRef>& products) {
  std::vector<std::string> out;
  for (const auto& p : products) out.push_back(p->id);
  return out;
}

// The value is a comma-separated list of product ids. Entries are trimmed and matched without
// regard to case, unknown ones are dropped, and repeats are kept. An empty value differs from an
// absent one: "" asks for no units at all, while an absent value gives the default four.
TEST(DemoProducts, TheVariableOrTwoMonitorsAndTwoSubwoofers) {
  struct Case {
    std::optional<std::string_view> value;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {std::nullopt, {"tolve", "tolve", "7qx", "7qx"}},
      {" TOLVE ,nothing-of-ours,7qx", {"tolve", "7qx"}},
      {"", {}},
      {"liossa,liossa,harrowen", {"liossa", "liossa", "harrowen"}},
      {"\xff\xfe", {"tolve", "tolve", "7qx", "7qx"}},  // not text: as if absent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("(absent)"));
    EXPECT_EQ(ids(select_products(c.value, catalogue())), c.expected);
  }
  // The first-generation list is normalised in the same way, but it has no default: when absent,
  // no unit is first generation.
  EXPECT_EQ(amplink::demo::gen1_ids(" 7QX ,tolve"), (std::vector<std::string>{"7qx", "tolve"}));
  EXPECT_TRUE(amplink::demo::gen1_ids(std::nullopt).empty());
}

// A protocol client for one emulated unit, together with the clock it runs on. The clock must stay
// declared before the client: members are initialised in declaration order, and the client's
// initialiser dereferences the clock member.
struct Reader {
  std::shared_ptr<base::VirtualClock> clock;
  ampwire::client::Zev3<emu::SharedEmulator> client;
  Reader(std::shared_ptr<base::VirtualClock> c, const emu::SharedEmulator& unit)
      : clock(std::move(c)), client(unit, ampwire::model::Model::Zev3_213, ampwire::client::Timing{}, *clock) {}
};

// Builds the default set and reads each unit back through the protocol, so what is compared is
// what a real client would receive and not the builder's own data.
TEST(DemoUnits, EachAnswersAsAProgrammedAmplifierOfItsProduct) {
  auto clock = std::make_shared<base::VirtualClock>();
  const auto products = select_products(std::nullopt, catalogue());
  auto demo = build_units(products, {}, clock);
  ASSERT_EQ(demo.units.size(), 4u);

  const auto listed = demo.backend.enumerate();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 4u);
  EXPECT_EQ((*listed)[3].path, "emulator:4");

  struct Expected {
    std::string serial;
    std::string name;
    ampwire::model::ProductVariant::Kind variant;
    bool third_channel;
  };
  // The number at the end of a serial is the unit's place in the whole list, not a count per
  // product: the first 7QX is the third unit and so ends in 3.
  const Expected expected[] = {
      {"DEMO-TOLVE-1", "Demo_TOLVE", ampwire::model::ProductVariant::Kind::Fa253, true},
      {"DEMO-TOLVE-2", "Demo_TOLVE", ampwire::model::ProductVariant::Kind::Fa253, true},
      {"DEMO-7QX-3", "Demo_7QX", ampwire::model::ProductVariant::Kind::Fa501, false},
      {"DEMO-7QX-4", "Demo_7QX", ampwire::model::ProductVariant::Kind::Fa501, false},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].serial);
    Reader r(clock, demo.units[i]);
    const auto identity = r.client.identify();
    ASSERT_TRUE(identity) << identity.error().display();
    EXPECT_EQ(identity->serial, expected[i].serial);
    EXPECT_EQ(identity->variant.kind(), expected[i].variant);
    EXPECT_EQ(identity->info.third_channel, expected[i].third_channel);
    EXPECT_FALSE(r.client.first_generation());
    // The family holds just the amplifier of the unit's own product, so a unit built with another
    // product's variant would be refused here.
    const speaker_system::DspModel family[] = {products[i]->amp};
    EXPECT_EQ(amplink::write_refusal_for(*identity, family), std::nullopt) << identity->info.bundle.display();

    const auto name = r.client.read_project_name();
    ASSERT_TRUE(name) << name.error().display();
    EXPECT_EQ(*name, expected[i].name);
    const auto status = r.client.read_status();
    ASSERT_TRUE(status) << status.error().display();
    EXPECT_EQ(status->preset, 1);

    // The equaliser block is read from raw flash and compared byte for byte with the encoded form
    // of demo_eq. The crossover sector is read separately and must hold the unity record in each
    // channel.
    for (std::uint8_t preset = 1; preset <= 3; ++preset) {
      const auto block = r.client.storage_read_chunks(ampwire::storage::Memory::Flash,
                                                      *ampwire::storage::input_eq_block(preset),
                                                      ampwire::eq::BLOCK_LEN, ampwire::storage::FLASH_SIZE);
      ASSERT_TRUE(block) << block.error().display();
      const auto wanted = *amplink::demo::demo_eq(preset).to_block();
      EXPECT_EQ(*block, std::vector(wanted.begin(), wanted.end())) << "preset " << int(preset);
      const auto sector = r.client.read_preset_iir(preset);
      ASSERT_TRUE(sector) << sector.error().display();
      ASSERT_TRUE(sector->is_complete());
      // The channel records are optional, and the is_complete assertion above is what makes
      // dereferencing them valid.
      for (const auto& record : sector->channels) {
        EXPECT_EQ(record->to_bytes(), emu::memory::unity_record()) << "preset " << int(preset);
      }
    }
  }
  // Preset 1 plays the flat equaliser; presets 2 and 3 hold the ±2 dB shelf in band 9.
  auto unit = demo.units[0].lock();
  // The DSP state must match the stored block of the active preset, which the status above reports
  // as 1.
  EXPECT_EQ(unit->dsp.input_eq, ampwire::eq::EqBlock::parse(*amplink::demo::demo_eq(1).to_block())->words);
  const auto shelf = std::get<ampwire::eq::EqBand>(amplink::demo::demo_eq(3).sections[8]);
  EXPECT_EQ(shelf.kind, ampwire::eq::EqBandType::ShelfHi);
  EXPECT_DOUBLE_EQ(shelf.gain_db, -2.0);
}

// For a first-generation unit the builder stores the equalisers and the name in EEPROM, and the
// test reads them there directly before identifying the unit through the client.
TEST(DemoUnits, FirstGenerationUnitsCarryTheirEqualiserAndNameInEeprom) {
  auto clock = std::make_shared<base::VirtualClock>();
  const auto products = select_products("tolve,7qx", catalogue());
  const std::vector<std::string> gen1{"7qx"};
  auto demo = build_units(products, gen1, clock);
  ASSERT_EQ(demo.units.size(), 2u);
  {
    // The braces limit the life of this handle: it is gone before the client further down drives
    // the same unit.
    auto unit = demo.units[1].lock();
    EXPECT_EQ(unit->config.first_gen_protocol, 1);
    for (std::uint8_t preset = 1; preset <= 3; ++preset) {
      const auto wanted = *amplink::demo::demo_eq(preset).to_block();
      // The blocks lie back to back, 256 bytes each: preset 1 at 0xB00, preset 2 at 0xC00 and
      // preset 3 at 0xD00.
      EXPECT_EQ(unit->eeprom.read(static_cast<std::uint16_t>(0xA00 + 0x100 * preset), 256),
                std::vector(wanted.begin(), wanted.end()))
          << "preset " << int(preset);
    }
    // The name field is 32 bytes long from 0x30. Demo_7QX takes eight of them and the remaining 24
    // must be zero.
    auto name = unit->eeprom.read(0x30, 32);
    EXPECT_EQ(std::string(name.begin(), name.begin() + 8), "Demo_7QX");
    EXPECT_TRUE(std::all_of(name.begin() + 8, name.end(), [](std::uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(demo.units[0].lock()->config.first_gen_protocol, 0);

  Reader r(clock, demo.units[1]);
  const auto identity = r.client.identify();
  ASSERT_TRUE(identity) << identity.error().display();
  EXPECT_TRUE(r.client.first_generation());
  EXPECT_EQ(identity->serial, "DEMO-7QX-2");
  EXPECT_EQ(identity->variant.kind(), ampwire::model::ProductVariant::Kind::Fa501);
  const speaker_system::DspModel family[] = {speaker_system::DspModel::Fa501};
  EXPECT_EQ(amplink::write_refusal_for(*identity, family), std::nullopt) << identity->info.bundle.display();

  // A name longer than the field keeps its first 32 bytes.
  auto unit = amplink::demo::fa253(ampwire::emulator::config::EmulatorConfig::gen1(), "LONG", clock);
  // Forty characters fill the field completely, so the stored name has no terminating zero and a
  // reader has to stop at 32 bytes.
  const std::string long_name(40, 'x');
  ASSERT_TRUE(amplink::demo::program_gen1(unit, long_name));
  EXPECT_EQ(unit.eeprom.read(0x30, 32), std::vector<std::uint8_t>(32, 'x'));
}

TEST(DemoUnits, TheInstallationConfigurationCarriesTheBaseAsItIs) {
  model::BasePreset base;
  // Channels are numbered from 1 while the array counts from 0, hence i + 1.
  for (std::uint8_t i = 0; i < 3; ++i) base.channels[i] = model::BaseChannel::pass_through(i + 1);
  // The five coefficients all differ, so an exchange of two of them or a change of sign convention
  // on the way would show in the comparison.
  base.channels[0].sections[0] = {0.5, 0.25, 0.125, 0.1, -0.2};
  base.channels[0].gain_db = -3.5;
  base.channels[0].delay_samples = 17;
  base.channels[2].invert = true;
  const auto config = amplink::demo::hfd_config(base);
  ASSERT_TRUE(config.iir);
  ASSERT_EQ(config.iir->channels.size(), 3u);
  EXPECT_EQ(config.iir->channels[0].biquads, base.channels[0].sections);
  EXPECT_DOUBLE_EQ(config.iir->channels[0].gain_db, -3.5);
  EXPECT_EQ(config.iir->channels[0].delay_samples, 17u);
  EXPECT_TRUE(config.iir->channels[2].invert);
  // The base has no FIR yet, and the configuration leaves unset what the base does not supply.
  EXPECT_FALSE(config.fir);
  EXPECT_FALSE(config.eq);
  EXPECT_FALSE(config.project_name);

  // The first channel has no filter and the second has one, so the comparison also covers the
  // place of the empty entry.
  base.fir = ampwire::fir::FirConfig::channels({std::nullopt, ampwire::fir::FirFilter{{1.0, 0.5}, "w.txt", true}});
  EXPECT_EQ(amplink::demo::hfd_config(base).fir, base.fir);
}

}  // namespace
