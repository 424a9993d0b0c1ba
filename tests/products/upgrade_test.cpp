/*
 * Follows a unit from the version in its project name to the newest one in a catalogue. The name
 * is parsed, the models of the same name and variant are put in order of version, and the steps
 * above the held version decide whether the upgrade breaks something and which logo it brings. The
 * factory path does the same with no held version, so it takes in every step. Variants and
 * versions are compared as numbers, not as text.
 */
#include "products/upgrade.hpp"

#include <gtest/gtest.h>

#include "products/models/catalogue.hpp"

namespace {

using models_test::model;

class UpgradePaths : public ::testing::Test {
 protected:
  // Versions 1.0, 1.1 (breaking), 1.2 (with a logo) and 2.0 of one name and variant, written out
  // of order, among other variants and names.
  std::vector<models::ModelRef> catalogue = {
      model("BrevalOrne", "2.2", "1.2", {"brevalorne"}, false, true),
      model("BrevalOrne", "2.2", "2.0", {"brevalorne"}),
      model("BrevalOrne", "3", "9.0", {"brevalorne"}),
      model("BrevalOrne", "2.2", "1.0", {"brevalorne"}),
      model("BrevalOrne", "2.2", "beta", {"brevalorne"}),
      model("Tolve", "2.2", "5.0", {"tolve"}),
      model("BrevalOrne", "2.2.0", "1.1", {"brevalorne"}, true),
  };
  // These refer to catalogue by position, so moving an entry in the list means changing the
  // indices. The catalogue must also stay declared before them, as members are initialised in
  // order of declaration.
  const models::ModelRef& v1_0 = catalogue[3];
  const models::ModelRef& v1_1 = catalogue[6];
  const models::ModelRef& v1_2 = catalogue[0];
  const models::ModelRef& v2_0 = catalogue[1];

  std::optional<upgrade::Upgrade> offer(const char* project_name) {
    const auto name = models::parse_name(project_name, catalogue);
    // A name that does not parse fails here, so it cannot pass for a name that is offered nothing.
    EXPECT_TRUE(name.has_value()) << project_name;
    return name ? upgrade::offered_in(catalogue, *name) : std::nullopt;
  }
  std::vector<std::string> steps(const char* held, const models::ModelRef& to) {
    std::vector<std::string> out;
    for (const auto& m : upgrade::steps(catalogue, models::Numbers::parse(held), to)) out.push_back(m->version);
    return out;
  }
};

TEST_F(UpgradePaths, VersionsOfOneNameAndVariant) {
  std::vector<std::string> versions;
  for (const auto& m : upgrade::versions_in(catalogue, "BrevalOrne", "2.2.0")) versions.push_back(m->version);
  // Variant 2.2.0 equals 2.2, so entries written either way are found. Version "beta" is left out
  // because it is no number.
  EXPECT_EQ(versions, (std::vector<std::string>{"1.0", "1.1", "1.2", "2.0"}));
  EXPECT_TRUE(upgrade::versions_in(catalogue, "BrevalOrne", "two").empty());
  // The speaker name, unlike the variant, must match exactly, including case.
  EXPECT_TRUE(upgrade::versions_in(catalogue, "brevalorne", "2.2").empty());
  EXPECT_EQ(upgrade::newest(v1_0, catalogue), v2_0);
  // A version that is no number is never listed; a model alone keeps itself as the newest.
  EXPECT_EQ(upgrade::newest(catalogue[4], catalogue), v2_0);
  EXPECT_EQ(upgrade::newest(v1_0, {}), v1_0);
}

TEST_F(UpgradePaths, AnOlderUnitIsOfferedTheNewestVersionWithItsSteps) {
  auto up = offer("BrevalOrne_2.2_v1.0_SubR");
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->to, v2_0);
  EXPECT_EQ(up->from, "1.0");
  // The target 2.0 is not breaking itself; the step through 1.1 makes the whole upgrade so.
  EXPECT_TRUE(up->breaking);
  EXPECT_FALSE(up->factory);
  EXPECT_FALSE(up->resume);
  ASSERT_TRUE(up->logo);
  // Compares addresses: the offer points at the logo inside the 1.2 model and holds no copy.
  EXPECT_EQ(up->logo.get(), &*v1_2->logo);
  EXPECT_EQ(steps("1.0", v2_0), (std::vector<std::string>{"1.1", "1.2", "2.0"}));

  // Between catalogue versions: the steps above it.
  up = offer("BrevalOrne 2.2 v1.0.5");
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->from, "1.0.5");
  EXPECT_EQ(steps("1.0.5", v2_0), (std::vector<std::string>{"1.1", "1.2", "2.0"}));
  // 1.05 is 1.5, above 1.2: only 2.0 is left, which neither breaks nor brings a logo.
  up = offer("BrevalOrne 2.2 v1.05");
  ASSERT_TRUE(up.has_value());
  EXPECT_EQ(up->from, "1.5");
  EXPECT_EQ(steps("1.05", v2_0), std::vector<std::string>{"2.0"});
  EXPECT_FALSE(up->breaking);
  EXPECT_FALSE(up->logo);
}

TEST_F(UpgradePaths, NothingIsOfferedWhenNothingApplies) {
  // In turn: the newest version, the same with a trailing zero, one above the catalogue, no
  // version, no variant, and a variant the catalogue does not have.
  for (const char* name : {"BrevalOrne 2.2 v2.0", "BrevalOrne 2.2 v2.0.0", "BrevalOrne 2.2 v2.1", "BrevalOrne 2.2",
                           "BrevalOrne v1.0", "BrevalOrne 4 v1.0"})
    EXPECT_FALSE(offer(name)) << name;
  EXPECT_FALSE(upgrade::offered_in({}, models::SpeakerName{"BrevalOrne", models::Numbers{{2, 2}}, models::Numbers{{1}}}));
}

TEST_F(UpgradePaths, FactoryPathFromScratch) {
  // Starting from 1.1 changes nothing: the path still leads from nothing to the newest version, so
  // 1.0 is among its steps.
  const auto up = upgrade::factory(v1_1, catalogue);
  EXPECT_EQ(up.to, v2_0);
  EXPECT_FALSE(up.from);
  EXPECT_TRUE(up.breaking);
  EXPECT_TRUE(up.factory);
  EXPECT_EQ(up.logo.get(), &*v1_2->logo);
  std::vector<std::string> all;
  for (const auto& m : upgrade::steps(catalogue, std::nullopt, up.to)) all.push_back(m->version);
  EXPECT_EQ(all, (std::vector<std::string>{"1.0", "1.1", "1.2", "2.0"}));
  // A target whose version is no number has no steps.
  EXPECT_TRUE(upgrade::steps(catalogue, std::nullopt, catalogue[4]).empty());
  const auto beta = upgrade::path(catalogue, std::nullopt, catalogue[4], false);
  EXPECT_FALSE(beta.breaking);
  EXPECT_FALSE(beta.logo);
}

TEST(UpgradeEqualVersions, TheLaterInTheListIsTheNewest) {
  const std::vector<models::ModelRef> catalogue = {model("B", "1", "2"), model("B", "1", "2.0"), model("B", "1", "1")};
  EXPECT_EQ(upgrade::newest(catalogue[2], catalogue), catalogue[1]);
  const auto versions = upgrade::versions_in(catalogue, "B", "1");
  // 2 and 2.0 are equal as numbers, so they keep their order in the list, and the later one, 2.0,
  // counts as the newest.
  EXPECT_EQ(versions, (std::vector<models::ModelRef>{catalogue[2], catalogue[0], catalogue[1]}));
}

}  // namespace
