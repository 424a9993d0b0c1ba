/*
 * Exercises System::check, which returns one fault as text, or nullopt when it accepts the system.
 * Slots made from products and slots of a speaker model on a project file are tested apart,
 * because a product slot may carry neither base nor name while a model slot is built around its
 * base. Two of the tests change one System step by step, so each expectation depends on the lines
 * before it; the table of cases changes a fresh copy for each row.
 */
#include <gtest/gtest.h>

#include "design/hfd/fixtures.hpp"
#include "products.hpp"

namespace {

using namespace speaker_system;
using namespace system_test;

TEST(SystemCheck, PlacesOutputsKeysAndDrivers) {
  System s;
  s.name = "Pair";
  EXPECT_EQ(s.check(), "Pair: no unit");

  s.slots = {slot("a", DspModel::Fa253, Side::Left, 3, tolve()), slot("a", DspModel::Fa253, Side::Right, 2, tolve())};
  EXPECT_EQ(s.check(), "Pair: 2 outputs on the FA253 a");  // before the repeated key of the same slot
  s.slots[1] = slot("a", DspModel::Fa253, Side::Right, 3, tolve());
  EXPECT_EQ(s.check(), "Pair: slot key a twice");
  s.slots[1].id = "b";
  EXPECT_EQ(s.check(), std::nullopt);

  // One driver on two woofer outputs is a coupling the check accepts; on a woofer and a mid it is
  // refused.
  s.slots[1].outputs[0].driver = "a 1";
  EXPECT_EQ(s.check(), std::nullopt);
  // Output 1 of b already names "a 1" as a woofer. Once output 2 names it as a mid, one driver
  // would serve two ways.
  s.slots[1].outputs[1].driver = "a 1";
  s.slots[1].outputs[1].way = Way::Mid;
  EXPECT_EQ(s.check(), "Pair: driver a 1 of two ways");
  // Output 2 gets a driver of its own again, so the two-ways fault cannot compete with the ones
  // expected below. Its way stays Mid.
  s.slots[1].outputs[1].driver = "b 2";

  s.slots[1].name = "anything";
  EXPECT_EQ(s.check(), "Pair: b: a product has no base and no name");
  s.slots[1].name.reset();
  s.slots[1].base = {1};
  EXPECT_EQ(s.check(), "Pair: b: a product has no base and no name");
}

// A two-way monitor of a speaker model on an FA253, its woofer on two coils, from a project whose
// only configured preset is 1.
Slot model_place(std::string id, std::optional<std::string> name = std::nullopt) {
  // With no product passed, slot() leaves it null and makes each output a woofer. Only output 2
  // changes here, so outputs 1 and 3 are the two coils, with driver texts such as "left 1" and
  // "left 3".
  Slot s = slot(id, DspModel::Fa253, Side::Left, 3);
  s.outputs[1].way = Way::Tweeter;
  s.outputs[1].driver = id + " tweeter";
  const std::string project = hfd_test::fixture("monitor_fa253.xml");
  s.base.assign(project.begin(), project.end());
  s.presets = {1};
  s.preset = 1;
  s.name = std::move(name);
  return s;
}

TEST(SystemCheck, PlacesOfASpeakerModel) {
  ASSERT_FALSE(hfd_test::fixture("monitor_fa253.xml").empty());
  System s;
  s.name = "Brevalorne";
  s.slots = {model_place("left")};
  EXPECT_EQ(s.check(), std::nullopt);

  struct Case {
    const char* what;
    void (*change)(Slot&);
    // Start of the expected text; empty when the text comes from the reader and is not pinned.
    std::string fault;
  };
  const std::vector<Case> cases = {
      {"presets 1 and 3 need project presets 1 and 3", [](Slot& p) { p.presets = {1, 3}; },
       "left: preset 3 not in its base"},
      {"every preset taken from project preset 2", [](Slot& p) { p.source = 2; }, "left: preset 2 not in its base"},
      {"a preset that is not set up", [](Slot& p) { p.preset = 2; }, "left: preset 2 not set up for the tool"},
      {"no preset set up", [](Slot& p) { p.presets.clear(); }, "left: preset 1 not set up for the tool"},
      {"outputs the base cannot play",
       [](Slot& p) {
         p.outputs[0].way = Way::Sub;
         p.outputs[1].way = Way::Mid;
         p.outputs[2].way = Way::Tweeter;
       },
       "left: Preset 1 cannot be used:\n\u2022 Output 3: tweeter not protected"},
      {"a base the encoder refuses: two sub coils filtered apart",
       [](Slot& p) {
         p.outputs[0].way = Way::Sub;
         p.outputs[2].way = Way::Sub;
         std::string text(p.base.begin(), p.base.end());
         const std::string at = "<delay value=\"64\"/>";
         // The second search begins one character after the first match, so it finds the second
         // delay of 64. The fixture must hold that text twice, or replace throws
         // std::out_of_range.
         const auto third = text.find(at, text.find(at) + 1);
         text.replace(third, at.size(), "<delay value=\"200\"/>");
         p.base.assign(text.begin(), text.end());
       },
       "left: Outputs 1 and 3: the sub's voice coils do not have the same filters"},
      {"a name the amplifier cannot hold", [](Slot& p) { p.name = "left main"; }, "left: \"left main\" is not a project name"},
      {"a base that does not read", [](Slot& p) { p.base = {'<', 'x'}; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    System t = s;
    c.change(t.slots[0]);
    const auto fault = t.check();
    // An ASSERT, because the lines below dereference the fault.
    ASSERT_TRUE(fault.has_value());
    if (c.fault.empty()) {
      // The reader's own text, without the slot key.
      EXPECT_FALSE(fault->starts_with("left")) << *fault;
      EXPECT_FALSE(fault->empty());
    } else {
      EXPECT_TRUE(fault->starts_with(c.fault)) << *fault;
    }
  }
}

TEST(SystemCheck, NamesAndMasters) {
  System s;
  s.name = "Brevalorne";
  // The two names differ only in case and punctuation and still count as one; the fault quotes the
  // first spelling.
  s.slots = {model_place("left", "Left-Sub"), model_place("right", "left_sub")};
  EXPECT_EQ(s.check(), "Brevalorne: unit name Left-Sub twice");
  s.slots[1].name = "Right-Sub";
  EXPECT_EQ(s.check(), std::nullopt);
  s.slots[0].master = true;
  s.slots[1].master = true;
  EXPECT_EQ(s.check(), "Brevalorne: more than one master");
  s.slots[1].master = false;
  // Names are all or none: clearing one is a fault, clearing both is accepted.
  s.slots[1].name.reset();
  EXPECT_EQ(s.check(), "Brevalorne: some slots named, others not");
  s.slots[0].name.reset();
  EXPECT_EQ(s.check(), std::nullopt);
}

}  // namespace
