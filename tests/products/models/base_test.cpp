/*
 * Checks how models::Base turns an amplifier's slot and preset into an align::Encoder, or into a
 * refusal worded in several languages. The helpers load a model directory held in memory, take its
 * embedded base and ask it for encoders, while own_image rebuilds one slot's program straight from
 * its project as a reference. The Base keeps its answers, encoders and refusals alike, so the
 * tests follow kept() from request to request and the order of the requests matters. The last
 * tests cover a Base read from a project file, a model without slots and a project that does not
 * parse.
 */
#include "products/models/base.hpp"

#include <gtest/gtest.h>

#include "design/hfd/base.hpp"
#include "design/hfd/parse.hpp"
#include "directories.hpp"

namespace {

using models_test::edited_toml;

models::ModelRef loaded(const models_test::Directory& directory) {
  auto model = directory.load();
  EXPECT_TRUE(model.has_value()) << model.error();
  // A failed load marks the test as failed without stopping it, so the caller then receives a null
  // model.
  return model ? *model : nullptr;
}

models::Base base_of(const models::ModelRef& model) {
  auto base = models::Base::embedded(model);
  EXPECT_TRUE(base.has_value()) << base.error().en;
  return std::move(*base);
}

// Goes through encoder(), so asking for a refusal leaves a kept answer just as a direct request
// does. An unexpected success comes back as "an encoder", which keeps the failed comparison
// readable.
std::string refusal(models::Base& base, std::optional<std::size_t> slot, std::uint8_t preset) {
  auto e = base.encoder(slot, preset);
  return e ? std::string("an encoder") : e.error().en;
}

// What the slot's own project gives without the Base: read, resolved for the slot's outputs,
// encoded at the base level.
std::vector<std::uint8_t> own_image(const speaker_system::Slot& slot, std::uint8_t project_preset) {
  auto project = hfd::parse::parse_bytes(std::span<const std::uint8_t>(slot.base));
  // Held in a local because resolve receives only a span onto the roles.
  const auto roles = slot.roles();
  auto preset = hfd::base::resolve(*project, project_preset, std::span<const model::Role>(roles));
  // The false matches the setting a new Base starts with, so both images are made for the same
  // firmware.
  auto encoder = align::Encoder::with_firmware(std::move(*preset), false);
  return encoder->compose(0, align::SubKind::Normal, 0.0)->image;
}

TEST(ModelsBase, EachPlaceGetsTheEncoderOfItsOwnBase) {
  const auto model = loaded(models_test::sound());
  auto base = base_of(model);
  // The slots run head-left, sub-left, head-right, sub-right: the heads share project 0 and the
  // subs project 1. others() counts the projects beyond the first, hence one.
  EXPECT_EQ(base.slot_bases(), (std::vector<std::size_t>{0, 1, 0, 1}));
  EXPECT_EQ(base.others().size(), 1u);
  EXPECT_EQ(base.speaker_model(), model);
  EXPECT_FALSE(base.file());

  for (std::size_t slot : {0u, 1u, 3u}) {
    SCOPED_TRACE(slot);
    auto encoder = base.encoder(slot, 1);
    ASSERT_TRUE(encoder.has_value()) << encoder.error().en;
    auto program = encoder->get().compose(0, align::SubKind::Normal, 0.0);
    ASSERT_TRUE(program.has_value()) << program.error().en;
    // Project preset 1 fits both bases: the head base offers only preset 1, and the sub base is
    // read from preset 1 by its "from".
    EXPECT_EQ(program->image, own_image(model->system.slots[slot], 1));
  }
  // Asked again, the same encoder is handed out.
  EXPECT_EQ(&base.encoder(1, 1)->get(), &base.encoder(1, 1)->get());
  // Three entries for slots 0, 1 and 3: slots 1 and 3 share a project, yet each slot has its own
  // entry.
  EXPECT_EQ(base.kept(), 3u);

  // The subs' base serves presets 1 and 2 from project preset 1: kept under the played preset.
  auto second = base.encoder(1, 2);
  ASSERT_TRUE(second.has_value()) << second.error().en;
  EXPECT_EQ(second->get().base().preset, 1);
  EXPECT_NE(&second->get(), &base.encoder(1, 1)->get());
  EXPECT_EQ(base.kept(), 4u);
}

TEST(ModelsBase, RefusalsAreKeptLikeEncoders) {
  auto base = base_of(loaded(models_test::sound()));
  EXPECT_EQ(refusal(base, std::nullopt, 1),
            "the amplifier has no place in the BrevalOrne 2.2: its base configuration is not known");
  EXPECT_EQ(base.encoder(std::nullopt, 1).error().fr,
            "l'ampli n'a pas de place dans la BrevalOrne 2.2\u00a0: sa configuration de base n'est pas connue");
  EXPECT_EQ(refusal(base, 9, 1), "unknown slot 9");
  EXPECT_EQ(base.encoder(9, 1).error().de, "unbekannter Platz 9");
  // The wording follows the base's preset list: the sub base offers 1 and 2 and gets the plural
  // text, the head base below offers only 1 and gets the singular one.
  EXPECT_EQ(refusal(base, 1, 3),
            "the amplifier plays preset 3, while only presets 1, 2 of the BrevalOrne are meant for the application; "
            "switch it back to one of them to set the sub");
  EXPECT_EQ(refusal(base, 0, 2),
            "the amplifier plays preset 2, while only preset 1 of the BrevalOrne is meant for the application; switch "
            "it back to preset 1 to set the sub");
  EXPECT_EQ(base.encoder(0, 2).error().fr,
            "l'ampli joue le preset 2, alors que seul le preset 1 de la BrevalOrne est prévu pour l'application\u00a0; "
            "remettez-le sur le preset 1 pour régler le sub");
  // Seven requests so far, but four distinct pairs of slot and preset: (none, 1), (9, 1), (1, 3)
  // and (0, 2).
  EXPECT_EQ(base.kept(), 4u);
  EXPECT_EQ(refusal(base, 9, 1), "unknown slot 9");
  EXPECT_EQ(base.kept(), 4u);

  // A firmware with a global delay changes the limits: every kept answer is forgotten.
  base.set_firmware_global_delay(false);
  // The setting was already false, so nothing changes and nothing is dropped.
  EXPECT_EQ(base.kept(), 4u);
  base.set_firmware_global_delay(true);
  EXPECT_EQ(base.kept(), 0u);
  auto encoder = base.encoder(1, 1);
  ASSERT_TRUE(encoder.has_value()) << encoder.error().en;
  EXPECT_EQ(encoder->get().layout().max_delay, 1000u);
  EXPECT_EQ(base.kept(), 1u);
}

TEST(ModelsBase, APlaceWithoutSubCountsFromTheSubOfItsSide) {
  // The sub project delays its outputs by 320 µs: 30 samples.
  auto base = base_of(loaded(models_test::sound()));
  // 320 µs at 93750 Hz is 0.00032 × 93750 = 30 samples. The heads' own chains are delayed by only
  // 64 and 100 µs, so the 30 of slots 0 and 2 comes from the subs.
  EXPECT_EQ(base.encoder(1, 1)->get().layout().base_delay, 30u);
  EXPECT_EQ(base.encoder(0, 1)->get().layout().base_delay, 30u);
  EXPECT_EQ(base.encoder(2, 1)->get().layout().base_delay, 30u);

  // With the left sub moved to the right, the left head has no sub on its side and keeps its own.
  std::string toml = models_test::model_toml();
  // edited_toml replaces the first match only, so each pass moves one of the left sub's two
  // outputs. The pattern fits no other slot, because the others write side and way on one line.
  for (int i = 0; i < 2; ++i) toml = edited_toml("side = \"left\"\nway = \"sub\"", "side = \"right\"\nway = \"sub\"", toml);
  auto lone = base_of(loaded(models_test::sound(toml)));
  EXPECT_EQ(lone.encoder(0, 1)->get().layout().base_delay, 0u);
  EXPECT_EQ(lone.encoder(2, 1)->get().layout().base_delay, 30u);
}

TEST(ModelsBase, OneBaseForEveryPlace) {
  // Two heads whose bases name one file: a single project, and a place that is unknown or not
  // given is answered as the first.
  std::string toml = R"(name = "Duo"
variant = "1"
version = "1"
canonical_name = "Duo"
name_patterns = ["duo"]
[bases.a]
file = "head.xml"
presets = [1]
[bases.b]
file = "copy.xml"
presets = [1]
[[slots]]
id = "left"
amp = "FA253"
base = "a"
outputs = [{ side = "left", way = "woofer", driver = "wl" }, { side = "left", way = "tweeter", driver = "tl" },
           { side = "left", way = "woofer", driver = "wl" }]
[[slots]]
id = "right"
amp = "FA253"
base = "b"
outputs = [{ side = "right", way = "woofer", driver = "wr" }, { side = "right", way = "tweeter", driver = "tr" },
           { side = "right", way = "woofer", driver = "wr" }]
)";
  const models_test::Directory directory{
      {{"model.toml", toml}, {"head.xml", models_test::head_project()}, {"copy.xml", models_test::head_project()}}};
  auto base = base_of(loaded(directory));
  EXPECT_TRUE(base.others().empty());
  // The two files differ in name but not in content, and that makes them one project, numbered 0
  // for both slots.
  EXPECT_EQ(base.slot_bases(), (std::vector<std::size_t>{0, 0}));
  const align::Encoder* first = &base.encoder(0, 1)->get();
  EXPECT_EQ(&base.encoder(7, 1)->get(), first);
  EXPECT_EQ(&base.encoder(std::nullopt, 1)->get(), first);
  EXPECT_EQ(base.kept(), 1u);
  // Slot 1 does exist, so it gets an encoder of its own even though the project is the same.
  EXPECT_NE(&base.encoder(1, 1)->get(), first);
}

TEST(ModelsBase, AProjectFileChosenByTheAdministrator) {
  test_support::TempFolder folder{"models-base"};
  const auto path = folder / "monitor.xml";
  test_support::write_file(path, hfd_test::fixture("monitor_fa253.xml"));
  auto base = models::Base::from_file(path);
  ASSERT_TRUE(base.has_value()) << base.error().en;
  EXPECT_EQ(base->file(), path);
  EXPECT_FALSE(base->speaker_model());
  EXPECT_TRUE(base->slot_bases().empty());

  // A file has no places: the slot plays no part in the answer.
  auto encoder = base->encoder(std::nullopt, 1);
  ASSERT_TRUE(encoder.has_value()) << encoder.error().en;
  EXPECT_EQ(&base->encoder(3, 1)->get(), &encoder->get());
  EXPECT_EQ(refusal(*base, 3, 2), "Preset 2 of the amplifier is not in the base configuration.");
  EXPECT_EQ(base->encoder(std::nullopt, 2).error().nb, "Forsterkerens preset 2 finnes ikke i grunnkonfigurasjonen.");
  // Two entries, one per preset: the slot is left out of the key, so (3, 2) and (none, 2) meet in
  // the same refusal.
  EXPECT_EQ(base->kept(), 2u);

  auto missing = models::Base::from_file(folder / "none.xml");
  EXPECT_FALSE(missing.has_value());
}

TEST(ModelsBase, AModelWithoutPlaces) {
  auto empty = std::make_shared<models::SpeakerModel>();
  auto base = models::Base::embedded(empty);
  ASSERT_FALSE(base.has_value());
  EXPECT_EQ(base.error(), i18n::Message("Le modèle n'a pas d'ampli.", "The model has no amplifier.",
                                        "Das Modell hat keinen Verstärker.", "Modellen har ingen forsterker."));
  // A base that does not read is the reader's refusal.
  auto broken = std::make_shared<models::SpeakerModel>();
  // One slot is enough to get past the "no amplifier" refusal, so that the unclosed tag below
  // reaches the project reader.
  broken->system.slots.resize(1);
  broken->system.slots[0].base = {'<', 'x'};
  EXPECT_FALSE(models::Base::embedded(broken).has_value());
}

}  // namespace
