// The administrator part of the menu: which entries it offers.
#include "window/view/menu.hpp"

#include <gtest/gtest.h>

namespace {

using app::view::AdminItem;
using app::view::BaseFileItem;
using app::view::BuiltInItem;
using app::view::ModelItem;

// The flag names the model's single slot; apart from the canonical name, that is all that sets the
// two models of the test apart.
models::ModelRef model(std::string canonical, bool named_slot) {
  auto m = std::make_shared<models::SpeakerModel>();
  m->canonical_name = std::move(canonical);
  speaker_system::Slot s;
  if (named_slot) s.name = "TOLVE L";
  m->system.slots = {s};
  return m;
}

TEST(AdminMenu, EntriesFollowTheModeTheBaseFileAndTheModels) {
  const std::vector<models::ModelRef> list{model("Tolve 2", false), model("Tolve pair", true)};
  // With the first flag off nothing is offered, even though the second flag is on and models are
  // given.
  EXPECT_TRUE(app::view::admin_items(false, true, list).empty());
  EXPECT_EQ(app::view::admin_items(true, false, {}), (std::vector<AdminItem>{BaseFileItem{}}));
  const auto all = app::view::admin_items(true, true, list);
  // Two models go in but only one model entry comes out: "Tolve pair", whose slot has a name, is
  // left out.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], AdminItem(BaseFileItem{}));
  EXPECT_EQ(all[1], AdminItem(BuiltInItem{}));
  EXPECT_EQ(all[2], AdminItem(ModelItem{list[0]}));
  // Labels follow the current language, so it is set before they are read.
  i18n::set_current(i18n::Lang::En);
  EXPECT_EQ(app::view::item_label(all[0]), "Base configuration…");
  EXPECT_EQ(app::view::item_label(all[1]), "Use the built-in configuration");
  EXPECT_EQ(app::view::item_label(all[2]), "Tolve 2");
}

}  // namespace
