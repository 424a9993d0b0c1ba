// The cards of the tools panel that are not measurement steps: the listening card ("Settings":
// preset, per-preset choice, volume, products window) with the input row that the products
// window borrows, the placement card ("Identify the products") and the equaliser's link row.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "text/text.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/theme/widgets.hpp"
#include "window/view/labels.hpp"
#include "window/view/links.hpp"
#include "window/view/listen.hpp"
#include "window/view/parts_ui.hpp"
#include "window/view/placement.hpp"
#include "window/view/view.hpp"

namespace app::view {
namespace {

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

const device::Unit* unit_of(const device::Devices& d, const amplink::DeviceSnapshot& s) {
  const auto it = d.units.find(s.descriptor.path);
  return it == d.units.end() ? nullptr : &it->second;
}

bool job_waits(const device::Devices& d, device::Job::Kind kind) {
  return (d.running && d.running->second.job.kind == kind) || d.has(device::Job{kind, 0});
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
  theme::segmented([&] {
    for (std::uint8_t n = 1; n <= 3; ++n) {
      const bool enabled = ready[n - 1] || played == n;
      ImGui::BeginDisabled(!enabled);
      if (theme::segment(std::to_string(n), played == n).clicked) picked = n;
      ImGui::EndDisabled();
      if (!enabled) {
        widgets::hover_text(i18n::pick(
            {"Ce preset ne contient pas encore la configuration de base dans chaque ampli : installez-la avec la mise à "
             "jour des amplis (menu ☰).",
             "This preset does not hold the base configuration in every amplifier yet: install it with the amplifiers' "
             "update (☰ menu).",
             "Dieses Preset enthält noch nicht in jedem Verstärker die Basiskonfiguration: Installieren Sie sie mit der "
             "Aktualisierung der Verstärker (Menü ☰).",
             "Dette presetet har ennå ikke grunnkonfigurasjonen i hver forsterker: installer den med oppdateringen av "
             "forsterkerne (☰-menyen)."}));
      }
    }
  });
  if (job_waits(c.devices, device::Job::Kind::Preset)) {
    ImGui::SameLine();
    widgets::spinner();
  }
  if (picked && picked != played) c.devices.select_preset(*picked);

  label_cell(i18n::pick({"S’applique à", "Applies to", "Gilt für", "Gjelder for"}));
  std::optional<bool> per_preset;
  theme::segmented([&] {
    if (theme::segment(i18n::pick({"Tous les presets", "Every preset", "Alle Presets", "Alle presets"}),
                       !c.settings.per_preset)
            .clicked) {
      per_preset = false;
    }
    widgets::hover_text(i18n::pick(
        {"Le sub et l’égaliseur sont les mêmes dans les trois presets : les réglages du preset joué sont copiés dans les "
         "autres.",
         "The sub and the equaliser are the same in the three presets: the settings of the preset played are copied "
         "into the others.",
         "Sub und Equalizer sind in den drei Presets gleich: Die Einstellungen des gespielten Presets werden in die "
         "anderen kopiert.",
         "Sub og equalizer er like i de tre presetene: innstillingene til presetet som spilles, kopieres til de andre."}));
    if (theme::segment(i18n::pick({"Ce preset seulement", "This preset only", "Nur dieses Preset", "Bare dette presetet"}),
                       c.settings.per_preset)
            .clicked) {
      per_preset = true;
    }
    widgets::hover_text(i18n::pick(
        {"Le sub et l’égaliseur ne changent que dans le preset joué : chaque preset garde les siens.",
         "The sub and the equaliser change only in the preset played: each preset keeps its own.",
         "Sub und Equalizer ändern sich nur im gespielten Preset: Jedes Preset behält seine eigenen.",
         "Sub og equalizer endres bare i presetet som spilles: hvert preset beholder sine egne."}));
  });
  if (per_preset && *per_preset != c.settings.per_preset) c.actions.set_per_preset(*per_preset);
}

void volume_row(Context& c) {
  const auto* reference = c.devices.volume_reference();
  const auto offsets = c.devices.volume_offsets(reference);
  label_cell(i18n::pick({"Volume", "Volume", "Lautstärke", "Volum"}));
  // The label's hover, placed on the label cell's item.
  if (const auto lines = volume_hover(c.devices, offsets)) {
    ImGui::TableSetColumnIndex(0);
    widgets::hover_text(*lines);
    ImGui::TableSetColumnIndex(1);
  }
  double value = shown_volume(c.volume_request, reference);
  bool changed = false;
  ImGui::SetNextItemWidth(std::clamp(ImGui::GetContentRegionAvail().x - pt(110.0f), pt(80.0f), pt(300.0f)));
  changed = widgets::slider("volume", value, {.min = -80.0, .max = 10.0, .page = VOLUME_PAGE_DB, .grid = 1.0}).changed;
  ImGui::SameLine();
  const auto field = widgets::DragCustom(value)
                         .range(-96.0, 10.0)
                         .speed(1.0)
                         .suffix(" dB")
                         .custom_formatter([](double v, widgets::Decimals) { return text::number(0, true, v); })
                         .parser([](std::string_view t) { return text::parse_number(t); })
                         .clamp_existing_to_range(false)
                         .ui("volume-field");
  changed = changed || field.changed;
  if (changed) {
    const double whole = std::round(value);
    c.volume_request = std::pair{whole, c.now};
    c.devices.set_volume(whole);
  }

  label_cell(i18n::pick({"Produits", "Products", "Produkte", "Produkter"}));
  if (theme::secondary_button(i18n::pick({"Plus de réglages…", "More settings…", "Weitere Einstellungen…",
                                          "Flere innstillinger…"}))
          .clicked) {
    c.actions.open(Window::Products);
  }
  widgets::hover_text(i18n::pick({"Identifiants et firmware, entrée, veille et allumage.",
                                  "IDs and firmware, input, standby and switching on.",
                                  "Kennungen und Firmware, Eingang, Standby und Einschalten.",
                                  "ID-er og fastvare, inngang, hvilemodus og påslåing."}));
}

}  // namespace

void muted_outputs(Context& c) {
  if (c.devices.session != device::Session::Idle) return;
  if (std::any_of(c.devices.units.begin(), c.devices.units.end(), [](const auto& kv) { return kv.second.restore.has_value(); })) {
    return;
  }
  const auto& listed = c.devices.link_state().devices;
  const bool muted = std::any_of(listed.begin(), listed.end(), [&](const auto& s) {
    const auto* u = unit_of(c.devices, s);
    return u && u->recognised && std::any_of(s.status.mute.channels.begin(), s.status.mute.channels.end(), [](bool m) { return m; });
  });
  if (!muted) return;
  theme::callout(Tone::Warning, [&] {
    wrapped(i18n::pick({"Certaines sorties des amplis sont coupées.", "Some outputs of the amplifiers are muted.",
                        "Einige Ausgänge der Verstärker sind stummgeschaltet.", "Noen utganger på forsterkerne er dempet."}));
    if (theme::secondary_button(i18n::pick({"Rétablir toutes les sorties", "Unmute every output",
                                            "Alle Ausgänge einschalten", "Slå på alle utganger"}))
            .clicked) {
      c.devices.set_listen(device::Listen::All);
    }
  });
  gap(8.0f);
}

void listen_card(Context& c) {
  const auto& listed = c.devices.link_state().devices;
  theme::framed(card_style(), [&] {
    theme::section_title(i18n::pick({"Réglages", "Settings", "Einstellungen", "Innstillinger"}));
    gap(2.0f);
    if (c.devices.session == device::Session::SoundCut) {
      theme::callout(Tone::Warning, [&] {
        wrapped(i18n::pick({"Son coupé : la mesure a été arrêtée, et les sorties des enceintes restent coupées.",
                            "Sound cut: the measurement was stopped, and the speakers' outputs stay muted.",
                            "Ton abgeschaltet: Die Messung wurde gestoppt, und die Ausgänge der Lautsprecher bleiben "
                            "stumm.",
                            "Lyden kuttet: målingen ble stoppet, og høyttalernes utganger forblir dempet."}));
        gap(4.0f);
        if (theme::primary_button(i18n::pick({"Rétablir le son", "Restore the sound", "Ton wiederherstellen",
                                              "Gjenopprett lyden"}))
                .clicked) {
          c.devices.restore_sound();
        }
      });
      gap(8.0f);
    }
    ImGui::BeginDisabled(listed.empty());
    const bool show_presets = listed.empty() || std::any_of(listed.begin(), listed.end(), [&](const auto& s) {
                                const auto* u = unit_of(c.devices, s);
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
  label_cell(i18n::pick({"Entrée", "Input", "Eingang", "Inngang"}));
  const auto& listed = c.devices.link_state().devices;
  if (listed.empty()) {
    theme::styled_label("—", theme::tokens_of().text);
    return;
  }
  const auto& unit = input_unit(listed);
  const auto offered = offered_sources(unit.identity.info.device_type.value);
  const std::string shown = text::source_name(unit.status.forced_input);
  ImGui::SetNextItemWidth(std::min(ImGui::GetContentRegionAvail().x, pt(220.0f)));
  const bool open = ImGui::BeginCombo("##input", shown.c_str());
  theme::probe::note_last("input", "combo");
  if (open) {
    for (const auto& source : offered) {
      const std::string name = text::source_name(source);
      const bool selected = source == unit.status.forced_input;
      if (ImGui::Selectable(name.c_str(), selected) && !selected) c.devices.set_input(source);
      theme::probe::note_last(name, "choice");
    }
    ImGui::EndCombo();
  }
}

void link_row(Context& c, std::size_t which) {
  const auto& system = *c.devices.system;
  const std::size_t count = system.slots.size();
  if (count < 2) return;
  auto link = c.wanted.links[which];
  std::optional<std::size_t> shown;
  ImGui::PushID(static_cast<int>(which));
  theme::segmented([&] {
    if (theme::segment(i18n::pick({"Mêmes réglages partout", "Same settings everywhere", "Überall gleiche Einstellungen",
                                   "Samme innstillinger overalt"}),
                       link == device::Link::Same)
            .clicked) {
      link = device::Link::Same;
    }
    if (theme::segment(i18n::pick({"Réglage par enceinte", "Per-speaker setting", "Einstellung pro Lautsprecher",
                                   "Innstilling per høyttaler"}),
                       link == device::Link::PerUnit)
            .clicked) {
      link = device::Link::PerUnit;
    }
  });
  if (c.wanted.links[which] == device::Link::PerUnit) {
    ImGui::SameLine();
    theme::segmented([&] {
      const auto speakers = ordered_speakers(system);
      if (!speakers.empty()) {
        for (const auto& speaker : speakers) {
          if (speaker.empty()) continue;
          const bool on = std::find(speaker.begin(), speaker.end(), c.wanted.shown) != speaker.end();
          if (theme::segment(units_label(system, speaker), on).clicked) shown = speaker.front();
        }
      } else {
        for (const std::size_t slot : ordered_slots(system)) {
          if (theme::segment(slot_label(system, slot), slot == c.wanted.shown).clicked) shown = slot;
        }
      }
    });
  }
  ImGui::PopID();
  const bool turned = link != c.wanted.links[which];
  if (turned) c.wanted.set_link(which, link, count);
  if (shown) {
    c.wanted.shown = *shown;
    c.wanted.load_shown();
  }
  const bool follow = (which == device::EQUALISER && turned && link == device::Link::PerUnit) || shown;
  if (follow && c.wanted.shown < count && system.slots[c.wanted.shown].sided()) {
    c.actions.show_side(system.slots[c.wanted.shown].side());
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
      header, i18n::pick({"Identifier les produits", "Identify the products", "Produkte erkennen", "Identifiser produktene"}),
      "placement", !done, forced, [&] {
        ImGui::PushTextWrapPos(ImGui::GetContentRegionAvail().x - pt(28.0f));
        theme::styled_label(detected(rows.speakers, rows.subs), theme::tokens_of().text);
        ImGui::PopTextWrapPos();
        ImGui::SameLine();
        theme::info_hint(i18n::pick(
            {"Indiquez de quel côté est chaque ampli. « Jouer un bruit » fait jouer un bruit doux à cet ampli seul, pour "
             "que vous sachiez lequel c’est. L’autre ampli d’une paire va de lui-même de l’autre côté. Les mesures ne "
             "commencent qu’ensuite.",
             "Say which side each amplifier is on. \"Play noise\" plays a soft noise on that amplifier alone, so that "
             "you can tell which it is. The other amplifier of a pair goes to the other side by itself. Measurements "
             "start only then.",
             "Geben Sie an, auf welcher Seite jeder Verstärker steht. „Rauschen abspielen“ spielt ein leises Rauschen "
             "nur auf diesem Verstärker, damit Sie ihn erkennen. Der andere Verstärker eines Paares kommt von selbst "
             "auf die andere Seite. Erst dann beginnen die Messungen.",
             "Angi hvilken side hver forsterker står på. «Spill støy» spiller en svak støy på den forsterkeren alene, "
             "så du kan høre hvilken det er. Den andre forsterkeren i et par går av seg selv til den andre siden. "
             "Målingene starter først da."}));
        gap(4.0f);
        const bool busy = c.assistant.run.has_value() || c.devices.session == device::Session::Measuring ||
                          c.devices.session == device::Session::Ending || c.devices.session == device::Session::Stopping;
        if (rows.subs > 1) {
          subs_wiring(c, busy);
          gap(4.0f);
        }
        float name_width = 0.0f;
        for (const auto& key : rows.keys) {
          const auto& unit = c.devices.units.at(key);
          if (unit.product) name_width = std::max(name_width, ImGui::CalcTextSize(unit.product->name.c_str()).x);
        }
        for (const auto& key : rows.keys) unit_row(c, key, busy, name_width);
        gap(4.0f);
        if (placement_refusal) {
          theme::status_text(Tone::Warning, placement_refusal->text());
        } else {
          theme::status_text(Tone::Success, placed_text(rows.speakers, rows.subs, *c.devices.system));
        }
      });
  gap(8.0f);
}

void subs_wiring(Context& c, bool busy) {
  const bool restoring = std::any_of(c.devices.units.begin(), c.devices.units.end(),
                                     [](const auto& kv) { return kv.second.restore.has_value(); });
  ImGui::BeginDisabled(busy || restoring);
  const auto hover = i18n::pick(
      {"En mono : les subs sont branchés sur la sortie sub d’un préampli, ou reçoivent tous les deux canaux. Ils jouent "
       "alors avec les deux enceintes et ont le même égaliseur. Dans le doute, gardez le premier choix : la mesure "
       "finale dit quand le grave ne correspond pas.",
       "In mono: the subs are plugged into a preamplifier's sub output, or all take both channels. They then play with "
       "both speakers and get the same equaliser. If in doubt, keep the first choice: the final measurement tells when "
       "the bass does not match.",
       "In Mono: Die Subs hängen am Sub-Ausgang eines Vorverstärkers oder erhalten alle beide Kanäle. Sie spielen dann "
       "mit beiden Lautsprechern und bekommen denselben Equalizer. Im Zweifel die erste Wahl behalten: Die "
       "Abschlussmessung zeigt, wenn der Bass nicht passt.",
       "I mono: subene er koblet til sub-utgangen på en forforsterker, eller alle får begge kanalene. De spiller da med "
       "begge høyttalerne og får samme equalizer. Er du i tvil, behold det første valget: sluttmålingen viser når "
       "bassen ikke stemmer."});
  bool shared = c.settings.measure.subs_shared;
  const std::string stereo(i18n::pick({"Subwoofers branchés en stéréo", "Subwoofers connected in stereo",
                                       "Subwoofer in Stereo angeschlossen", "Subwoofere koblet i stereo"}));
  const std::string mono(i18n::pick({"Subwoofers branchés en mono", "Subwoofers connected in mono",
                                     "Subwoofer in Mono angeschlossen", "Subwoofere koblet i mono"}));
  if (ImGui::RadioButton(stereo.c_str(), !shared)) shared = false;
  theme::probe::note_last(stereo, "radio");
  widgets::hover_text(hover);
  if (ImGui::RadioButton(mono.c_str(), shared)) shared = true;
  theme::probe::note_last(mono, "radio");
  widgets::hover_text(hover);
  c.settings.measure.subs_shared = shared;
  ImGui::EndDisabled();
}

void unit_row(Context& c, const std::string& key, bool busy, float name_width) {
  const auto* unit = [&]() -> const device::Unit* {
    const auto it = c.devices.units.find(key);
    return it == c.devices.units.end() ? nullptr : &it->second;
  }();
  if (!unit || !unit->product) return;
  const auto* snapshot = c.devices.snapshot(key);
  const bool identifying = c.devices.identifying && c.devices.identifying->first == key;
  const bool quiet = snapshot && silent(*snapshot);
  const auto side = c.devices.side_of(key);
  enum class Ask { None, Start, Stop, Left, Right } ask = Ask::None;
  ImGui::PushID(key.c_str());
  ImGui::BeginDisabled(busy);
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
    widgets::hover_text(i18n::pick({"Firmware pas encore validé : pas de bruit d’identification. Réglez son côté à la main.",
                                    "Firmware not validated yet: no identification noise. Set its side by hand.",
                                    "Firmware noch nicht freigegeben: kein Erkennungsrauschen. Seite von Hand festlegen.",
                                    "Fastvaren er ikke validert ennå: ingen identifiseringsstøy. Angi siden for hånd."}));
  } else if (quiet) {
    widgets::hover_text(i18n::pick(
        {"Le firmware de cet ampli n’a pas de bruit d’identification : il se tait quelques secondes. Jouez de la musique "
         "pour entendre quelle enceinte s’arrête.",
         "This amplifier's firmware has no identification noise: it goes quiet for a few seconds. Play some music to "
         "hear which speaker stops.",
         "Die Firmware dieses Verstärkers hat kein Erkennungsrauschen: Er verstummt für einige Sekunden. Spielen Sie "
         "Musik, um zu hören, welcher Lautsprecher verstummt.",
         "Fastvaren til denne forsterkeren har ingen identifiseringsstøy: den blir stille i noen sekunder. Spill musikk "
         "for å høre hvilken høyttaler som stopper."}));
  }
  if (side == speaker_system::Side::Both) {
    if (subs_for_both_sides(*c.devices.system)) {
      ImGui::SameLine();
      theme::hint(i18n::pick({"pour les deux côtés", "for both sides", "für beide Seiten", "for begge sider"}));
    }
  } else {
    const std::string_view left = i18n::pick({"Gauche", "Left", "Links", "Venstre"});
    const std::string_view right = i18n::pick({"Droite", "Right", "Rechts", "Høyre"});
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
  ImGui::EndDisabled();
  ImGui::PopID();
  switch (ask) {
    case Ask::None: break;
    case Ask::Stop: c.devices.stop_identify(); break;
    case Ask::Start: c.devices.identify(key); break;
    case Ask::Left: c.devices.place(key, speaker_system::Side::Left, c.base, c.wanted); break;
    case Ask::Right: c.devices.place(key, speaker_system::Side::Right, c.base, c.wanted); break;
  }
}

}  // namespace app::view
