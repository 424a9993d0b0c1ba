// Base installation and the display logo: where a base may be installed, the configuration a
// place's project gives, the upload over an emulated unit, and the logo's retries of the display
// module's bootloader and of whole passes, in virtual time.
#include "link/install.hpp"

#include <gtest/gtest.h>

#include "catalogue.hpp"
#include "design/hfd/fixtures.hpp"
#include "link/content.hpp"
#include "link/demo.hpp"
#include "link/ops.hpp"

namespace {

using namespace amplink;
namespace emu = ampwire::emulator;
using Client = ampwire::client::Zev3<emu::SharedEmulator>;
using speaker_system::DspModel;
using Kind = ampwire::model::ProductVariant::Kind;
using link_test::catalogue;

// The error's own text, without the kind's heading.
std::string text_of(const ampwire::error::Error& e) {
  // Cuts at the first ": " only, so a colon later in the message survives. A text without that
  // separator is returned whole.
  const auto shown = e.display();
  const auto colon = shown.find(": ");
  return colon == std::string::npos ? shown : shown.substr(colon + 2);
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A three-way monitor on an FA253 (presets 1 and 2 of the base, both built from the project's
// preset 1) and a sub on an FA50x.
models::ModelRef monitor() {
  auto m = std::make_shared<models::SpeakerModel>();
  m->name = "Monitor";
  m->variant = "2";
  m->version = "1.0";
  speaker_system::Slot three;
  three.id = "monitor";
  three.model = DspModel::Fa253;
  three.base = bytes_of(hfd_test::fixture("monitor_fa253.xml"));
  // Both presets of the amplifier are served from preset 1 of the project, because source fixes
  // which one is read. The configuration test removes source to show that preset 2 then cannot be
  // found.
  three.presets = {1, 2};
  three.source = 1;
  three.outputs = {{speaker_system::Side::Both, speaker_system::Way::Woofer, "w"},
                   {speaker_system::Side::Both, speaker_system::Way::Tweeter, "t"},
                   {speaker_system::Side::Both, speaker_system::Way::Woofer, "w"}};
  speaker_system::Slot sub;
  sub.id = "sub";
  sub.model = DspModel::Fa50x;
  sub.outputs = {{speaker_system::Side::Both, speaker_system::Way::Sub, "s"},
                 {speaker_system::Side::Both, speaker_system::Way::Sub, "s"}};
  m->system.slots = {three, sub};
  return m;
}

// One emulated unit with a client attached. The clock is declared before the demo units because
// their initialiser uses it, and the same clock goes to the client, so pauses and timeouts advance
// virtual time for both sides and the tests do not really wait.
struct InstallUnit {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  demo::DemoUnits demo;
  std::optional<Client> client;
  std::vector<ampwire::client::Progress> progress;

  explicit InstallUnit(bool display = false, ampwire::client::Timing timing = {})
      : demo(demo::build_units(demo::select_products("tolve", catalogue()), {}, clock)) {
    // Has to be set before identify(), because the client remembers from then on whether a display
    // is there. One test changes it afterwards to make the client's knowledge out of date.
    demo.units[0].lock()->config.display_module = display ? 1 : 0;
    client.emplace(demo.units[0], demo.units[0].lock()->descriptor().model, timing, *clock);
    EXPECT_TRUE(client->identify());
  }
  emu::Emulator& emulator() { return *demo.units[0].lock(); }
  // Counts everything the unit has received, including the requests of identify() in the
  // constructor. Tests that expect no traffic therefore compare with a count taken beforehand.
  std::size_t sent() { return emulator().received.size(); }
  // Counts requests whose first two bytes are 08 and the given sub-command. A request whose reply
  // is garbled counts too, since the unit did receive it.
  std::size_t sent(std::uint8_t sub) {
    return static_cast<std::size_t>(std::ranges::count_if(emulator().received, [&](const auto& r) {
      return r.bytes[0] == 0x08 && r.bytes[1] == sub;
    }));
  }
  // Runs the operation through worker::execute directly, without check_content, so a model that is
  // not registered can be installed here. Progress reports are appended over successive runs and
  // not cleared.
  worker::Result<OpOutput> run(const Op& op) {
    const auto descriptor = emulator().descriptor();
    return worker::execute(*client, descriptor, std::vector{DspModel::Fa253}, op,
                           [&](const ampwire::client::Progress& p) { progress.push_back(p); });
  }
  // Garbles the replies to 08 `sub`: the first `skip` matching requests are answered normally, the
  // next `times` are not. Skip 4 and times 1 spoil only the fifth.
  void fault(std::uint8_t sub, std::uint32_t skip, std::uint32_t times) {
    emulator().faults.push_back(
        {emu::fault::FaultKind::Kind::GarbledReply, skip, times, 0x08, sub});
  }
};

ampwire::logo::LogoImage picture(std::size_t size = ampwire::logo::LOGO_BYTES) {
  std::vector<std::uint8_t> bytes(size);
  // The product is cut to a byte, so the bytes vary through the picture: index 37 gives 259,
  // stored as 3.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  return ampwire::logo::LogoImage(std::move(bytes));
}

TEST(InstallBase, ThePlaceIsFoundOrRefusedInFourLanguages) {
  const auto model = monitor();
  const std::vector<models::ModelRef> registered{model};
  // Has the same contents at another address. The registry compares the model's identity, not its
  // fields, so this copy is refused like an unknown model.
  const auto copy =
      std::make_shared<models::SpeakerModel>(*model);  // equal, but not the registered one
  struct Case {
    const models::SpeakerModel* model;
    std::size_t slot;
    std::uint8_t preset;
    std::optional<DspModel> unit;
    std::vector<models::ModelRef> list;
    i18n::Message reason;
  };
  const i18n::Message not_a_model{
      "cette configuration n'est pas celle d'un modèle de l'application",
      "this configuration is not one of a model of the application",
      "diese Konfiguration gehört zu keinem Modell der Anwendung",
      "denne konfigurasjonen hører ikke til noen av appens modeller"};
  const Case cases[] = {
      {copy.get(), 0, 1, DspModel::Fa253, registered, not_a_model},
      {model.get(), 0, 1, DspModel::Fa253, {}, not_a_model},
      {nullptr, 0, 1, DspModel::Fa253, registered, not_a_model},
      // An index equal to the count is no place either.
      {model.get(),
       2,
       1,
       DspModel::Fa253,
       registered,
       {"la Monitor 2 v1.0 n'a pas d'ampli n°\u00A02",
        "the Monitor 2 v1.0 has no amplifier number 2",
        "die Monitor 2 v1.0 hat keinen Verstärker Nr. 2",
        "Monitor 2 v1.0 har ingen forsterker nr. 2"}},
      {model.get(),
       0,
       3,
       DspModel::Fa253,
       registered,
       {"le preset 3 ne fait pas partie de la configuration de base",
        "preset 3 is not part of the base configuration",
        "das Preset 3 gehört nicht zur Grundkonfiguration",
        "preset 3 er ikke en del av grunnkonfigurasjonen"}},
      {model.get(),
       0,
       1,
       DspModel::Fa50x,
       registered,
       {"cet ampli n'est pas un FA253", "this amplifier is not an FA253",
        "dieser Verstärker ist kein FA253", "denne forsterkeren er ikke en FA253"}},
      {model.get(),
       0,
       1,
       std::nullopt,
       registered,
       {"cet ampli n'est pas un FA253", "this amplifier is not an FA253",
        "dieser Verstärker ist kein FA253", "denne forsterkeren er ikke en FA253"}},
      // A one-output FA501 unit is not a two-output FA50x place.
      {model.get(),
       1,
       1,
       DspModel::Fa501,
       registered,
       {"cet ampli n'est pas un FA50x", "this amplifier is not an FA50x",
        "dieser Verstärker ist kein FA50x", "denne forsterkeren er ikke en FA50x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason.en);
    // The unit's family is optional, and an unknown family is refused with the same message as a
    // wrong one.
    const auto got = worker::registry_slot(c.model, c.slot, c.preset, c.unit, c.list);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.reason);
  }
  // Slots count from 0, so this is the sub amplifier. Its slot sets no preset list of its own and
  // accepts preset 3, which the monitor's list of 1 and 2 does not. The result points into the
  // registered model itself, not at a copy.
  const auto found = worker::registry_slot(model.get(), 1, 3, DspModel::Fa50x, registered);
  ASSERT_TRUE(found) << found.error().en;
  EXPECT_EQ(*found, &model->system.slots[1]);
}

TEST(InstallBase, TheUnitsFamilyComesFromItsModuleVariant) {
  ampwire::client::Identity identity;
  const std::pair<ampwire::model::ProductVariant, std::optional<DspModel>> cases[] = {
      {Kind::Fa503, DspModel::Fa50x},    {Kind::Fa502, DspModel::Fa50x},
      {Kind::Fa501, DspModel::Fa501},    {Kind::Fa253, DspModel::Fa253},
      {Kind::OemZev3_213, std::nullopt}, {Kind::Fa252, std::nullopt},
  };
  // Only the variant changes between the cases, so it alone decides the family. The two variants
  // without a family give an empty result, which registry_slot then refuses for any place.
  for (const auto& [variant, family] : cases) {
    identity.variant = variant;
    EXPECT_EQ(worker::unit_dsp_model(identity), family) << variant.name();
  }
  EXPECT_EQ(worker::unit_dsp_model(std::nullopt), std::nullopt);
}

TEST(InstallBase, TheConfigurationComesFromThePlacesProject) {
  const auto model = monitor();
  // A copy of the slot, so the changes made below do not reach the model.
  auto place = model->system.slots[0];

  // The place's fixed project preset serves amplifier preset 2; no FIR, so a unit without FIR takes
  // it.
  auto config = worker::install_config(place, 2, false, false);
  ASSERT_TRUE(config) << config.error().display();
  ASSERT_TRUE(config->iir);
  EXPECT_EQ(config->iir->channels.size(), 3u);
  EXPECT_FALSE(config->fir);
  EXPECT_FALSE(config->eq);
  config = worker::install_config(place, 2, true, true);
  ASSERT_TRUE(config);
  ASSERT_TRUE(config->eq);
  // The two equalisers are compared as encoded blocks, the form a unit would receive.
  EXPECT_EQ(*config->eq->to_block(), *ampwire::eq::InputEq::hfd_default().to_block());

  // Without the fixed preset the project has no preset 2.
  place.source.reset();
  config = worker::install_config(place, 2, false, true);
  ASSERT_FALSE(config);
  EXPECT_TRUE(config.error().is<ampwire::error::Error::InvalidArgument>())
      << config.error().debug();

  // XML that breaks off inside its first tag. The parse failure has to come back as an invalid
  // argument, like the missing preset above.
  place.base = bytes_of("<project");
  config = worker::install_config(place, 1, false, true);
  ASSERT_FALSE(config);
  EXPECT_TRUE(config.error().is<ampwire::error::Error::InvalidArgument>())
      << config.error().debug();

  // A base with FIR filters needs a unit that has them.
  place.base = bytes_of(hfd_test::fixture("fir_fa253.xml"));
  for (auto& output : place.outputs) output.way = speaker_system::Way::Woofer;
  // Puts back the fixed project preset that was removed above, so the only difference between the
  // next two calls is whether the unit has FIR filters.
  place.source = 1;
  const auto with_fir = worker::install_config(place, 1, false, true);
  ASSERT_TRUE(with_fir) << with_fir.error().display();
  EXPECT_TRUE(with_fir->fir);
  const auto without = worker::install_config(place, 1, false, false);
  ASSERT_FALSE(without);
  EXPECT_TRUE(without.error().is<ampwire::error::Error::Unsupported>());
  EXPECT_EQ(text_of(without.error()), "the base needs FIR filters, which this unit does not have");
}

TEST(InstallBase, UploadsTheBaseWithTheDefaultEqualiser) {
  const auto model = monitor();
  InstallUnit u;
  // A slot index at the count fails before anything is sent.
  const auto before = u.sent();
  // The model has slots 0 and 1, so 2 is the first index out of range. The unchanged request count
  // shows that the failure comes before any write.
  auto missing = u.run(Op::InstallBase{2, model.get(), 2, false});
  ASSERT_FALSE(missing);
  EXPECT_EQ(text_of(missing.error()), "no such slot");
  EXPECT_EQ(u.sent(), before);

  auto installed = u.run(Op::InstallBase{0, model.get(), 2, true});
  ASSERT_TRUE(installed) << installed.error().display();
  const auto* out = std::get_if<OpOutput::Installed>(&installed->value);
  ASSERT_TRUE(out && out->report);
  EXPECT_FALSE(u.progress.empty());

  // Reads the equaliser back from the unit instead of trusting the install report, and from preset
  // 2, the one that was written.
  auto read = u.run(Op::ReadInputEq{2});
  ASSERT_TRUE(read) << read.error().display();
  const auto& block = *std::get<OpOutput::InputEq>(read->value).block;
  const auto expected = worker::eq_words(ampwire::eq::InputEq::hfd_default());
  ASSERT_TRUE(expected);
  std::vector<std::int32_t> words;
  // Joins the bands in order into one flat list, the layout in which eq_words gives the expected
  // default.
  for (const auto& band : block.words) words.insert(words.end(), band.begin(), band.end());
  EXPECT_EQ(words, *expected);
}

// These checks run before an operation is executed and must not send anything, which the request
// count confirms. The order of the refusals matters as well: the preset number comes before the
// registry, and a missing display before the question whose logo it is.
TEST(ContentChecks, InstallBaseAndLogoAreCheckedBeforeAnythingIsWritten) {
  const auto model = monitor();
  InstallUnit u(false);
  const worker::GuardMap guards;
  const auto before = u.sent();

  // A bad preset first; then no model of the application is registered in this edition.
  auto e =
      worker::check_content(*u.client, Op::InstallBase{0, model.get(), 4, false}, guards, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ErrorKind::Invalid);
  // The same model installs without trouble when run through execute. The check that it belongs to
  // the application is made only here, and it refuses with the Guard kind, not Invalid.
  e = worker::check_content(*u.client, Op::InstallBase{0, model.get(), 1, false}, guards, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ErrorKind::Guard);
  EXPECT_NE(e->message().en.find("this configuration is not one of a model of the application"),
            std::string::npos)
      << e->message().en;

  const auto logo = std::make_shared<const ampwire::logo::LogoImage>(picture());
  e = worker::check_content(*u.client, Op::Logo{logo}, guards, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ErrorKind::Unsupported);
  EXPECT_EQ(u.sent(), before);

  // With a display present the check gets past Unsupported and reaches the logo itself, which is
  // then refused as unknown.
  InstallUnit shown(true);
  e = worker::check_content(*shown.client, Op::Logo{logo}, guards, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->kind, ErrorKind::Guard);
  for (const auto* text : {"ce logo n'est pas celui d'un modèle de l'application",
                           "this logo is not one of a model of the application",
                           "dieses Logo gehört zu keinem Modell der Anwendung",
                           "denne logoen hører ikke til noen av appens modeller"}) {
    const auto m = e->message();
    // Each text has to appear in at least one of the four language fields; the loop does not check
    // that it is in the field of its own language.
    EXPECT_TRUE(m.fr.find(text) != std::string::npos || m.en.find(text) != std::string::npos ||
                m.de.find(text) != std::string::npos || m.nb.find(text) != std::string::npos)
        << text;
  }
}

TEST(Logo, RefusedBeforeTheDisplayIsTouched) {
  InstallUnit shown(true);
  const auto before = shown.sent();
  // One byte short of a full picture. The size is checked before any request, so the display is
  // not switched to its bootloader for an image that could not be completed.
  auto got = shown.run(Op::Logo{
      std::make_shared<const ampwire::logo::LogoImage>(picture(ampwire::logo::LOGO_BYTES - 1))});
  ASSERT_FALSE(got);
  EXPECT_EQ(text_of(got.error()), "logo blob is not 12 288 bytes");
  EXPECT_EQ(shown.sent(), before);

  InstallUnit bare(false);
  got = bare.run(Op::Logo{std::make_shared<const ampwire::logo::LogoImage>(picture())});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is<ampwire::error::Error::Refused>());
  EXPECT_EQ(text_of(got.error()), worker::NO_DISPLAY);
  // Only the bootloader request is counted here, not the whole traffic, so other requests before
  // the refusal would not fail the test.
  EXPECT_EQ(bare.sent(0x14), 0u);
}

TEST(Logo, TheBootloaderIsAskedTwiceAndAnAbandonedPassStartsAgain) {
  const auto logo = std::make_shared<const ampwire::logo::LogoImage>(picture());
  const auto records = logo->upload_records().size();

  // First 08 14 unanswered, the second taken; the pass breaks at record 5 once and is sent again
  // whole after the settle time.
  InstallUnit u(true);
  // Skip 0 spoils the first bootloader request. Skip 4 spoils the fifth record, so the first pass
  // ends with four records acknowledged.
  u.fault(0x14, 0, 1);
  u.fault(0x15, 4, 1);
  const auto start = u.clock->now();
  auto got = u.run(Op::Logo{logo});
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_TRUE(std::holds_alternative<OpOutput::Done>(got->value));
  // Both requests belong to the entry into the bootloader: one unanswered, one taken. The second
  // pass sends none, since a broken pass does not make the module enter its bootloader again.
  EXPECT_EQ(u.sent(0x14), 2u);
  // Five records went out in the first pass, the lost one included, and then the complete set. The
  // lost record is not repeated on its own.
  EXPECT_EQ(u.sent(0x15), records + 5);
  EXPECT_GE(u.clock->now() - start, 2 * ampwire::client::Timing{}.display_bootloader_pause);
  // Progress is reported for acknowledged records only: four from the first pass, then the count
  // starts again at 1 and runs to the end.
  ASSERT_EQ(u.progress.size(), 4 + records);
  EXPECT_EQ(u.progress[3].done, 4u);
  EXPECT_EQ(u.progress[4].done, 1u);
  EXPECT_EQ(u.progress.back().done, records);
  EXPECT_EQ(u.progress.back().total, records);
  EXPECT_EQ(u.progress.back().stage, "logo upload");
  // The permission to write to the display module is open only during the upload. It has to be
  // closed again after success as well as after the failures below, or later operations could
  // still reach the module.
  EXPECT_FALSE(u.client->gate().allowed(ampwire::client::Gate::Allowance::DisplayModule));

  // The module said it was there at attach but now answers 0 to both requests.
  InstallUnit twice(true);
  // Changed after identify(), so the client still believes in the display and gets as far as the
  // bootloader request. No record may follow when that is refused twice.
  twice.emulator().config.display_module = 0;
  got = twice.run(Op::Logo{logo});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is<ampwire::error::Error::Protocol>());
  EXPECT_EQ(text_of(got.error()),
            "display module did not enter its bootloader (08 14); is the OLED module present?");
  EXPECT_EQ(twice.sent(0x14), 2u);
  EXPECT_EQ(twice.sent(0x15), 0u);

  // One record of every pass is lost, never two in a row: three passes, then the advice.
  InstallUnit never(true);
  // The faults hit records 2, 4 and 6 of the whole traffic. Each pass gets one record through and
  // loses the next: 1 and 2, then 3 and 4, then 5 and 6. The good reply in between keeps the
  // timeouts from being consecutive, so the limit on passes ends the upload and not the limit on
  // timeouts.
  for (std::uint32_t skip : {1u, 3u, 5u}) never.fault(0x15, skip, 1);
  got = never.run(Op::Logo{logo});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is<ampwire::error::Error::Protocol>());
  EXPECT_EQ(text_of(got.error()),
            "logo upload failed after 3 passes; power-cycle the device, then retry");
  // A report with done equal to 1 marks the start of a pass, so this counts the passes.
  EXPECT_EQ(std::ranges::count_if(never.progress, [](const auto& p) { return p.done == 1; }), 3);
  EXPECT_FALSE(never.client->gate().allowed(ampwire::client::Gate::Allowance::DisplayModule));

  // A unit that stops answering ends the upload at once, without further passes.
  ampwire::client::Timing impatient;
  // With a limit of one, the first unanswered record already counts as a unit that has gone
  // silent. The error is then NotResponding instead of Protocol, and only that one record is sent.
  impatient.max_consecutive_timeouts = 1;
  InstallUnit gone(true, impatient);
  gone.fault(0x15, 0, emu::fault::ALWAYS);
  got = gone.run(Op::Logo{logo});
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().is<ampwire::error::Error::NotResponding>()) << got.error().debug();
  EXPECT_EQ(gone.sent(0x15), 1u);
  EXPECT_FALSE(gone.client->gate().allowed(ampwire::client::Gate::Allowance::DisplayModule));
}

}  // namespace
