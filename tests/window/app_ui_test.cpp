// Views run headless: a GUI context with a display size and no renderer.
#include <imgui.h>

#include <gtest/gtest.h>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "window/theme/theme.hpp"

namespace {

class Headless : public ::testing::Test {
 protected:
  void SetUp() override {
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = ImVec2(1800, 1050);
    app::theme::fonts(1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  void TearDown() override {
    ImGui::DestroyContext();
    i18n::CURRENT = 0;
  }
};

TEST_F(Headless, TheBrandFontCarriesTheTextsGlyphsAndTheSymbolFontFillsTheRest) {
  ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
  for (ImWchar c : {ImWchar(u'é'), ImWchar(u'ü'), ImWchar(u'ø'), ImWchar(u'«'), ImWchar(u'„'),
                    ImWchar(0x2212), ImWchar(0x2026), ImWchar(0x00A0), ImWchar(0x2630),
                    ImWchar(0x2248), ImWchar(0x2192)}) {
    EXPECT_NE(font->FindGlyphNoFallback(c), nullptr) << std::hex << int(c);
  }
}

TEST_F(Headless, TheWindowDrawsInEveryLanguage) {
  app::Args args;
  args.base_file = "p.hfd";
  auto a = app::App::create(nullptr, args, app_test::quiet_services());
  for (std::uint8_t lang = 0; lang < 5; ++lang) {
    i18n::CURRENT = lang;
    ImGui::NewFrame();
    a->ui();
    ImGui::Render();
    EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  }
}

}  // namespace
