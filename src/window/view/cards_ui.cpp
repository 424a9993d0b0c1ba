// The cards of the tools panel that are not measurement steps: the listening card ("Settings":
// preset, per-preset choice, volume, products window) with the input row that the products
// window borrows, the placement card ("Identify the products") and the equaliser's link row.
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/device/session.hpp"
#include "text/text.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/theme/widgets.hpp"
#include "text/i18n_format.hpp"
#include "window/view/cards_ui_texts.hpp"
#include "window/view/labels.hpp"
#include "window/view/links.hpp"
#include "window/view/listen.hpp"
#include "window/view/parts_ui.hpp"
#include "window/view/placement.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

using namespace cards_ui_texts;

using theme::pt;
using theme::Tone;

theme::FrameStyle card_style() {
  const theme::Tokens& t = theme::tokens_of();
  theme::FrameStyle s;
  s.fill = t.surface;
  s.outline = {1.0f, t.border};
  s.rounding = 8.0f;
  s.margin = ImVec4(12, 12, 10, 12);
  s.shadow = t.card_shadow;
  s.full_width = true;
  return s;
}

void label_cell(std::string_view text) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  theme::form_label(text);
  ImGui::TableNextColumn();
}

void presets_rows(Context& c) {
  const auto played = c.devices.preset();
  const auto ready = c.devices.presets_ready(c.base);
  label_cell("Preset");
  std::optional<std::uint8_t> picked;
  // Until every preset is read, which of them holds the base configuration is not known yet; and
  // a preset chosen waits as every write does.
  const auto unread = c.gate.why(gate::Work::Preset);
  widgets::waiting_for(unread, [&] {
    theme::segmented([&] {
      for (std::uint8_t n = 1; n <= 3; ++n) {
        const bool enabled = ready[n - 1] || played == n;
        ImGui::BeginDisabled(!enabled);
        if (theme::segment(std::to_string(n), played == n).clicked) picked = n;
        ImGui::EndDisabled();
        if (!enabled && !unread) widgets::hover_text(i18n::pick(PRESET_NOT_BASE));
      }
    });
  });
  if (c.devices.queue().pending(device::Job{device::Job::Kind::Preset, 0})) {
    ImGui::SameLine();
    widgets::spinner();
  }
  if (picked && picked != played && !unread) c.actions.select_preset(*picked);

  label_cell(i18n::pick(APPLIES_TO));
  std::optional<bool> per_preset;
  // The choice says where the equaliser goes, and "Every preset" switches it on in the others: it
  // waits, with the equaliser's controls, until every preset it names can take it.
  const auto wait = c.gate.why(gate::Work::Equaliser);
  widgets::waiting_for(wait, [&] {
    theme::segmented([&] {
      if (theme::segment(i18n::pick(EVERY_PRESET), !c.settings.per_preset).clicked) {
        per_preset = false;
      }
      if (!wait) widgets::hover_text(i18n::pick(EVERY_PRESET_HINT));
      if (theme::segment(i18n::pick(THIS_PRESET_ONLY), c.settings.per_preset).clicked) {
        per_preset = true;
      }
      if (!wait) widgets::hover_text(i18n::pick(THIS_PRESET_ONLY_HINT));
    });
  });
  if (per_preset && *per_preset != c.settings.per_preset && !wait) c.actions.set_per_preset(*per_preset);
}

void volume_row(Context& c) {
  const auto* reference = c.devices.volume_reference();
  const auto offsets = c.devices.volume_offsets(reference);
  label_cell(i18n::pick(VOLUME));
  // The label's hover, placed on the label cell's item.
  if (const auto lines = volume_hover(c.devices, offsets)) {
    ImGui::TableSetColumnIndex(0);
    widgets::hover_text(*lines);
    ImGui::TableSetColumnIndex(1);
  }
  double value = shown_volume(c.views.volume_request, reference);
  bool changed = false;
  constexpr double LOWEST = -96.0, HIGHEST = 10.0;
  // What was typed, before the range held it: a number that changed on its way to the amplifiers
  // is said, as a band's held gain is.
  std::optional<double> typed;
  // The volume goes to the units: it waits, saying why, as every write does.
  const auto wait = c.gate.why(gate::Work::Volume);
  widgets::waiting_for(wait, [&] {
    ImGui::SetNextItemWidth(std::clamp(ImGui::GetContentRegionAvail().x - pt(110.0f), pt(80.0f), pt(300.0f)));
    changed = widgets::slider("volume", value, {.min = -80.0, .max = 10.0, .page = VOLUME_PAGE_DB, .grid = 1.0}).changed;
    ImGui::SameLine();
    const auto field = widgets::DragCustom(value)
                           .range(LOWEST, HIGHEST)
                           .speed(1.0)
                           .suffix("\u00a0dB")
                           .custom_formatter([](double v, widgets::Decimals) { return text::number(0, true, v); })
                           .parser([&typed](std::string_view t) { return typed = text::parse_number(t); })
                           .clamp_existing_to_range(false)
                           .ui("volume-field");
    changed = changed || field.changed;
  });
  if (changed && !wait) {
    const double whole = std::round(value);
    c.views.volume_request = VolumeRequest{whole, c.now};
    c.actions.set_volume(whole);
  }
  auto& memory = theme::memory();
  const ImGuiID held_id = ImGui::GetID("volume-held");
  if (typed && (*typed < LOWEST || *typed > HIGHEST))
    memory.set<double>(held_id, std::round(value));
  else if (changed)
    memory.remove(held_id);
  // Said while the volume stays where it was held; moved from elsewhere, the line goes.
  if (const auto held = memory.get<double>(held_id); held && *held == std::round(value)) {
    const auto db = [](double v) { return text::number(0, true, v) + "\u00a0dB"; };
    // Wrapped within the cell: the longer languages do not fit beside the narrowest panel.
    const std::string text = i18n::format_current(VOLUME_HELD_AT, db(*held), db(LOWEST), db(HIGHEST));
    ImGui::PushStyleColor(ImGuiCol_Text, theme::vec4(theme::colour_of(theme::tokens_of(), Tone::Warning)));
    theme::wrapped_text(text, 0.0f);
    ImGui::PopStyleColor();
    theme::probe::note_last(text, "status");
  }

  label_cell(i18n::pick(PRODUCTS));
  // Its window opens whenever the card is in use; the settings in it wait for their own row.
  const auto settings_wait = c.gate.why(gate::Work::Listening);
  if (widgets::acts(settings_wait, [] { return theme::secondary_button(i18n::pick(MORE_SETTINGS)); })) {
    c.actions.open(Window::Products);
  }
  if (!settings_wait) widgets::hover_text(i18n::pick(MORE_SETTINGS_HINT));
}

}  // namespace

void muted_outputs(Context& c) {
  if (c.devices.sessions().state() != device::Session::Idle) return;
  if (std::any_of(c.devices.units().begin(), c.devices.units().end(), [](const auto& kv) { return kv.second.restore.has_value(); })) {
    return;
  }
  const auto& listed = c.devices.link_state().devices;
  const bool muted = std::any_of(listed.begin(), listed.end(), [&](const auto& s) {
    const auto* u = c.devices.unit_of(s.descriptor.path);
    return u && u->recognised && std::any_of(s.status.mute.channels.begin(), s.status.mute.channels.end(), [](bool m) { return m; });
  });
  if (!muted) return;
  theme::callout(Tone::Warning, [&] {
    wrapped(i18n::pick(OUTPUTS_MUTED));
    const auto wait = c.gate.why(gate::Work::Listen);
    if (widgets::acts(wait, [] { return theme::secondary_button(i18n::pick(UNMUTE_ALL)); })) {
      c.actions.set_listen(device::Listen::All);
    }
  });
  gap(8.0f);
}

void listen_card(Context& c) {
  const auto& listed = c.devices.link_state().devices;
  // Locked whole while a run has the units; the way out of a sound cut reads its own row.
  const bool locked = !c.gate.may(gate::Work::Listening);
  theme::framed(card_style(), [&] {
    ImGui::BeginDisabled(locked);
    theme::section_title(i18n::pick(SETTINGS));
    gap(2.0f);
    ImGui::EndDisabled();
    if (c.devices.sessions().state() == device::Session::SoundCut) {
      theme::callout(Tone::Warning, [&] {
        wrapped(i18n::pick(SOUND_CUT));
        gap(4.0f);
        // What a sound cut waits for: it acts in that state, as in no other row.
        const auto wait = c.gate.why(gate::Work::RestoreSound);
        if (widgets::acts(wait, [] { return theme::primary_button(i18n::pick(RESTORE_SOUND)); })) {
          c.actions.restore_sound();
        }
      });
      gap(8.0f);
    }
    ImGui::BeginDisabled(locked || listed.empty());
    const bool show_presets = listed.empty() || std::any_of(listed.begin(), listed.end(), [&](const auto& s) {
                                const auto* u = c.devices.unit_of(s.descriptor.path);
                                return u && u->recognised;
                              });
    if (show_presets) muted_outputs(c);
    theme::form_grid("listen", [&] {
      if (show_presets) presets_rows(c);
      volume_row(c);
    });
    ImGui::EndDisabled();
  });
  gap(std::max(0.0f, 8.0f - ImGui::GetStyle().ItemSpacing.y / pt(1.0f)));
}

void input_row(Context& c) {
  label_cell(i18n::pick(INPUT));
  const auto& listed = c.devices.link_state().devices;
  if (listed.empty()) {
    theme::styled_label("—", theme::tokens_of().text);
    return;
  }
  const auto& unit = input_unit(listed);
  const auto offered = offered_sources(unit.identity.info.device_type.value);
  const std::string shown = text::source_name(unit.status.forced_input);
  // The choice goes to the units: it waits, saying why, as every write does.
  const auto wait = c.gate.why(gate::Work::UnitSettings);
  widgets::waiting_for(wait, [&] {
    ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, pt(220.0f)));
    const bool open = ImGui::BeginCombo("##input", shown.c_str());
    theme::probe::note_last("input", "combo");
    if (!open) return;
    for (const auto& source : offered) {
      const std::string name = text::source_name(source);
      const bool selected = source == unit.status.forced_input;
      if (ImGui::Selectable(name.c_str(), selected) && !selected && !wait) c.actions.set_input(source);
      theme::probe::note_last(name, "choice");
    }
    ImGui::EndCombo();
  });
}

void link_row(Context& c, std::size_t which) {
  const auto& system = *c.devices.system();
  const std::size_t count = system.slots.size();
  if (count < 2) return;
  auto link = c.wanted.links()[which];
  std::optional<std::size_t> shown;
  ImGui::PushID(static_cast<int>(which));
  {
    // The two choices are long in some languages: at the window's least width they step down a
    // text size rather than run past the card's edge.
    const std::array<std::string, 2> names{std::string(i18n::pick(SAME_EVERYWHERE)),
                                           std::string(i18n::pick(PER_SPEAKER))};
    std::optional<theme::TextSize> smaller;
    if (ImGui::GetContentRegionAvail().x < theme::segmented_width(names)) smaller.emplace(11.0f);
    // "Same settings everywhere" writes one speaker's values into all: it waits as the editor does.
    // The picker below only shows another speaker, and stays free.
    widgets::waiting_for(c.gate.why(gate::Work::Equaliser), [&] {
      theme::segmented([&] {
        if (theme::segment(names[0], link == device::Link::Same).clicked) link = device::Link::Same;
        if (theme::segment(names[1], link == device::Link::PerUnit).clicked) link = device::Link::PerUnit;
      });
    });
  }
  if (c.wanted.links()[which] == device::Link::PerUnit) {
    // The picker's choices: the first slot of each speaker, or each slot.
    std::vector<std::pair<std::string, std::vector<std::size_t>>> choices;
    const auto speakers = ordered_speakers(system);
    if (!speakers.empty()) {
      for (const auto& speaker : speakers) {
        if (!speaker.empty()) choices.emplace_back(units_label(system, speaker), speaker);
      }
    } else {
      for (const std::size_t slot : ordered_slots(system)) choices.emplace_back(slot_label(system, slot), std::vector{slot});
    }
    std::vector<std::string> labels;
    for (const auto& choice : choices) labels.push_back(choice.first);
    // The picker goes whole onto the next line rather than run past the card's edge.
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < theme::segmented_width(labels)) ImGui::NewLine();
    theme::segmented([&] {
      for (const auto& [label, slots] : choices) {
        const bool on = std::find(slots.begin(), slots.end(), c.wanted.shown()) != slots.end();
        if (theme::segment(label, on).clicked) shown = slots.front();
      }
    });
  }
  ImGui::PopID();
  const bool turned = link != c.wanted.links()[which] && c.gate.may(gate::Work::Equaliser);
  if (turned) c.actions.set_link(which, link);
  if (shown) c.actions.show_speaker(*shown);
  const bool follow = (which == device::EQUALISER && turned && link == device::Link::PerUnit) || shown;
  if (follow && c.wanted.shown() < count && system.slots[c.wanted.shown()].sided()) {
    c.actions.show_side(system.slots[c.wanted.shown()].side());
  }
}

void placement_card(Context& c, const StepCard& state) {
  const auto serials = c.devices.product_units();
  if (serials.empty()) return;
  const auto placement_refusal = c.devices.placement_refusal();
  const bool done = !placement_refusal || c.systems.recognising();
  auto& memory = theme::memory();
  const ImGuiID done_key = theme::global_id("placement-done");
  std::optional<bool> forced = state.forced;
  if (memory.get<bool>(done_key) != done) {
    forced = !done;
    memory.set<bool>(done_key, done);
  }
  const theme::StepHeader header = header_of(state);
  const auto rows = placement_rows(c.devices);
  theme::step_card_forced(
      header, i18n::pick(IDENTIFY_PRODUCTS), "placement", !done, forced, [&] {
        ImGui::PushTextWrapPos(ImGui::GetContentRegionAvail().x - pt(28.0f));
        theme::styled_label(detected(rows.speakers, rows.subs), theme::tokens_of().text);
        ImGui::PopTextWrapPos();
        ImGui::SameLine();
        theme::info_hint(i18n::pick(SAY_SIDE));
        gap(4.0f);
        // A unit's lights and its side wait while a measurement, a restoration or an update has
        // the units, saying why.
        const auto wait = c.gate.why(gate::Work::Identify);
        if (rows.subs > 1) {
          subs_wiring(c, wait.has_value());
          gap(4.0f);
        }
        float name_width = 0.0f;
        for (const auto& key : rows.keys) {
          const auto& unit = c.devices.units().at(key);
          if (unit.product)
            name_width = std::max(name_width, ImGui::CalcTextSize(unit.product->name.c_str()).x);
        }
        for (const auto& key : rows.keys) unit_row(c, key, wait, name_width);
        gap(4.0f);
        if (placement_refusal) {
          theme::status_text(Tone::Warning, placement_refusal->text());
        } else {
          theme::status_text(Tone::Success, placed_text(rows.speakers, rows.subs, *c.devices.system()));
        }
      });
  gap(8.0f);
}

void subs_wiring(Context& c, bool busy) {
  // A unit put back from its journal holds the placements back as well: `busy` says it.
  ImGui::BeginDisabled(busy);
  const auto hover = i18n::pick(MONO_HINT);
  bool shared = c.settings.measure.subs_shared;
  const std::string stereo(i18n::pick(SUBS_STEREO));
  const std::string mono(i18n::pick(SUBS_MONO));
  if (ImGui::RadioButton(stereo.c_str(), !shared)) shared = false;
  theme::probe::note_last(stereo, "radio");
  widgets::hover_text(hover);
  if (ImGui::RadioButton(mono.c_str(), shared)) shared = true;
  theme::probe::note_last(mono, "radio");
  widgets::hover_text(hover);
  if (shared != c.settings.measure.subs_shared) {
    auto changed = c.settings;
    changed.measure.subs_shared = shared;
    c.actions.change_settings(std::move(changed));
  }
  ImGui::EndDisabled();
}

void unit_row(Context& c, const std::string& key, const std::optional<i18n::Message>& wait, float name_width) {
  const auto* unit = [&]() -> const device::Unit* {
    const auto it = c.devices.units().find(key);
    return it == c.devices.units().end() ? nullptr : &it->second;
  }();
  if (!unit || !unit->product) return;
  const auto* snapshot = c.devices.snapshot(key);
  const bool identifying = c.devices.identifying() == key;
  const bool quiet = snapshot && silent(*snapshot);
  const auto side = c.devices.side_of(key);
  enum class Ask { None, Start, Stop, Left, Right } ask = Ask::None;
  ImGui::PushID(key.c_str());
  std::optional<widgets::WaitsFor> waits;
  waits.emplace(wait ? std::optional<std::string>(wait->text()) : std::nullopt);
  ImGui::AlignTextToFramePadding();
  theme::styled_label(unit->product->name, theme::tokens_of().text, 12.5f, 0.0f, "label");
  widgets::hover_text(snapshot ? amplink::trimmed_serial(snapshot->identity.serial) : std::string());
  const float name_start = ImGui::GetItemRectMin().x - ImGui::GetWindowPos().x + ImGui::GetScrollX();
  ImGui::SameLine(name_width > 0 ? name_start + name_width + pt(10.0f) : 0.0f);
  const bool observe_only = snapshot && snapshot->observe_only();
  ImGui::BeginDisabled(observe_only);
  const std::string_view noise = identify_label(identifying, quiet);
  const float button_x = ImGui::GetCursorPosX();
  if (theme::secondary_button(noise, identify_label(!identifying, quiet)).clicked) ask = identifying ? Ask::Stop : Ask::Start;
  ImGui::EndDisabled();
  if (observe_only) {
    widgets::hover_text(i18n::pick(FIRMWARE_NOT_VALIDATED));
  } else if (quiet) {
    widgets::hover_text(i18n::pick(NO_IDENTIFICATION_NOISE));
  }
  if (side == speaker_system::Side::Both) {
    if (subs_for_both_sides(*c.devices.system())) {
      ImGui::SameLine();
      theme::hint(i18n::pick(BOTH_SIDES));
    }
  } else {
    const std::string_view left = i18n::pick(LEFT);
    const std::string_view right = i18n::pick(RIGHT);
    // The two choices with their margins and the track's, and the card's own margin: short of
    // that room, they go under the button rather than past the card's edge.
    const float needed = ImGui::CalcTextSize(left.data(), left.data() + left.size()).x +
                         ImGui::CalcTextSize(right.data(), right.data() + right.size()).x + pt(50.0f);
    ImGui::SameLine();
    if (ImGui::GetContentRegionAvail().x < needed) {
      ImGui::NewLine();
      ImGui::SetCursorPosX(button_x);
    }
    theme::segmented([&] {
      if (theme::segment(left, side == speaker_system::Side::Left).clicked) ask = Ask::Left;
      if (theme::segment(right, side == speaker_system::Side::Right).clicked) ask = Ask::Right;
    });
  }
  waits.reset();
  ImGui::PopID();
  if (wait) ask = Ask::None;
  switch (ask) {
    case Ask::None: break;
    case Ask::Stop: c.actions.stop_identify(); break;
    case Ask::Start: c.actions.identify(key); break;
    case Ask::Left: c.actions.place(key, speaker_system::Side::Left); break;
    case Ask::Right: c.actions.place(key, speaker_system::Side::Right); break;
  }
}

}  // namespace app::view
