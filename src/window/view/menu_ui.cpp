// The ☰ menu: the colour scheme, the demonstration and expert modes, the administrator part,
// the windows it opens, the test profiles, the documentation and the About box.
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

#include "process/edition.hpp"
#include "products/product.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"
#include "window/view/menu.hpp"
#include "window/view/menu_ui_texts.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

using namespace menu_ui_texts;

using theme::pt;

// A menu entry that acts: the whole menu closes after it.
bool item(std::string_view label, bool enabled = true, const char* shortcut = nullptr) {
  const std::string text(label);
  // Disabled around the note too, so that the record says so.
  ImGui::BeginDisabled(!enabled);
  const bool chosen = ImGui::MenuItem(text.c_str(), shortcut);
  theme::probe::note_last(label, "menu");
  ImGui::EndDisabled();
  return chosen;
}

std::string said(const std::optional<i18n::Message>& m) { return m ? std::string(m->text()) : std::string(); }

// The file dialogs the menu opens; their answers come on a later pass, the menu long closed.
constexpr std::string_view BASE_PURPOSE = "menu-base-configuration";
constexpr std::string_view PROFILE_PURPOSE = "menu-test-profile";

std::filesystem::path profiles_folder(const std::filesystem::path& storage) { return storage / "profils-test"; }

void open_file_dialog(Context& c, std::string_view purpose, std::string_view title, std::string filter,
                      std::string extension) {
  using platform::dialogs::Request;
  c.actions.file_dialogs().open(purpose, Request{Request::Kind::OpenFile, std::string(title),
                                                 {{std::move(filter), {std::move(extension)}}}, std::nullopt});
}

// The file chosen in a dialog the menu opened; a cancelled dialog changes nothing.
void take_files(Context& c) {
  auto& dialogs = c.actions.file_dialogs();
  if (auto answer = dialogs.take(BASE_PURPOSE); answer && *answer) c.actions.load_base(std::move(**answer));
  if (auto answer = dialogs.take(PROFILE_PURPOSE); answer && *answer) {
    const auto storage = c.actions.storage_folder();
    if (!storage) return;
    auto installed = product::install_test_profile(**answer, profiles_folder(*storage));
    c.actions.open_test_profile(installed ? (*installed)->name : std::string(installed.error().text()));
  }
}

void admin_menu(Context& c, const std::vector<AdminItem>& entries) {
  // A base loaded or a name written changes what the units hold: it waits as every write does.
  const auto refusal = c.gate.why(gate::Work::Base);
  const bool enabled = !refusal;
  const bool dialog_open = c.actions.file_dialogs().busy();
  std::optional<AdminItem> chosen;
  std::vector<const ModelItem*> models;
  for (const auto& entry : entries) {
    if (const auto* m = std::get_if<ModelItem>(&entry)) {
      models.push_back(m);
      continue;
    }
    const bool file = std::holds_alternative<BaseFileItem>(entry);
    if (item(item_label(entry), enabled && !(file && dialog_open))) chosen = entry;
    if (!enabled) {
      widgets::hover_text(said(refusal));
    } else if (std::holds_alternative<BaseFileItem>(entry)) {
      widgets::hover_text(i18n::pick(LOAD_CONFIG_HINT));
    }
  }
  if (!models.empty()) {
    const std::string title(i18n::pick(NAME_AMPLIFIERS));
    const bool open = ImGui::BeginMenu(title.c_str(), enabled);
    theme::probe::note_last(title, "menu");
    if (!enabled) widgets::hover_text(said(refusal));
    if (open) {
      for (const auto* m : models) {
        if (item(m->model->canonical_name)) chosen = AdminItem(*m);
        widgets::hover_text(fmt::format("{} {} v{}", m->model->name, m->model->variant, m->model->version));
      }
      ImGui::EndMenu();
    }
  }
  if (!chosen) return;
  ImGui::CloseCurrentPopup();
  if (const auto* m = std::get_if<ModelItem>(&*chosen)) {
    if (auto message = c.actions.name_units(*m->model)) c.actions.show_problem(std::move(*message));
  } else if (std::holds_alternative<BuiltInItem>(*chosen)) {
    c.actions.load_base(std::nullopt);
  } else {
    open_file_dialog(c, BASE_PURPOSE, item_label(*chosen), "Hypex Filter Design (XML)", "xml");
  }
}

void test_profile_items(Context& c) {
  const auto storage = c.actions.storage_folder();
  if (!storage) return;
  const auto folder = profiles_folder(*storage);
  const std::string_view label = i18n::pick(TEST_PROFILE);
  if (item(label, !c.actions.file_dialogs().busy())) {
    ImGui::CloseCurrentPopup();
    open_file_dialog(c, PROFILE_PURPOSE, label, "TOML", "toml");
  }
  widgets::hover_text(i18n::pick(TEST_PROFILE_HINT));
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec) || product::TEST_PROFILES.size() > 0) {
    if (item(i18n::pick(REMOVE_TEST_PROFILES))) {
      ImGui::CloseCurrentPopup();
      auto removed = product::remove_test_profiles(folder);
      c.actions.open_test_profile(removed ? std::string() : removed.error());
    }
  }
}

void menu_content(Context& c) {
  ImGui::TextDisabled("%s", std::string(i18n::pick(THEME)).c_str());
  const std::array<std::pair<Theme, i18n::Texts>, 3> themes{{
      {Theme::System, THEME_SYSTEM},
      {Theme::Light, THEME_LIGHT},
      {Theme::Dark, THEME_DARK},
  }};
  for (const auto& [value, names] : themes) {
    const std::string name(i18n::pick(names));
    if (ImGui::RadioButton(name.c_str(), c.settings.theme == value)) {
      auto changed = c.settings;
      changed.theme = value;
      c.actions.change_settings(std::move(changed));
    }
    theme::probe::note_last(name, "radio");
  }
  ImGui::Separator();

  // Switched while a measurement is asked for, runs or is put back, or writes are on their way,
  // the amplifiers left would keep that state and those switched to would get it.
  const auto switch_wait = c.gate.why(gate::Work::SwitchAmplifiers);
  bool demo = c.devices.demo();
  const std::string demo_label(i18n::pick(DEMO_MODE));
  ImGui::BeginDisabled(switch_wait.has_value());
  const bool switched = ImGui::MenuItem(demo_label.c_str(), nullptr, &demo);
  theme::probe::note_last(demo_label, "menu");
  ImGui::EndDisabled();
  if (switch_wait) widgets::hover_text(switch_wait->text());
  if (switched && !switch_wait) {
    ImGui::CloseCurrentPopup();
    c.actions.switch_demo(demo);
  }

  bool expert = c.settings.expert || c.admin;
  const std::string expert_label(i18n::pick(EXPERT_MODE));
  if (ImGui::MenuItem(expert_label.c_str(), nullptr, &expert, !c.admin)) {
    auto changed = c.settings;
    changed.expert = expert;
    c.actions.change_settings(std::move(changed));
  }
  theme::probe::note_last(expert_label, "menu");
  widgets::hover_text(i18n::pick(EXPERT_MODE_HINT));

  const auto entries = admin_items(c.admin, c.settings.base_file.has_value(), models::MODELS);
  if (!entries.empty()) {
    ImGui::Separator();
    admin_menu(c, entries);
    ImGui::Separator();
  }

  item(i18n::pick(FACTORY_SETTINGS), false);
  if (const auto refusal = c.devices.base_refusal()) widgets::hover_text(refusal->text());
  // Always opens: its "Restore" waits, saying why, while the reset could not reach the units.
  if (item(i18n::pick(ORIGINAL_SETTINGS))) {
    ImGui::CloseCurrentPopup();
    c.actions.open(Window::FactorySettings);
  }
  if (c.actions.updates_checkable() && item(i18n::pick(CHECK_UPDATES))) {
    ImGui::CloseCurrentPopup();
    c.actions.check_updates();
  }
  if (item(i18n::pick(SEND_DIAGNOSTIC))) {
    ImGui::CloseCurrentPopup();
    c.actions.clear_report_sent();
    c.actions.open(Window::Diagnostic);
  }
  if (item(i18n::pick(SYSTEMS))) {
    ImGui::CloseCurrentPopup();
    c.actions.open(Window::Systems);
  }
  if ((c.admin || c.settings.expert) && product::PRODUCTS.size() > 0) test_profile_items(c);
  if (item(i18n::pick(DOCUMENTATION), true, "F1")) {
    ImGui::CloseCurrentPopup();
    c.actions.open_url(EDITION.docs_url);
  }
  if (item(i18n::pick(ABOUT))) {
    ImGui::CloseCurrentPopup();
    c.actions.open(Window::About);
  }
}

}  // namespace

void menu(Context& c) {
  take_files(c);
  bool clicked = false;
  {
    theme::TextSize size(16.0f);
    const float side = ImGui::GetFrameHeight();
    clicked = ImGui::Button("##menu-button", ImVec2(side * 1.4f, side));
  }
  theme::probe::note_last("☰", "button");
  // The three bars of "☰", drawn rather than taken from a font, so that they sit in the middle
  // of the button whatever the fonts' metrics.
  const ImRect r(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  const ImVec2 mid = r.GetCenter();
  const float half = pt(7.0f);
  const ImU32 ink = theme::ink(theme::tokens_of().text);
  for (const float dy : {-pt(5.0f), 0.0f, pt(5.0f)}) {
    ImGui::GetWindowDrawList()->AddLine(ImVec2(mid.x - half, mid.y + dy), ImVec2(mid.x + half, mid.y + dy), ink, pt(1.6f));
  }
  if (clicked) ImGui::OpenPopup("##menu");
  // Under the button, its right edge on the button's, rather than wherever the pointer was.
  ImGui::SetNextWindowPos(ImVec2(r.Max.x, r.Max.y + pt(4.0f)), ImGuiCond_Appearing, ImVec2(1.0f, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(10.0f), pt(8.0f)));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(8.0f), pt(6.0f)));
  if (ImGui::BeginPopup("##menu")) {
    menu_content(c);
    // Escape closes the menu, as a desktop's menus do; the toolkit closes popups on it only
    // when keyboard navigation is on, which this window does not use.
    if (widgets::escape_pressed()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  ImGui::PopStyleVar(2);
}

}  // namespace app::view
