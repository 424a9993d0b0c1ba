#include "app/app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class FakeViewport final : public app::Viewport {
 public:
  void request_repaint_after(std::chrono::milliseconds d) override { asked = d; }
  std::optional<std::chrono::milliseconds> asked;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "de_DE.UTF-8", 1);
  }
  void TearDown() override {
    ::unsetenv("LANG");
    i18n::CURRENT = 0;
  }
};

TEST_F(AppTest, TheStoredLanguageWinsAndIsSavedBack) {
  auto storage = app::Storage::in_memory();
  storage.set("app", "(theme:Dark,lang:Nb,zoom:1.5)");
  auto a = app::App::create(&storage, {});
  EXPECT_EQ(a.lang, i18n::Lang::Nb);
  EXPECT_EQ(i18n::CURRENT, 3);
  auto out = app::Storage::in_memory();
  a.save(out);
  EXPECT_EQ(out.get("app"), "(lang:Nb)");
}

TEST_F(AppTest, WithoutAReadableLanguageTheSystemLocaleDecides) {
  for (const char* stored : {"", "(lang:nb)", "(lang:Nb", "(theme:Dark)", "(lang:Nb,lang:Fr)"}) {
    auto storage = app::Storage::in_memory();
    if (*stored) storage.set("app", stored);
    auto a = app::App::create(&storage, {});
    EXPECT_EQ(a.lang, i18n::Lang::De) << stored;
  }
  EXPECT_EQ(app::App::create(nullptr, {}).lang, i18n::Lang::De);
}

TEST_F(AppTest, ARefusedBaseFileLeavesANoteAndEachPassAsksForTheNextWithin100ms) {
  app::Args args;
  args.base_file = "p.hfd";
  auto a = app::App::create(nullptr, args);
  ASSERT_TRUE(a.base_note);
  EXPECT_NE(a.base_note->en.find("\"p.hfd\""), std::string::npos);
  FakeViewport vp;
  a.logic(vp);
  EXPECT_EQ(vp.asked, std::chrono::milliseconds(100));
  args.admin = true;
  EXPECT_FALSE(app::App::create(nullptr, args).base_note);
}

TEST(AppShellSettings, SaveIntervalAndClearColour) {
  EXPECT_EQ(app::App::auto_save_interval(), std::chrono::seconds(30));
  auto c = app::App::clear_color();
  EXPECT_FLOAT_EQ(c[0], 8.0f / 255);
  EXPECT_FLOAT_EQ(c[3], 180.0f / 255);
}

}  // namespace
