// Link errors: the conversion of every protocol error, the four-language messages with their
// details and item names, and the guard's templates.
#include "link/error.hpp"

#include <gtest/gtest.h>

namespace {

using ampwire::error::Error;
using ampwire::status::ProtectedItem;
using amplink::ErrorKind;
using amplink::LinkError;
using amplink::OpKind;

// Pins both the number and the name of each operation kind. A kind's position in the names table
// is its enumerator value, so inserting one in the middle shifts those after it and fails here.
TEST(OpKinds, TwentyThreeKindsWithTheirIndicesAndNames) {
  ASSERT_EQ(amplink::OP_KINDS.size(), 23u);
  const std::string_view names[] = {"Refresh",      "ReadStatus",   "ReadService", "Unlock",      "Volume",
                                    "GlobalMute",   "ChannelMute",  "Mutes",       "Input",       "ReadInputEq",
                                    "WriteInputEq", "EqActive",     "VolumeOffset", "Settings",   "ReadPresetIir",
                                    "Upload",       "Reload",       "SelectPreset", "ProjectName", "FirEnabled",
                                    "Identify",     "InstallBase",  "Logo"};
  for (std::size_t i = 0; i < 23; ++i) {
    EXPECT_EQ(static_cast<std::size_t>(amplink::OP_KINDS[i]), i);
    EXPECT_EQ(amplink::name(amplink::OP_KINDS[i]), names[i]);
  }
  // Formatting a kind with fmt must give the same text as name().
  EXPECT_EQ(fmt::format("{}", OpKind::WriteInputEq), "WriteInputEq");
}

// Converts one example of each protocol error. Several errors share a link kind: a setting not
// applied, a failed verification and a failed flash write all become NotVerified, and both
// timeouts become Timeout. The original text survives in detail, which is how the merged cases can
// still be told apart.
TEST(LinkErrors, EveryProtocolErrorMapsToItsKindWithItsTextAsDetail) {
  struct Case {
    Error error;
    ErrorKind kind;
  };
  const Case cases[] = {
      {Error::out_of_range("preset", 4.0), ErrorKind::Invalid},
      {Error::invalid_argument("bad"), ErrorKind::Invalid},
      {Error::refused("no"), ErrorKind::Refused},
      {Error::Timeout{"05 01", 0x05}, ErrorKind::Timeout},
      {Error::NotResponding{3}, ErrorKind::NotResponding},
      {Error::LoadTimeout{std::chrono::seconds(10)}, ErrorKind::Timeout},
      {Error::Disconnected{}, ErrorKind::Disconnected},
      {Error::transport("pipe"), ErrorKind::Other},
      {Error::protocol("short"), ErrorKind::Other},
      {Error::NotApplied{{3, 4}}, ErrorKind::NotVerified},
      {Error::VerifyFailed{0x30, "x"}, ErrorKind::NotVerified},
      {Error::FlashWriteFailed{0x24000}, ErrorKind::NotVerified},
      {Error::BusFailure{2}, ErrorKind::Other},
      {Error::Bootloader{}, ErrorKind::Bootloader},
      {Error::ModelMismatch{ampwire::model::Model::Zev3_213, 33}, ErrorKind::Unsupported},
      {Error::unsupported("no FIR"), ErrorKind::Unsupported},
      {Error::Locked{ProtectedItem::Equalizer}, ErrorKind::Locked},
      {Error::NotFound{"emulator:2"}, ErrorKind::NotFound},
      {Error::Io{std::make_error_code(std::errc::io_error)}, ErrorKind::Other},
  };
  // The row count is tied to the number of variant alternatives, so a new protocol error fails
  // this test until it is given a row and a kind.
  ASSERT_EQ(std::size(cases), std::variant_size_v<Error::Variant>);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    // Equal counts would not reveal a row entered twice in place of another. Requiring each row's
    // index to match its place does.
    ASSERT_EQ(c.error.index(), i) << "the table follows the variant order";
    const LinkError e(c.error);
    EXPECT_EQ(e.kind, c.kind) << c.error.debug();
    EXPECT_EQ(e.detail, c.error.display());
    // A converted error carries no guard reason, and the protected item is filled in for the
    // Locked kind alone.
    EXPECT_FALSE(e.reason);
    EXPECT_EQ(e.item.has_value(), c.kind == ErrorKind::Locked);
  }
  const LinkError locked(Error::Locked{ProtectedItem::Equalizer});
  EXPECT_EQ(locked.item, ProtectedItem::Equalizer);
  EXPECT_EQ(locked.kind_text(), "Locked(Equalizer)");

  // Other quotes the protocol text; NotFound and Disconnected ignore their detail.
  const LinkError io(Error::protocol("reply code 0x07"));
  EXPECT_EQ(io.message().en, "Amplifier error: " + Error::protocol("reply code 0x07").display());
  // French typography puts a no-break space before the colon, so the escape belongs to the
  // expected text and an ordinary space would not match.
  EXPECT_EQ(io.message().fr, "Erreur de l'amplificateur\u00A0: " + io.detail);
  EXPECT_EQ(LinkError(Error::NotFound{"x"}).message(),
            i18n::Message("L'amplificateur n'est plus branché.", "The amplifier is no longer attached.",
                          "Der Verstärker ist nicht mehr angeschlossen.", "Forsterkeren er ikke lenger koblet til."));
  EXPECT_EQ(LinkError(Error::Disconnected{}).message().en, "The amplifier was disconnected.");
}

// Covers the sentences that are completed with a variable part: the name of the protected item for
// Locked, the detail for OpenFailed and Unsupported. The item's name is translated with its
// article and grammatical form, so it cannot be swapped for a bare noun.
TEST(LinkErrors, MessagesWeaveInTheDetailOrTheProtectedItem) {
  const auto locked = LinkError::locked(ProtectedItem::Equalizer, "locked").message();
  EXPECT_EQ(locked, i18n::Message(
                        "L'amplificateur est protégé par un mot de passe\u00A0: déverrouillez-le pour modifier "
                        "l'égaliseur d'entrée.",
                        "The amplifier is password-protected: unlock it to change the input EQ.",
                        "Der Verstärker ist passwortgeschützt: Entsperren Sie ihn, um den Eingangs-Equalizer zu ändern.",
                        "Forsterkeren er passordbeskyttet: lås den opp for å endre inngangs-EQ-en."));
  // An empty detail changes nothing here, because the Locked sentence is built from the item and
  // not from the detail.
  EXPECT_EQ(LinkError::locked(ProtectedItem::Routing, "").message().de,
            "Der Verstärker ist passwortgeschützt: Entsperren Sie ihn, um das Routing zu ändern.");

  // The braces in the detail check that it goes in as plain text. Treated as part of a format
  // string, {x} would be read as a replacement field.
  const auto open = LinkError(ErrorKind::OpenFailed, "transport error: busy {x}").message();
  for (const auto& text : {open.fr, open.en, open.de, open.nb}) {
    EXPECT_NE(text.find("(transport error: busy {x})"), std::string::npos) << text;
  }
  EXPECT_TRUE(open.en.starts_with("Cannot open the amplifier (transport error: busy {x}). Close Hypex"));

  // The detail brings its own full stop and the template adds none, so the message ends with
  // exactly one.
  const auto unsupported = LinkError(ErrorKind::Unsupported, "Writes refused: x.").message();
  EXPECT_EQ(unsupported.en, "Not supported by this amplifier: Writes refused: x.");
  EXPECT_EQ(unsupported.nb, "Støttes ikke av denne forsterkeren: Writes refused: x.");

  // The factories write their own English detail: the kind's name for busy, the operation number
  // and the waiting time with its unit for no_result, and the path for not_attached.
  EXPECT_EQ(LinkError::busy(OpKind::Upload).detail, "Upload is still running");
  EXPECT_EQ(LinkError::no_result(7, std::chrono::seconds(10)).detail, "operation 7: no result within 10s");
  EXPECT_EQ(LinkError::not_attached("emulator:3").detail, "emulator:3 is not attached");
}

// A guard's reason is a phrase in four languages with neither capital nor full stop; the template
// of the operation supplies the opening words and the stop. Upload and Settings share one
// template, while Reload and SelectPreset have their own. The detail repeats the English sentence
// in full.
TEST(LinkErrors, GuardRefusalsTakeTheTemplateOfTheirOperation) {
  const i18n::Message refusal("raison", "reason", "Grund", "grunn");
  struct Case {
    OpKind kind;
    i18n::Message expected;
  };
  const Case cases[] = {
      {OpKind::Reload, {"Rechargement refusé\u00A0: raison.", "Reload refused: reason.", "Neuladen verweigert: Grund.",
                        "Ny innlasting avvist: grunn."}},
      {OpKind::SelectPreset, {"Changement de preset refusé\u00A0: raison.", "Preset selection refused: reason.",
                              "Presetwahl verweigert: Grund.", "Valg av preset avvist: grunn."}},
      {OpKind::Upload, {"Envoi refusé\u00A0: raison.", "Upload refused: reason.", "Übertragung verweigert: Grund.",
                        "Overføring avvist: grunn."}},
      {OpKind::Settings, {"Envoi refusé\u00A0: raison.", "Upload refused: reason.", "Übertragung verweigert: Grund.",
                          "Overføring avvist: grunn."}},
  };
  for (const auto& c : cases) {
    const auto e = LinkError::guard(c.kind, refusal);
    EXPECT_EQ(e.kind, ErrorKind::Guard);
    EXPECT_EQ(e.detail, c.expected.en);
    EXPECT_EQ(e.message(), c.expected);
  }
  // Without a reason, the generic guard texts with the detail.
  const LinkError bare(ErrorKind::Guard, "no reference");
  // Here the text is the detail as given, and the template adds no full stop after it.
  EXPECT_EQ(bare.message().en, "Refused by the check of what is written: no reference");
  EXPECT_EQ(bare.message().fr, "Refusé par le contrôle des envois\u00A0: no reference");
}

// Covers the text forms that show the error's structure instead of a sentence for the user. A lost
// connection embeds the complete debug text of the error that caused it, while the two other
// reasons are a bare word.
TEST(LinkErrors, TextForms) {
  const auto e = LinkError::not_connected();
  EXPECT_EQ(e.debug(), "LinkError { kind: NotConnected, detail: \"the device is not connected\", reason: None }");
  EXPECT_EQ(amplink::DisconnectReason{amplink::DisconnectReason::Requested{}}.text(), "Requested");
  EXPECT_EQ(amplink::DisconnectReason{amplink::DisconnectReason::Released{}}.text(), "Released");
  EXPECT_EQ(amplink::DisconnectReason{amplink::DisconnectReason::Lost{LinkError::device_gone()}}.text(),
            "Lost(LinkError { kind: Disconnected, detail: \"the device is no longer attached\", reason: None })");
}

}  // namespace
