/*
 * Checks the value types that describe a unit: its model, device type, protocol and firmware
 * versions, product variant and amplifier type. A raw byte or a version pair goes in, and the
 * tests compare the decoded value, its order or its text with literals. Model is the common key,
 * because the same firmware number or module byte means different things on Zev3_213 and Zev3_224.
 * Each test stands alone and shares no state with the others.
 */
#include <gtest/gtest.h>

#include "ampwire/model.hpp"

using namespace ampwire::model;

TEST(Model, TextsAndProductIds) {
  EXPECT_EQ(display(Model::Zev3_213), "ZEV3-213");
  EXPECT_EQ(display(Model::Zev3_224), "ZEV3-224");
  EXPECT_EQ(debug(Model::Zev3_213), "Zev3_213");
  EXPECT_EQ(debug(Model::Zev3_224), "Zev3_224");
  EXPECT_EQ(usb_product_id(Model::Zev3_213), 1000);
  EXPECT_EQ(usb_product_id(Model::Zev3_224), 3200);
  EXPECT_EQ(fmt::format("{}", Model::Zev3_224), "ZEV3-224");
}

TEST(DeviceType, FamiliesAndDebug) {
  // The explicit cast is needed because an int variable inside braces would be a narrowing
  // conversion. Streaming v names the failing value, which the loop would otherwise hide.
  for (int v : {16, 20, 26, 144}) EXPECT_EQ(DeviceType{std::uint8_t(v)}.family(), Model::Zev3_213) << v;
  for (int v : {32, 33, 34}) EXPECT_EQ(DeviceType{std::uint8_t(v)}.family(), Model::Zev3_224) << v;
  // Most of these values sit just outside an accepted one, such as 15 below 16, 27 above 26, and
  // 143 and 145 around 144. 99 has no family because it is the bootloader's type, so callers must
  // handle an empty result there.
  for (int v : {0, 15, 27, 31, 35, 99, 143, 145, 255}) EXPECT_EQ(DeviceType{std::uint8_t(v)}.family(), std::nullopt) << v;
  EXPECT_TRUE(DeviceType{99}.is_bootloader());
  EXPECT_EQ(DeviceType{16}.debug(), "DeviceType(16)");
}

TEST(ProtocolVersion, ComparesAsAPair) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_LT((ProtocolVersion{5, 6}), (ProtocolVersion{5, 7}));
  // The app number decides first: 4 is below 5 although build 9 is above build 0.
  EXPECT_LT((ProtocolVersion{4, 9}), (ProtocolVersion{5, 0}));
  EXPECT_EQ((ProtocolVersion{5, 6}).debug(), "ProtocolVersion { app: 5, build: 6 }");
}

TEST(FirmwareVersion, DisplayAndDebug) {
  EXPECT_EQ((FirmwareVersion{5, 83}).display(), "5.83");
  EXPECT_EQ((FirmwareVersion{1, 21}).display(), "1.21");
  EXPECT_EQ((FirmwareVersion{5, 8}).display(), "5.8");
  EXPECT_EQ(fmt::format("{}", FirmwareVersion{5, 80}), "5.80");
  EXPECT_EQ((FirmwareVersion{5, 83}).debug(), "FirmwareVersion { major: 5, minor: 83 }");
}

// A minor is read like digits after a decimal point, so 1.25 comes before 1.3 and 5.83 before 5.9.
// Comparing minors as plain integers would reverse both pairs and upset every firmware threshold
// built on this order.
TEST(FirmwareVersion, MinorsCompareAsDecimalFractions) {
  const FirmwareVersion ascending[] = {{1, 21}, {1, 25}, {1, 3}, {5, 0}, {5, 41}, {5, 5},
                                       {5, 8},  {5, 81}, {5, 82}, {5, 83}, {5, 9}, {6, 0}};
  // Only neighbours are compared, so the list must stay strictly ascending; a pair of equal
  // versions such as 5.5 and 5.50 would fail here.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << ascending[i].display() << " < " << ascending[i + 1].display();
    EXPECT_GT(ascending[i + 1], ascending[i]);
  }
  // Equality follows the scaled minor, not the stored number. 5.5 and 5.50 are therefore equal
  // although they display differently.
  EXPECT_EQ((FirmwareVersion{5, 5}), (FirmwareVersion{5, 50}));
  EXPECT_EQ((FirmwareVersion{5, 8}), (FirmwareVersion{5, 80}));
  EXPECT_NE((FirmwareVersion{5, 8}), (FirmwareVersion{5, 81}));
  // Scaling pads the minor with zeros on the right to five digits: 5 becomes 50000, 21 becomes
  // 21000 and 999 becomes 99900. Five digits are enough for the largest 16-bit minor, 65535, which
  // stays as it is.
  EXPECT_EQ((FirmwareVersion{0, 5}).scaled_minor(), 50000u);
  EXPECT_EQ((FirmwareVersion{0, 21}).scaled_minor(), 21000u);
  EXPECT_EQ((FirmwareVersion{0, 999}).scaled_minor(), 99900u);
  // Four digits need one more zero, so 1000 and 10000 scale to the same value.
  EXPECT_EQ((FirmwareVersion{0, 1000}).scaled_minor(), 10000u);
  EXPECT_EQ((FirmwareVersion{0, 10000}).scaled_minor(), 10000u);
  EXPECT_EQ((FirmwareVersion{0, 65535}).scaled_minor(), 65535u);
  EXPECT_EQ((FirmwareVersion{0, 0}).scaled_minor(), 0u);
}

TEST(FirmwareSupport, Table) {
  struct Case {
    Model m;
    FirmwareVersion v;
    FirmwareSupport s;
  };
  // On Zev3_213, 5.7 and 5.70 are one known version, while 5.8 falls between known ones and counts
  // as Older. Below 5.5 the result is ReadOnly, hence 5.49. On Zev3_224, 1.3 scales to 30000 and
  // is Newer than 1.25, while 1.2 scales to 20000 and falls below 1.21 into ReadOnly.
  const Case cases[] = {
      {Model::Zev3_213, {5, 83}, FirmwareSupport::Known},   {Model::Zev3_213, {5, 7}, FirmwareSupport::Known},
      {Model::Zev3_213, {5, 70}, FirmwareSupport::Known},   {Model::Zev3_213, {5, 82}, FirmwareSupport::Known},
      {Model::Zev3_213, {5, 5}, FirmwareSupport::Older},    {Model::Zev3_213, {5, 8}, FirmwareSupport::Older},
      {Model::Zev3_213, {5, 84}, FirmwareSupport::Newer},   {Model::Zev3_213, {6, 0}, FirmwareSupport::Newer},
      {Model::Zev3_213, {5, 49}, FirmwareSupport::ReadOnly}, {Model::Zev3_213, {4, 99}, FirmwareSupport::ReadOnly},
      {Model::Zev3_213, {0, 0}, FirmwareSupport::ReadOnly},  {Model::Zev3_224, {1, 21}, FirmwareSupport::Known},
      {Model::Zev3_224, {1, 25}, FirmwareSupport::Known},   {Model::Zev3_224, {1, 22}, FirmwareSupport::Older},
      {Model::Zev3_224, {1, 3}, FirmwareSupport::Newer},    {Model::Zev3_224, {1, 2}, FirmwareSupport::ReadOnly},
      {Model::Zev3_224, {0, 9}, FirmwareSupport::ReadOnly}, {Model::Zev3_224, {0, 0}, FirmwareSupport::ReadOnly},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(firmware_support(c.m, c.v), c.s) << debug(c.m) << " " << c.v.display() << " gave "
                                               << debug(firmware_support(c.m, c.v));
  }
}

TEST(Feature, MinimaAndNames) {
  EXPECT_EQ(feature_minimum(Model::Zev3_213, Feature::Noise), (FirmwareVersion{5, 81}));
  EXPECT_EQ(feature_minimum(Model::Zev3_213, Feature::IrKeyAction), (FirmwareVersion{5, 82}));
  EXPECT_EQ(feature_minimum(Model::Zev3_213, Feature::AmpHardMute), (FirmwareVersion{5, 82}));
  for (auto f : {Feature::Noise, Feature::IrKeyAction, Feature::AmpHardMute})
    EXPECT_EQ(feature_minimum(Model::Zev3_224, f), (FirmwareVersion{1, 21}));
  EXPECT_EQ(debug(Feature::IrKeyAction), "IrKeyAction");
  EXPECT_EQ(debug(Feature::AmpHardMute), "AmpHardMute");
}

TEST(ProductVariant, FromModuleType) {
  using K = ProductVariant::Kind;
  // Only the low five bits select the variant: 0x23 & 0x1F is 3, which is Fa123 on this model, and
  // 0x20 leaves 0, which is Unknown.
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_213, 0x23), ProductVariant(K::Fa123));
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_213, 0x00), ProductVariant(K::Unknown));
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_224, 0x20), ProductVariant(K::Unknown));
  const std::pair<int, K> on213[] = {{1, K::OemZev3_213}, {2, K::Fa122}, {3, K::Fa123}, {4, K::Fa251},
                                     {5, K::Fa252},       {6, K::Fa253}, {7, K::Fa501}, {8, K::Fa502},
                                     {9, K::Fa503}};
  for (auto [m, k] : on213) EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_213, std::uint8_t(m)).kind(), k);
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_224, 1).kind(), K::OemZev3_224);
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_224, 2).kind(), K::Zev3_224Bare);
  // 0xE3 also reduces to 3, but the model picks another table, so the result differs from the
  // Fa123 above.
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_224, 0xE3).kind(), K::Zev3_224Digin);
  // A number without a name on this model is kept in other() rather than folded into Unknown, so
  // its text can still show it. The same 4 is Fa251 on Zev3_213.
  const auto four = ProductVariant::from_module_type(Model::Zev3_224, 0x04);
  EXPECT_EQ(four, ProductVariant::other(4));
  EXPECT_EQ(four.name(), "variant 4");
  EXPECT_EQ(four.debug(), "Other(4)");
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_213, 10), ProductVariant::other(10));
  // The masked value is what other() stores: 0xFF gives 31, not 255.
  EXPECT_EQ(ProductVariant::from_module_type(Model::Zev3_213, 0xFF), ProductVariant::other(31));
}

TEST(ProductVariant, Names) {
  using K = ProductVariant::Kind;
  const std::pair<K, const char*> names[] = {
      {K::Unknown, "Unknown"},         {K::OemZev3_213, "OEM ZEV3-213"},   {K::Fa122, "FA122"},
      {K::Fa123, "FA123"},             {K::Fa251, "FA251"},                {K::Fa252, "FA252"},
      {K::Fa253, "FA253"},             {K::Fa501, "FA501"},                {K::Fa502, "FA502"},
      {K::Fa503, "FA503"},             {K::OemZev3_224, "OEM_ZEV3_224"},   {K::Zev3_224Bare, "ZEV3_224_Bare"},
      {K::Zev3_224Digin, "ZEV3_224_Digin"},
  };
  for (auto [k, text] : names) EXPECT_EQ(ProductVariant(k).name(), text);
  EXPECT_EQ(ProductVariant(K::Zev3_224Digin).debug(), "Zev3_224Digin");
}

TEST(AmpType, Decoding) {
  EXPECT_EQ(AmpType::from_byte(0).kind(), AmpType::Kind::None);
  EXPECT_EQ(AmpType::from_byte(2).debug(), "Nc252mp");
  EXPECT_EQ(AmpType::from_byte(11).debug(), "Ncx102ext");
  // 11 still has a name and 12 does not. An unnamed byte decodes without failing and stays
  // readable through byte() and debug().
  EXPECT_EQ(AmpType::from_byte(12).debug(), "Unknown(12)");
  const auto odd = AmpType::from_byte(200);
  EXPECT_EQ(odd.kind(), AmpType::Kind::Unknown);
  EXPECT_EQ(odd.byte(), 200);
  EXPECT_EQ(odd.debug(), "Unknown(200)");
}
