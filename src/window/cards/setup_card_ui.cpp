#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "app/measure/steps.hpp"
#include "measure/audio/engine.hpp"
#include "text/i18n_format.hpp"
#include "window/cards/card_parts.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/cards/setup_card.hpp"
#include "window/cards/setup_card_ui_texts.hpp"
#include "window/cards/words.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/widgets.hpp"

namespace app::measure_view {
namespace {

using namespace setup_card_ui_texts;

using theme::pt;

constexpr std::string_view CAL_PURPOSE = "measure-calibration";

// `hover`, when given, is made only while the label is hovered.
void label_cell(std::string_view text, const std::function<std::string()>& hover = {}) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  if (theme::form_label(text).hovered && hover) widgets::hover_text(hover());
  ImGui::TableNextColumn();
}

bool combo(std::string_view id, const std::string& preview, float width, auto&& items) {
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::SetNextItemWidth(width);
  bool changed = false;
  if (ImGui::BeginCombo("##combo", preview.c_str())) {
    changed = items();
    ImGui::EndCombo();
  }
  theme::probe::note_last(preview, "combo");
  ImGui::PopID();
  return changed;
}

void device_combo(std::string_view id, std::optional<std::string>& value, const std::vector<std::string>& names,
                  const std::string& default_label) {
  const float width = std::min(ImGui::GetContentRegionAvail().x, pt(320.0f));
  combo(id, value.value_or(default_label), width, [&] {
    bool changed = false;
    if (ImGui::Selectable(default_label.c_str(), !value)) {
      value.reset();
      changed = true;
    }
    for (const auto& name : names) {
      if (ImGui::Selectable(name.c_str(), value == name)) {
        value = name;
        changed = true;
      }
    }
    return changed;
  });
}

void rate_row(std::optional<std::uint32_t>& rate) {
  label_cell(RATE.text(), [] { return i18n::format_current(RATE_HOVER, rate_text(96'000), rate_text(48'000)); });
  ImGui::BeginGroup();
  const std::string preview = rate ? rate_text(*rate) : std::string(AUTOMATIC.text());
  // As wide as the cell allows: beside a long label (German, Norwegian) a fixed width would run past
  // the card's edge and hide the box's arrow.
  combo("measure-rate", preview, std::min(ImGui::GetContentRegionAvail().x, pt(140.0f)), [&] {
    bool changed = false;
    if (ImGui::Selectable(std::string(AUTOMATIC.text()).c_str(), !rate)) {
      rate.reset();
      changed = true;
    }
    for (const auto r : RATES) {
      if (ImGui::Selectable(rate_text(r).c_str(), rate == r)) {
        rate = r;
        changed = true;
      }
    }
    return changed;
  });
  if (const auto running = measure::audio::running_rates()) {
    const auto& [out, in] = *running;
    const std::string shown = out == in ? rate_text(out) : i18n::format_current(RATE_MIC, rate_text(out), rate_text(in));
    theme::same_line_if_fits(ImGui::CalcTextSize(shown.c_str()).x);
    theme::hint(shown);
  }
  ImGui::EndGroup();
}

void chirp_row(measurement::Side& reference) {
  ImGui::BeginGroup();
  theme::segmented([&] {
    for (const auto side : {measurement::Side::Left, measurement::Side::Right}) {
      ImGui::PushID(static_cast<int>(side));
      if (theme::segment(side_word(side), reference == side).clicked) reference = side;
      ImGui::PopID();
    }
  });
  theme::same_line_if_fits(pt(20.0f));
  if (info_icon(theme::tokens_of().text_muted).hovered) widgets::hover_text(CHIRP_HOVER.text());
  ImGui::EndGroup();
}

// Whether the grid's chirp row stands this pass. Until the start has read the units, whether
// they are all subwoofers is not known: the row stands, as it does for most systems, rather
// than come in as the speakers are listed. While the pointer rests on the panel the row neither
// comes nor goes: it follows once the pointer has left the panel or clicked in it, so that
// nothing below it moves under a click being aimed.
bool chirp_stands(const Context& context) {
  const bool wanted = context.units_unread || !measurement::all_subs(context.amps.system());
  return widgets::parked(theme::global_id("measure-connect/chirp"), wanted);
}

void calibration_row(Context& context) {
  auto& s = context.settings;
  ImGui::BeginGroup();
  ImGui::AlignTextToFramePadding();
  if (!s.cal) {
    theme::form_label(NONE.text());
  } else {
    const std::string name = s.cal_name.value_or(s.cal->filename().string());
    // A long name gives way to the buttons beside it, cut with an ellipsis (its hover text names
    // the whole file); when even a short part would not fit beside them, the buttons go below.
    const float avail = ImGui::GetContentRegionAvail().x;
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float buttons = theme::button_width(CHOOSE.text()) + theme::button_width(REMOVE.text()) + 2.0f * gap;
    theme::form_label_within(name, avail - buttons >= pt(120.0f) ? avail - buttons : avail);
    if (ImGui::IsItemHovered())
      widgets::hover_text(i18n::format_current(KEPT_FROM, s.cal_from.value_or(*s.cal).string()));
  }
  theme::same_line_if_fits(theme::button_width(CHOOSE.text()));
  // What a run is measured with: it changes neither under one nor while one is asked for.
  const auto wait = context.gate.why(gate::Work::Calibration);
  const auto choose = widgets::waiting_for(wait, [&] {
    ImGui::BeginDisabled(context.dialogs.busy());
    const auto drawn = theme::button(CHOOSE.text());
    ImGui::EndDisabled();
    return drawn;
  });
  if (choose.hovered && !wait) widgets::hover_text(CHOOSE_HOVER.text());
  if (choose.clicked && !wait) {
    std::optional<std::filesystem::path> start;
    if (s.cal_from && s.cal_from->has_parent_path()) start = s.cal_from->parent_path();
    context.dialogs.open(CAL_PURPOSE, {platform::dialogs::Request::Kind::OpenFile, std::string(CALIBRATION.text()),
                                       {{std::string(CAL_FILES.text()), {"txt", "cal", "frd"}}}, start});
  }
  if (s.cal) {
    theme::same_line_if_fits(theme::button_width(REMOVE.text()));
    if (widgets::acts(wait, [] { return theme::button(REMOVE.text()); })) {
      context.actions.remove_calibration();
      // A refusal of an earlier file says nothing about the file-less state.
      context.cal_error.reset();
      context.actions.calibration_error(std::nullopt);
    }
  }
  ImGui::EndGroup();
  // The file chosen waits with the button, to be taken once it may.
  if (auto answer = wait ? std::nullopt : context.dialogs.take(CAL_PURPOSE); answer && *answer) {
    auto error = context.actions.choose_calibration(**answer);
    context.cal_error = error;
    context.actions.calibration_error(std::move(error));
  }
}

void connect(Context& context, const measurement::MeasureSettings& shown) {
  auto s = context.settings;
  const auto& list = context.assistant.audio_list();
  const bool more = context.expert_or_admin();
  if (!context.amps.simulated()) {
    static const std::vector<std::string> none;
    const auto* lists = std::get_if<measurement::AudioList::Done>(&list.state());
    const auto& outputs = lists && *lists ? (*lists)->first : none;
    const auto& inputs = lists && *lists ? (*lists)->second : none;
    label_cell(OUTPUT.text());
    device_combo("measure-output", s.output, outputs, std::string(DEFAULT_DEVICE.text()));
    label_cell(MICROPHONE.text());
    device_combo("measure-input", s.input, inputs, microphone_default(inputs));
    label_cell("");
    if (theme::button(REFRESH.text()).clicked) context.actions.refresh_audio_devices();
    if (std::holds_alternative<measurement::AudioList::Listing>(list.state())) {
      ImGui::SameLine();
      widgets::spinner();
    } else if (lists && !*lists) {
      ImGui::SameLine();
      theme::status_text(theme::Tone::Danger, lists->error().text());
    }
    if (more) rate_row(s.rate);
  }
  const bool subs_only = measurement::all_subs(context.amps.system());
  for (const auto side : {measurement::Side::Left, measurement::Side::Right}) {
    const auto index = static_cast<std::size_t>(side);
    std::string words;
    if (subs_only) {
      words = (side == measurement::Side::Left ? PLAIN_LEFT : PLAIN_RIGHT).text();
    } else {
      words = measurement::speaker(side).text();
      std::transform(words.begin(), words.begin() + std::min<std::size_t>(words.size(), 1), words.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    }
    label_cell(i18n::format_current(CHANNEL, words));
    const auto current = shown.channels[index];
    combo(fmt::format("measure-channel-{}", index), std::to_string(current + 1), pt(80.0f), [&] {
      for (std::uint64_t c = 0; c < 8; ++c) {
        if (ImGui::Selectable(std::to_string(c + 1).c_str(), c == current) && c != current) {
          set_channel(s, side, c, more);
          return true;
        }
      }
      return false;
    });
  }
  label_cell(CALIBRATION.text());
  // Handed over before the calibration's row, whose choice the application takes in itself.
  if (s != context.settings) context.actions.change_settings(s);
  calibration_row(context);
  // What went wrong with the calibration stands under its row, not under the rows after it.
  if (context.cal_error || context.cal_not_kept) {
    label_cell("");
    if (context.cal_error) wrapped_status(theme::Tone::Danger, *context.cal_error);
    if (context.cal_not_kept) wrapped_status(theme::Tone::Danger, context.cal_not_kept->text());
  }
  if (!more && chirp_stands(context)) {
    label_cell(CHIRP.text());
    auto changed = context.settings;
    chirp_row(changed.reference);
    if (changed != context.settings) context.actions.change_settings(std::move(changed));
  }
}

void sync_section(Context& context) {
  auto s = context.settings;
  ImGui::Dummy(ImVec2(0.0f, pt(6.0f)));
  context.actions.check_capabilities(s, context.amps.simulated());
  const auto& check = context.assistant.caps_check();
  theme::section_title(SYNC_TITLE.text());
  const auto offer = sync_offer(check.of(s));
  switch (offer.kind) {
    case SyncOffer::Kind::Checking:
      widgets::spinner();
      ImGui::SameLine();
      theme::hint(CHECKING.text());
      break;
    case SyncOffer::Kind::Failed: wrapped_status(theme::Tone::Danger, offer.text); break;
    case SyncOffer::Kind::AcousticOnly:
      s.sync = measurement::Sync::Acoustic;
      wrapped_hint(offer.text);
      break;
    case SyncOffer::Kind::Choices:
      wrapped_hint(offer.text);
      for (const auto& [sync, label] : offer.choices) {
        if (widgets::wrapped_radio(label, s.sync == sync)) choose_sync(s, sync, offer.loopback);
      }
      break;
  }
  if (offer.kind != SyncOffer::Kind::Checking && offer.kind != SyncOffer::Kind::Failed &&
      s.sync == measurement::Sync::Acoustic) {
    ImGui::AlignTextToFramePadding();
    theme::form_label(CHIRP.text());
    ImGui::SameLine();
    chirp_row(s.reference);
  }
  if (s != context.settings) context.actions.change_settings(std::move(s));
}

}  // namespace

void setup_card(Context& context) {
  if (context.amps.simulated()) {
    theme::callout(theme::Tone::Information, [&] {
      theme::wrapped_text(DEMO.text(), 0.0f);
      theme::probe::note_last(DEMO.text(), "label");
    });
    ImGui::Dummy(ImVec2(0.0f, pt(6.0f)));
  } else {
    context.actions.follow_audio_devices();
  }
  const auto shown = effective(context.settings, context.expert_or_admin());
  theme::form_grid("measure-connect", [&] { connect(context, shown); });
  if (context.expert_or_admin()) sync_section(context);
  ImGui::Dummy(ImVec2(0.0f, pt(4.0f)));
  theme::hint(BEFORE.text());
  ImGui::SameLine();
  if (info_icon(theme::tokens_of().text_muted).hovered) widgets::hover_text(place_text());
}

}  // namespace app::measure_view
