// The default file name of an exported system.
#include <gtest/gtest.h>

#include "window/systems_view/systems_view.hpp"

namespace {

// Each refused character becomes one dash, so three exclamation marks give three, and outer spaces
// go. The × stays, while the two-byte · becomes a single dash, so characters are counted, not
// bytes.
TEST(SystemsExportName, OnlyLettersDigitsSpacesDashesAndUnderscoresStay) {
  const std::pair<const char*, const char*> cases[] = {
      {"Salon: été/2", "Salon- été-2.quellor"},
      {"!!!", "---.quellor"},
      {"  A  ", "A.quellor"},
      {"Stue_øst 3-B", "Stue_øst 3-B.quellor"},
      {"ΣΟΣ · ½", "ΣΟΣ - ½.quellor"},
      {"2\u00d7 TOLVE + 7QX", "2\u00d7 TOLVE - 7QX.quellor"},
  };
  for (const auto& [name, file] : cases)
    EXPECT_EQ(app::systems_view::export_file_name(name), file) << name;
}

}  // namespace
