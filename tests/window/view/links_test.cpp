// How places and speakers are named and ordered in the window.
#include "window/view/links.hpp"

#include <gtest/gtest.h>

namespace {

using speaker_system::DspModel;
using speaker_system::Output;
using speaker_system::Slot;

// Every output gets the same woofer way and an empty last field, so slots built here differ only
// in their sides and their model.
Slot slot(std::vector<speaker_system::Side> sides, DspModel model = DspModel::Fa253) {
  Slot s;
  s.model = model;
  for (const speaker_system::Side side : sides) s.outputs.push_back(Output{side, speaker_system::Way::Woofer, ""});
  return s;
}

TEST(LinkRow, PlacesAreOrderedLeftThenBothOrMixedThenRight) {
  speaker_system::System system;
  system.slots = {slot({speaker_system::Side::Right}), slot({speaker_system::Side::Both}), slot({speaker_system::Side::Left}), slot({speaker_system::Side::Left, speaker_system::Side::Right}),
                  slot({speaker_system::Side::Left})};
  // Left places 2 and 4 come first, then 1 (both) and 3 (left and right outputs mixed), then 0
  // (right); places of equal rank keep their order in the system.
  EXPECT_EQ(app::view::ordered_slots(system), (std::vector<std::size_t>{2, 4, 1, 3, 0}));
  // A slot with one left and one right output ranks 1, in the middle group beside a slot marked
  // Both.
  EXPECT_EQ(app::view::side_key(system.slots[3]), 1);
}

TEST(LinkRow, ASpeakerOfTwoLeftPlacesIsLeftAndALoneSlotKeepsItsName) {
  i18n::set_current(i18n::Lang::En);
  speaker_system::System system;
  system.slots = {slot({speaker_system::Side::Left}), slot({speaker_system::Side::Left}), slot({speaker_system::Side::Both}, DspModel::Fa501)};
  const std::vector<std::size_t> left{0, 1};
  EXPECT_EQ(app::view::units_label(system, left), "Left");
  // The language is global state: it goes back to English below, or the next labels would be
  // compared in French.
  i18n::set_current(i18n::Lang::Fr);
  EXPECT_EQ(app::view::units_label(system, left), "Gauche");
  i18n::set_current(i18n::Lang::En);
  const std::vector<std::size_t> sub{2};
  EXPECT_EQ(app::view::units_label(system, sub), "Both sides");
  // An empty selection gives an empty label, not a side.
  EXPECT_EQ(app::view::units_label(system, std::vector<std::size_t>{}), "");
  // One left place among two on that side carries its model in its name.
  EXPECT_EQ(app::view::units_label(system, std::vector<std::size_t>{0}), app::view::slot_label(system, 0));
}

}  // namespace
