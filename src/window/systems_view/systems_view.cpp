#include "window/systems_view/systems_view.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include <fmt/format.h>

#include "text/i18n_format.hpp"
#include "window/systems_view/systems_view_texts.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::systems_view {
namespace {

using namespace systems_view_texts;

using i18n::Texts;
using theme::pt;
using theme::Tone;

constexpr float CONTENT_WIDTH = 560.0f;
constexpr float LIST_MAX_HEIGHT = 380.0f;
constexpr float NAME_FIELD_WIDTH = 260.0f;

void hover_text(std::string_view text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", std::string(text).c_str());
}

// Text wrapped at the content's edge, noted like the blocks' labels.
void wrapped(const std::string& text) {
  theme::wrapped_text(text);
  theme::probe::note_last(text, "label");
}

// A status line wrapped at the content's edge: a refusal may name a long folder and its reason.
void wrapped_status(Tone tone, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(theme::colour_of(theme::tokens_of(), tone)));
  theme::wrapped_text(text);
  ImGui::PopStyleColor();
  theme::probe::note_last(text, "status");
}

void fail(State& state, i18n::Message why) { state.result = Result{std::move(why), false}; }
void succeed(State& state, i18n::Message what) { state.result = Result{std::move(what), true}; }

bool connected(const Context& c) { return !c.devices.link_state().devices.empty(); }

void title_row(Context& c, const systems::Record& r, bool in_use) {
  auto* renaming = std::get_if<Renaming>(&c.state.pending);
  if (renaming && renaming->id == r.id) {
    std::array<char, systems::NAME_LIMIT + 1> buffer{};
    const auto n = std::min(renaming->text.size(), buffer.size() - 1);
    std::copy_n(renaming->text.begin(), n, buffer.begin());
    ImGui::SetNextItemWidth(pt(NAME_FIELD_WIDTH));
    if (!renaming->focused) {
      // Each renaming starts afresh, the whole name selected: the toolkit would otherwise take up
      // the cursor and the undo steps an earlier renaming of this system left in its field.
      if (auto* earlier = ImGui::GetInputTextState(ImGui::GetID("##name"))) earlier->ID = 0;
      ImGui::SetKeyboardFocusHere();
      renaming->focused = true;
    }
    const bool entered = ImGui::InputText("##name", buffer.data(), buffer.size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    theme::probe::note_last(renaming->text, "field");
    renaming->text = buffer.data();
    ImGui::SameLine();
    // A name changes nothing the units hold: the renaming is always taken.
    const bool ok = theme::button("OK").clicked;
    if (entered || ok) {
      const auto text = renaming->text;
      c.state.pending = std::monostate{};
      c.actions.rename(r.id, text);
    }
    return;
  }
  theme::styled_label(r.name, theme::tokens_of().text, 13.5f, 0.0f, "label");
  if (in_use) {
    ImGui::SameLine();
    const bool offline = c.systems.offline() == r.id;
    theme::status_text(Tone::Success,
                       offline ? i18n::pick(SHOWN_WITHOUT_AMPLIFIERS) : i18n::pick(CONNECTED));
  } else if (const auto* awaited = c.systems.awaited(); awaited && awaited->id == r.id) {
    // Measuring waits for the other amplifiers of this system: its row says so too, rather than
    // stand as if none of them were here.
    std::size_t here = 0;
    for (const auto& [serial, product, key] : c.devices.system_units()) {
      here += std::any_of(r.units.begin(), r.units.end(), [&](const auto& u) { return u.serial == serial; });
    }
    ImGui::SameLine();
    theme::status_text(Tone::Warning, i18n::format_current(here < 2 ? PARTLY_CONNECTED_ONE : PARTLY_CONNECTED, here, r.units.size()));
    hover_text(i18n::pick(PARTLY_CONNECTED_HINT));
  }
}

bool buttons_row(Context& c, const systems::Record& r, bool in_use) {
  using gate::Work;
  bool close = false;
  const bool renaming = [&] {
    const auto* p = std::get_if<Renaming>(&c.state.pending);
    return p && p->id == r.id;
  }();
  bool first = true;
  const auto next = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  next();
  if (renaming) {
    // The place of "Rename" stays taken while its field is open, so that "Open" does not come
    // under the pointer that has just clicked "Rename".
    ImGui::Dummy(ImVec2(theme::button_width(i18n::pick(RENAME)), 1.0f));
  } else if (theme::button(i18n::pick(RENAME)).clicked) {
    c.state.pending = Renaming{r.id, r.name};
  }
  next();
  const bool can_open = !connected(c) && !in_use;
  const auto open_wait = c.gate.why(Work::Open);
  const bool open = widgets::waiting_for(can_open ? open_wait : std::nullopt, [&] {
    ImGui::BeginDisabled(!can_open);
    const bool clicked = theme::button(i18n::pick(OPEN)).clicked;
    ImGui::EndDisabled();
    if (!can_open || !open_wait) hover_text(can_open ? i18n::pick(OPEN_HINT) : i18n::pick(OPEN_DISCONNECT_FIRST));
    return clicked;
  });
  if (open && can_open && !open_wait) {
    auto opened = c.actions.open_offline(r.id);
    if (opened) {
      close = true;
    } else {
      fail(c.state, opened.error());
    }
  }
  next();
  if (theme::button(i18n::pick(EXPORT)).clicked) {
    export_record(c, r);
  }
  next();
  // Any row may become the system in use, as the start recognises it or its amplifiers are
  // plugged in: every row keeps the place of "New calibration…", so that "Delete…" never moves
  // under a pointer aimed at it, nor does the button come up where "Delete…" stood.
  if (in_use && connected(c)) {
    if (widgets::acts(c.gate.why(Work::NewCalibration), [] { return theme::button(i18n::pick(NEW_CALIBRATION)); })) {
      c.state.pending = ConfirmCalibration{r.id};
    }
  } else {
    ImGui::Dummy(ImVec2(theme::button_width(i18n::pick(NEW_CALIBRATION)), 1.0f));
  }
  next();
  // Until the start knows which system is in use, any record may be it: none is deleted meanwhile.
  const auto delete_wait = c.gate.why(Work::Delete);
  const bool remove = widgets::waiting_for(in_use ? std::nullopt : delete_wait, [&] {
    ImGui::BeginDisabled(in_use);
    const bool clicked = theme::button(i18n::pick(DELETE)).clicked;
    ImGui::EndDisabled();
    if (in_use) hover_text(i18n::pick(IN_USE));
    return clicked;
  });
  if (remove && !in_use && !delete_wait) c.state.pending = ConfirmDelete{r.id};
  return close;
}

// Returns true when the window is to close.
bool one_record(Context& c, const systems::Record& r) {
  ImGui::PushID(r.id.c_str());
  ImGui::Dummy(ImVec2(0, pt(4)));
  const bool in_use = c.systems.current() == r.id;
  title_row(c, r, in_use);
  theme::hint(i18n::format_current(
      ROW_DATES, r.made_of(), systems::date(r.created_unix),
      r.calibrated_unix ? systems::date(*r.calibrated_unix) : std::string("\u2014")));
  const bool close = buttons_row(c, r, in_use);
  const bool confirming = std::visit(
      [&](const auto& p) {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, ConfirmDelete> || std::is_same_v<P, ConfirmCalibration>)
          return p.id == r.id;
        return false;
      },
      c.state.pending);
  if (confirming) theme::callout(Tone::Warning, [&] { confirm(c, r); });
  ImGui::PopID();
  return close;
}

}  // namespace

bool window(Context& c) {
  bool close = false;
  c.actions.follow_import();
  // Escape answers the question asked, as its "Cancel" does, and ends a renaming without renaming;
  // the window stays.
  const bool pending = !std::holds_alternative<std::monostate>(c.state.pending);
  const bool on_top = ImGui::GetTopMostPopupModal() == ImGui::GetCurrentWindow();
  if (pending && on_top && widgets::escape_pressed()) {
    c.state.pending = std::monostate{};
    widgets::take_escape();
  }
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + pt(CONTENT_WIDTH));
  ImGui::Dummy(ImVec2(pt(CONTENT_WIDTH), 0));
  theme::section_title(i18n::pick(TITLE));
  ImGui::SameLine();
  theme::info_hint(i18n::pick(KEPT_UNDER_SERIALS));
  ImGui::Dummy(ImVec2(0, pt(6)));

  // Drawn from a copy: an action of this pass (a deletion, a rename) must not move the list
  // under the loop that draws it.
  const std::vector<systems::Record> records = c.systems.records();
  if (records.empty()) {
    theme::hint(i18n::pick(NO_SYSTEM_YET));
  } else {
    // The list is as high as it was last pass, at most 380 points, and scrolls beyond. Before
    // it has been drawn, each system is taken for a title and a row of buttons: sized from its
    // content at once, the window does not open at the list's full height for a pass.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID height_id = ImGui::GetID("list height");
    const float per_record = ImGui::GetTextLineHeightWithSpacing() + ImGui::GetFrameHeightWithSpacing() +
                             ImGui::GetStyle().ItemSpacing.y;
    const float wanted = storage->GetFloat(
        height_id, static_cast<float>(records.size()) * per_record + ImGui::GetStyle().WindowPadding.y);
    const float given = std::min(wanted, pt(LIST_MAX_HEIGHT));
    ImGui::BeginChild("list", ImVec2(pt(CONTENT_WIDTH), given), false);
    for (const auto& r : records) {
      close = one_record(c, r) || close;
      ImGui::Separator();
    }
    const float drawn = ImGui::GetCursorPosY() + ImGui::GetStyle().WindowPadding.y;
    storage->SetFloat(height_id, drawn);
    ImGui::EndChild();
    // The window takes its size from what this pass lays out: what follows a list that grew
    // stands where the list's next height puts it, so that the window opens, hidden, at its
    // size and is not moved to it in the pass after it shows.
    if (const float grown = std::min(drawn, pt(LIST_MAX_HEIGHT)) - given; grown > 0.0f)
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + grown);
  }

  if (c.state.result)
    wrapped_status(c.state.result->success ? Tone::Success : Tone::Danger, c.state.result->message.text());
  if (c.systems.failure()) wrapped_status(Tone::Danger, c.systems.failure()->text());
  for (const auto& refused : c.systems.read_failures()) wrapped_status(Tone::Danger, refused.text());
  if (c.state.imported) show_import(c);
  if (c.state.importing) theme::hint(i18n::pick(IMPORTING));
  if (theme::secondary_button(i18n::pick(CLOSE)).clicked) close = true;
  ImGui::SameLine();
  const auto import_wait = c.gate.why(gate::Work::Import);
  const bool import = widgets::waiting_for(import_wait, [&] {
    ImGui::BeginDisabled(c.state.importing != nullptr);
    const bool clicked = theme::secondary_button(i18n::pick(IMPORT)).clicked;
    ImGui::EndDisabled();
    return clicked;
  });
  if (import && !import_wait) import_file(c);
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  if (close) closed(c.state);
  return close;
}

void closed(State& state) {
  state.pending = std::monostate{};
  state.result.reset();
  state.exporting.reset();
}

void confirm(Context& c, const systems::Record& r) {
  const std::string id = r.id;
  const std::string name = r.name;
  if (std::holds_alternative<ConfirmDelete>(c.state.pending)) {
    wrapped(i18n::format_current(DELETE_QUESTION, name));
    const bool yes =
        widgets::acts(c.gate.why(gate::Work::Delete), [] { return theme::danger_button(i18n::pick(DELETE_CONFIRM)); });
    ImGui::SameLine();
    const bool no = theme::secondary_button(i18n::pick(CANCEL)).clicked;
    if (yes) {
      c.state.pending = std::monostate{};
      if (auto done = c.actions.remove(id)) {
        succeed(c.state, i18n::format(DELETED, name));
      } else {
        fail(c.state, done.error());
      }
    } else if (no) {
      c.state.pending = std::monostate{};
    }
    return;
  }
  wrapped(std::string(i18n::pick(RECALIBRATE_QUESTION)));
  const bool yes =
      widgets::acts(c.gate.why(gate::Work::NewCalibration), [] { return theme::primary_button(i18n::pick(START_AGAIN)); });
  ImGui::SameLine();
  const bool no = theme::secondary_button(i18n::pick(CANCEL)).clicked;
  if (yes) {
    c.state.pending = std::monostate{};
    if (auto done = c.actions.new_calibration(id)) {
      c.actions.start_over();
      succeed(c.state, i18n::format(RECALIBRATED, name));
    } else {
      fail(c.state, done.error());
    }
  } else if (no) {
    c.state.pending = std::monostate{};
  }
}

void export_record(Context& c, const systems::Record& r) {
  c.state.exporting = r.id;
  const auto path = c.actions.save_path(export_file_name(r.name));
  if (!path) return;
  c.state.exporting.reset();
  if (auto done = c.actions.export_system(r.id, *path)) {
    const auto shown = path->string();
    auto line = i18n::format(EXPORTED, shown);
    if (done->note) line = i18n::per_language([&](i18n::Lang lang) {
      return fmt::format("{} {}", line.in(lang), done->note->in(lang));
    });
    succeed(c.state, std::move(line));
  } else {
    fail(c.state, done.error());
  }
}

void import_file(Context& c) {
  if (c.state.importing) return;
  const auto path = c.actions.open_path();
  if (!path) return;
  if (auto started = c.actions.import_system(*path); !started) fail(c.state, started.error());
}

void show_import(Context& c) {
  auto imported = std::move(*c.state.imported);
  c.state.imported.reset();
  if (!imported) {
    fail(c.state, imported.error());
    return;
  }
  const auto* r = c.systems.record(imported->id);
  const std::string name = r ? r->name : imported->id;
  // The measurements it replaced are not gone: the line says where they are.
  auto line = i18n::format(imported->set_aside ? IMPORTED_SET_ASIDE : IMPORTED, name);
  if (imported->note) {
    line.fr += " " + imported->note->fr;
    line.en += " " + imported->note->en;
    line.de += " " + imported->note->de;
    line.nb += " " + imported->note->nb;
  }
  succeed(c.state, std::move(line));
}

void offline_notice(Context& c) {
  const auto* r = c.systems.current() ? c.systems.record(*c.systems.current()) : nullptr;
  const std::string name = r ? r->name : std::string();
  theme::styled_label(i18n::format_current(OPENED_WITHOUT_AMPLIFIERS, name),
                      theme::tokens_of().text);
  hover_text(i18n::pick(TO_SEE_HINT));
  if (widgets::acts(c.gate.why(gate::Work::SystemChoice), [] { return theme::button(i18n::pick(CLOSE)); })) {
    c.actions.close_offline();
    c.actions.start_over();
  }
}

void offer(Context& c) {
  if (!c.systems.offer()) return;
  const auto* r = c.systems.record(c.systems.offer()->id);
  const std::string name = r ? r->name : c.systems.offer()->id;
  wrapped(i18n::format_current(LOOKS_LIKE, name, c.systems.offer()->replacements.size()));
  const auto wait = c.gate.why(gate::Work::SystemChoice);
  if (widgets::acts(wait, [&] { return theme::primary_button(i18n::format_current(YES_THAT_SYSTEM, name)); })) {
    c.actions.accept_offer();
    return;
  }
  ImGui::SameLine();
  if (widgets::acts(wait, [] { return theme::secondary_button(i18n::pick(NO_NEW_SYSTEM)); })) {
    c.actions.decline_offer();
  }
}

void restore_notice(Context& c) {
  if (!c.systems.restore()) return;
  const auto* r = c.systems.record(c.systems.restore()->key);
  const std::string name = r ? r->name : c.systems.restore()->key;
  theme::styled_label(i18n::pick(EQ_REMOVED_TITLE), theme::tokens_of().text);
  hover_text(i18n::format_current(EQ_REMOVED, name));
  // Answered during a measurement, the record's equaliser would be refused by the amplifiers and
  // then put over by the values the measurement set aside: the notice waits for the answer.
  const auto wait = c.gate.why(gate::Work::RestoreAnswer);
  if (widgets::acts(wait, [] { return theme::primary_button(i18n::pick(RESTORE_EQ)); })) {
    c.actions.restore_eq();
    return;
  }
  ImGui::SameLine();
  if (widgets::acts(wait, [] { return theme::secondary_button(i18n::pick(CONTINUE)); })) {
    c.actions.keep_units_eq();
  }
}

}  // namespace app::systems_view
