// The gallery of the theme: every block, card and widget, then the systems window with its
// notices and the microphone position guide, drawn by the real window shell in both schemes, in
// French and in English, saved as PNG pictures to look at. Run under a display (the test runs it under xvfb-run):
// gallery <output folder>.
#include <imgui.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>


#include "app/device/devices_rig.hpp"
#include "text/i18n.hpp"
#include "text/text.hpp"
#include "window/eq_editor_ui.hpp"
#include "window/gallery_support.hpp"
#include "window/graphs/graph_area_ui.hpp"
#include "window/mic_guide.hpp"
#include "window/shell.hpp"
#include "window/systems_view/systems_view.hpp"
#include "window/theme/theme.hpp"
#include "window/theme/theme_blocks.hpp"
#include "window/theme/theme_cards.hpp"
#include "window/theme/widgets.hpp"
#include "app/systems/systems_rig.hpp"

namespace {

using namespace app::theme;
using i18n::pick;
using T = i18n::Texts;

// Gallery texts: French, English (German and Norwegian repeat the English).
T tr(std::string_view fr, std::string_view en) { return {fr, en, en, en}; }

// A number field as the views build it: the program's number texts and parser.
app::widgets::DragCustom number_field(double& value, unsigned decimals) {
  // Number text and parser come from the same text module, so what the field displays can be typed
  // back in the program's number style. Range and speed are left out because they differ per
  // field: callers chain them before `.ui(id)`, as in `number_field(gain, 1).range(-15,
  // 6).speed(0.1).ui("gain")`.
  return app::widgets::DragCustom(value)
      .decimals(decimals)
      .suffix(" dB")
      .parser(app::text::parse_number)
      .custom_formatter([](double v, app::widgets::Decimals d) { return app::text::number(d.max, false, v); });
}
// The length is dropped here, so the text must end with a null character, as the literals given to
// `tr` do. The calls below use the pointer within the same expression as the temporary `T` it
// comes from; don't store it.
const char* s(const T& t) { return pick(t).data(); }

// A page filling the window, its padding left pushed for the caller to pop before `End`.
void begin_page(const char* id) {
  // Position and size are set before `Begin`, which consumes them, and again on every frame, so
  // the page keeps covering the viewport's work area.
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->WorkPos);
  ImGui::SetNextWindowSize(vp->WorkSize);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(tokens_of().panel_fill));
  // `Begin` reads the window padding when it is called. Zero here lets the tools panel touch the
  // page's edges; the value and the background colour are popped right after `Begin` because they
  // have done their work.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  // This padding is for the child windows opened later on the page, not for the page itself. Each
  // `draw` that calls `begin_page` must pop it once before its `End`; a forgotten pop would leave
  // one more entry on ImGui's style stack with every frame.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(12), pt(12)));
}

// The tools panel at the page's left, 430 points wide.
template <class F>
void tools_panel(F&& content) {
  // The colour stays pushed while `content` runs, so child windows opened inside the panel take
  // the same background.
  ImGui::PushStyleColor(ImGuiCol_ChildBg, vec4(tokens_of().side_panel_fill));
  // A child window without a border ignores the window padding unless `AlwaysUseWindowPadding` is
  // set; without the flag the padding pushed by `begin_page` would have no effect. Height 0 means
  // the rest of the page.
  ImGui::BeginChild("tools", ImVec2(pt(430.0f), 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
  content();
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

// The main page: a tools panel on the left and a sample of widgets on the right. The fields hold
// what the widgets edit, since ImGui widgets are redrawn from the caller's values on every frame.
struct Page {
  double gain = -3.5, delay = 1.25, volume = -20.0, shelf = 2.0;
  bool listen = true, eq_on = false;
  int side = 0, view = 1;

  void tools() {
    // The step headers show different states side by side: a summary here, the current step next,
    // then a step locked with its reason, and a last one with a summary again. Only the current
    // step passes `true` and has a body to draw.
    StepHeader connection{.summary = std::string(pick(tr("Interface USB · 48 kHz · micro calibré", "USB interface · 48 kHz · calibrated microphone"))),
                          .number = 1, .numbered = false};
    step_card_forced(connection, pick(tr("Connexion", "Connection")), "measure-setup", false, std::nullopt, [] {});

    StepHeader raw{.number = 2, .current = true, .numbered = false};
    step_card_forced(raw, pick(tr("Mesure brute", "Raw measurement")), "measure-raw", true, std::nullopt, [&] {
      form_grid("raw-form", [&] {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // Moves the text down by the frame padding so that the label's baseline matches the framed
        // control in the next column. It has to be repeated in each row, as it applies to the
        // current line alone.
        ImGui::AlignTextToFramePadding();
        form_label(pick(tr("Côté\u00a0:", "Side:")));
        ImGui::TableNextColumn();
        // Each segment is compared with `side` just before it is drawn, and a click changes `side`
        // at once. From 0, a click on the second segment sets 1 after that segment was drawn
        // unselected; the next frame draws it selected.
        segmented([&] {
          if (segment(s(tr("Gauche", "Left")), side == 0).clicked) side = 0;
          if (segment(s(tr("Droite", "Right")), side == 1).clicked) side = 1;
          if (segment(s(tr("Les deux", "Both")), side == 2).clicked) side = 2;
        });
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        form_label(pick(tr("Niveau du caisson\u00a0:", "Sub level:")));
        ImGui::TableNextColumn();
        number_field(gain, 1).range(-15, 6).speed(0.1).ui("gain");
        ImGui::SameLine();
        info_hint(pick(tr("Glisser pour régler, cliquer pour saisir une valeur.", "Drag to adjust, click to type a value.")));
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::AlignTextToFramePadding();
        form_label(pick(tr("Écoute\u00a0:", "Listening:")));
        ImGui::TableNextColumn();
        app::widgets::toggle_ui("listen", listen);
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        hint(pick(tr("Sortie muette pendant la mesure", "Output muted while measuring")));
      });
      ImGui::Spacing();
      callout(Tone::Information, [] {
        wrapped_text(s(tr("Placez le micro à hauteur d’oreille, à la place d’écoute.",
                          "Put the microphone at ear height, at the listening seat.")), 0.0f);
      });
      ImGui::Spacing();
      // The width is the space left in the card, so the bar follows the panel's width; 0.45 fills
      // a little under half of it.
      app::widgets::progress_bar(0.45f, ImGui::GetContentRegionAvail().x,
                                 s(tr("Enceinte gauche \u2014 balayages\u2026", "Left speaker \u2014 sweeps\u2026")));
      ImGui::Spacing();
      action_row([] {
        primary_button(s(tr("Mesurer", "Measure")));
        secondary_button(s(tr("Annuler", "Cancel")));
      });
    });

    StepHeader target{.locked = std::string(pick(tr("Faites d’abord la mesure brute", "Take the raw measurement first"))),
                      .number = 3, .numbered = false};
    step_card_forced(target, pick(tr("Cible", "Target")), "measure-target", false, std::nullopt, [] {});
    StepHeader final_{.summary = std::string(pick(tr("Pas encore mesuré", "Not measured yet"))), .number = 4, .numbered = false};
    step_card_forced(final_, pick(tr("Mesure finale", "Final measurement")), "measure-final", false, std::nullopt, [] {});

    StepHeader eq{};
    // Takes two callbacks: one for the toggle, kept apart from the body, and one for the body with
    // the view selector and the band table.
    step_card_with(eq, pick(tr("Outils d’égalisation", "EQ tools")), "eq-tools", [&] {
      app::widgets::toggle_ui("eq-on", eq_on);
    }, [&] {
      segmented([&] {
        if (segment(s(tr("Courbe", "Curve")), view == 0).clicked) view = 0;
        if (segment(s(tr("Bandes", "Bands")), view == 1).clicked) view = 1;
      });
      ImGui::Spacing();
      // Four columns, so each row calls `TableNextColumn` four times. The rows are made-up values:
      // band 1 reads 100 Hz and band 9 reads 900 Hz.
      table("bands", 4, [&] {
        for (int band = 1; band <= 9; ++band) {
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          styled_label(std::to_string(band), tokens_of().text_muted);
          ImGui::TableNextColumn();
          styled_label(std::to_string(band * 100) + " Hz", tokens_of().static_text);
          ImGui::TableNextColumn();
          styled_label("Q 0.71", tokens_of().static_text);
          ImGui::TableNextColumn();
          // `band % 3` is zero, hence false, for bands 3, 6 and 9: these show "+1.5 dB" in the
          // success tone, the other six "0.0 dB" in the neutral one. Tone and text test the same
          // condition and must stay in step.
          table_last_cell([&] { status_text(band % 3 ? Tone::Neutral : Tone::Success, band % 3 ? "0.0 dB" : "+1.5 dB"); });
        }
      });
    });
  }

  // Draws the samples from top to bottom; button results are ignored, as only the look matters
  // here. "Annuler" also exists in the tools panel, but ImGui derives a widget's identity from its
  // window too, so the two don't collide.
  void showcase() {
    section_title(pick(tr("Textes et badges", "Texts and badges")));
    status_text(Tone::Success, pick(tr("Amplificateurs reconnus", "Amplifiers recognised")));
    ImGui::SameLine();
    status_text(Tone::Warning, pick(tr("Un canal muet", "One channel muted")));
    ImGui::SameLine();
    status_text(Tone::Danger, pick(tr("Écriture refusée", "Write refused")));
    badge(pick(tr("Connecté", "Connected")), tokens_of().success);
    ImGui::SameLine();
    status_badge(Tone::Warning, pick(tr("Démo", "Demo")));
    ImGui::SameLine();
    status_badge(Tone::Danger, pick(tr("Arrêt d’urgence", "Emergency stop")));
    hint(pick(tr("Les réglages sont écrits 0,8 s après le dernier changement.", "Settings are written 0.8 s after the last change.")));
    ImGui::Spacing();
    section_title(pick(tr("Boutons", "Buttons")));
    primary_button(s(tr("Appliquer", "Apply")));
    ImGui::SameLine();
    secondary_button(s(tr("Annuler", "Cancel")));
    ImGui::SameLine();
    danger_button(s(tr("Arrêter", "Stop")));
    ImGui::SameLine();
    tone_button(Tone::Success, s(tr("Valider", "Confirm")));
    // Everything up to `EndDisabled` is dimmed and takes no input. The pair must stay balanced,
    // and the hint after it is outside so that it keeps its normal look.
    ImGui::BeginDisabled();
    primary_button(s(tr("Indisponible", "Unavailable")));
    ImGui::SameLine();
    // Two buttons with the same label in one window would share an ImGui identity. The part from
    // `##` on counts for the identity and is not displayed, so both read "Indisponible".
    secondary_button(s(tr("Indisponible##2", "Unavailable##2")));
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    hint(pick(tr("Désactivés pendant une mesure", "Disabled during a measurement")));
    ImGui::Spacing();
    section_title(pick(tr("Avis", "Notices")));
    // The list needs tuples of one type: the literals decay to `const char*`, so texts of
    // different lengths still fit together. One notice is drawn per tone.
    for (auto [tone, fr, en] : {std::tuple{Tone::Information, "Le caisson est partagé par les deux enceintes.", "The sub is shared by both speakers."},
                                std::tuple{Tone::Warning, "Un amplificateur n’est pas encore remis en état.", "One amplifier is not restored yet."},
                                std::tuple{Tone::Danger, "Le micro ne reçoit aucun signal.", "The microphone receives no signal."},
                                std::tuple{Tone::Success, "Toutes les enceintes sont réglées.", "All speakers are set up."}}) {
      callout(tone, [&] { ImGui::TextUnformatted(s(tr(fr, en))); });
    }
    ImGui::Spacing();
    // The style is built on every frame because its colours come from the current scheme's tokens,
    // which change between the light and dark pictures.
    framed(FrameStyle{.fill = tokens_of().window_fill, .outline = {1.0f, tokens_of().border}, .rounding = 8.0f,
                      .margin = ImVec4(12, 12, 10, 10), .shadow = tokens_of().popup_shadow, .full_width = true},
           [&] {
             notice_title_row(pick(tr("Mise à jour disponible — v0.9", "Update available — v0.9")), true);
             ImGui::TextUnformatted(s(tr("Une nouvelle version est prête à installer.", "A new version is ready to install.")));
             action_row([] {
               primary_button(s(tr("Installer", "Install")));
               secondary_button(s(tr("Plus tard", "Later")));
             });
           });
    ImGui::Spacing();
    section_title(pick(tr("Réglages", "Settings")));
    form_grid("settings", [&] {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      form_label(pick(tr("Volume\u00a0:", "Volume:")));
      ImGui::TableNextColumn();
      // Shows no decimals, starting at -20 in a range of -96 to 10, where the field below shows
      // one decimal and sets a drag speed of 0.1.
      number_field(volume, 0).range(-96, 10).ui("volume");
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      form_label(pick(tr("Graves — ", "Bass — ")));
      ImGui::TableNextColumn();
      number_field(shelf, 1).range(-6, 6).speed(0.1).ui("shelf");
    });
  }

  // Draws the two panels side by side. The order matters: `begin_page` leaves a padding pushed
  // that both child windows read when they open, and that is popped last, just before the page
  // ends.
  void draw() {
    begin_page("##gallery");
    tools_panel([&] { tools(); });
    // Zero spacing puts the showcase directly against the tools panel; the default would leave a
    // strip of the page's background between them.
    ImGui::SameLine(0, 0);
    ImGui::BeginChild("showcase", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(16), pt(12)));
    showcase();
    ImGui::PopStyleVar();
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::End();
  }
};


// A demonstration measurement: a sub and a speaker crossing over near 80 Hz in a room with a few
// modes, the target, and what the equaliser would make of it.
struct Demo {
  // Levels in dB, one entry per frequency: index i in each of these vectors belongs to `freqs[i]`,
  // so every pass of the loop in the constructor must push exactly one value to each.
  std::vector<double> freqs, sub, speaker, whole, predicted, target, with_eq, final_;
  // An empty entry means no phase is given at that frequency. It keeps the vectors as long as
  // `freqs`, where leaving the entry out would shift the later ones.
  std::vector<std::optional<double>> sub_phase, speaker_phase, sum_phase, sum_phase_faint;
  std::vector<double> times, sub_ir, speaker_ir, sum_ir;

  Demo() {
    constexpr std::size_t N = 400;
    // Logarithmic spacing: i = 0 gives 10 Hz, i = 399 gives 10 · 2000 = 20000 Hz, and the middle
    // of the list lies near 447 Hz. Dividing by N - 1, not N, makes the last point land on 20 kHz.
    for (std::size_t i = 0; i < N; ++i) freqs.push_back(10.0 * std::pow(2000.0, double(i) / (N - 1)));
    using C = std::complex<double>;
    // The room's effect in dB: bell shapes over octaves, +5 at 45 Hz, -6 at 120 Hz and +3 at 210
    // Hz, plus a ripple. The bells are narrow: half an octave from 45 Hz the first has fallen from
    // 5 dB to about 0.1 dB. The ripple reaches 1.2 dB above 300 Hz and 0.36 dB below.
    auto room = [](double f) {
      return 5.0 * std::exp(-std::pow(std::log2(f / 45.0) * 4.0, 2)) - 6.0 * std::exp(-std::pow(std::log2(f / 120.0) * 5.0, 2)) +
             3.0 * std::exp(-std::pow(std::log2(f / 210.0) * 6.0, 2)) + 1.2 * std::sin(std::log2(f) * 5.0) * (f > 300 ? 1.0 : 0.3);
    };
    for (double f : freqs) {
      // The normalised frequency on the imaginary axis, j at 80 Hz. There the denominator of both
      // second-order filters is j√2, so low-pass and high-pass each have a magnitude of 0.707,
      // about -3 dB.
      const C s(0, f / 80.0);
      const C lp = 1.0 / (1.0 + std::sqrt(2.0) * s + s * s);
      const C hp = (s * s) / (1.0 + std::sqrt(2.0) * s + s * s);
      // A second high-pass of the same form at 28 Hz gives the sub its natural fall at the bottom
      // of the range.
      const C hs(0, f / 28.0);
      const C sub_roll = (hs * hs) / (1.0 + std::sqrt(2.0) * hs + hs * hs);
      // Falls 1.5 dB per octave above 2 kHz, so -3 dB at 8 kHz. The `max` holds the logarithm at 0
      // below 2 kHz, where it would otherwise become a boost.
      const double treble = -1.5 * std::log2(std::max(f / 2000.0, 1.0));
      const C a = lp * sub_roll * std::pow(10.0, (room(f) + 2.0) / 20.0);
      // The minus sign inverts the speaker. Second-order low-pass and high-pass are in opposite
      // phase: at 80 Hz they are -j/√2 and +j/√2 and would cancel to a deep hole. Inverted, they
      // add up instead. The room acts on the speaker at 60 % of its strength on the sub.
      const C b = -hp * std::pow(10.0, (room(f) * 0.6 + treble) / 20.0);
      // The floor of 1e-9 limits the result to -180 dB and keeps the logarithm away from zero.
      const auto db = [](C v) { return 20.0 * std::log10(std::max(std::abs(v), 1e-9)); };
      // The level curves are plain numbers and can't hold a gap as the phases do, so above 400 Hz
      // the sub drops to a level far below the other curves.
      sub.push_back(f > 400 ? -250.0 : db(a) - 4.0);
      speaker.push_back(db(b) - 4.0);
      whole.push_back(db(a + b) - 4.0);
      // The same sum as the measured curve, 0.5 dB higher, so that the two lines can be told apart
      // in the picture.
      predicted.push_back(db(a + b) - 3.5);
      // Starts from -4 dB, rises by up to 3 dB around 30 Hz and falls 0.8 dB per octave above 1
      // kHz: at 4 kHz it is about -5.6 dB.
      target.push_back(-4.0 + 3.0 * std::exp(-std::pow(std::log10(f / 30.0) * 1.6, 2)) - 0.8 * std::log2(std::max(f / 1000.0, 1.0)));
      // The target plus what is left of the room: 0.35 · 0.3, about a tenth, below 300 Hz and 0.28
      // of it above. The 5 dB bump at 45 Hz thus leaves about 0.5 dB. It reads `target.back()`, so
      // the target must be pushed first, and `final_` in turn needs this value.
      with_eq.push_back(target.back() + 0.35 * room(f) * (f < 300 ? 0.3 : 0.8));
      final_.push_back(with_eq.back() + 0.9 * std::sin(f / 37.0) * (f < 500 ? 1.0 : 0.4));
      const auto deg = [](C v) { return std::arg(v) * 180.0 / std::numbers::pi; };
      sub_phase.push_back(f < 400 ? std::optional(deg(a)) : std::nullopt);
      speaker_phase.push_back(f > 25 ? std::optional(deg(b)) : std::nullopt);
      // Between 30 and 3000 Hz the sum's phase goes to the main series, elsewhere to the faint
      // one. The other series gets an empty entry each time, so both stay aligned with `freqs` and
      // no frequency has a value in both.
      const bool strong = f > 30 && f < 3000;
      (strong ? sum_phase : sum_phase_faint).push_back(deg(a + b));
      (strong ? sum_phase_faint : sum_phase).push_back(std::nullopt);
    }
    // From -5 ms to just under 55 ms in steps of 0.05 ms, so the plot has a quiet part before the
    // sound arrives.
    for (int i = 0; i < 1200; ++i) {
      const double t = -5.0 + i * 0.05;  // ms
      times.push_back(t);
      // Times counted from each arrival: the speaker's at 2.9 ms, the sub's 0.2 ms later. Negative
      // values give 0 below, as nothing is heard before its arrival.
      const double ts = t - 3.1, th = t - 2.9;
      // Time is in milliseconds, so 0.07 cycles per millisecond is 70 Hz; it fades over 6 ms. The
      // speaker's 0.9 is 900 Hz and fades much faster, over 0.35 ms.
      sub_ir.push_back(ts < 0 ? 0.0 : 0.55 * std::exp(-ts / 6.0) * std::sin(2 * std::numbers::pi * 0.07 * ts));
      speaker_ir.push_back(th < 0 ? 0.0 : std::exp(-th / 0.35) * std::cos(2 * std::numbers::pi * 0.9 * th) * 0.9);
      sum_ir.push_back(sub_ir.back() + speaker_ir.back());
    }
    // The step responses the plot shows, the sum's peak at 1.
    double a = 0, b = 0, peak = 0;
    // Replaces each impulse by its running sum, in place: the sample is added to the total before
    // its slot is overwritten. From here on the `_ir` vectors hold step responses.
    for (std::size_t i = 0; i < times.size(); ++i) {
      a += sub_ir[i] * 0.12;
      b += speaker_ir[i] * 0.12;
      sub_ir[i] = a;
      speaker_ir[i] = b;
      sum_ir[i] = a + b;
      peak = std::max(peak, std::fabs(sum_ir[i]));
    }
    // One divisor for the three curves, so the sum remains the sub plus the speaker after scaling.
    // The factor 0.12 above is in the peak as well and cancels out.
    for (auto* v : {&sub_ir, &speaker_ir, &sum_ir})
      for (double& x : *v) x /= peak;
  }
};

// The graphs and the equaliser editor over the demonstration data. One type serves three pictures:
// `fields` switches the editor to its table and hides the graphs, and `editor_shown` set to false
// leaves the graphs alone on the page.
struct Measurements {
  Demo demo;
  app::measure_view::GraphView view;
  app::eq_editor::EqEditor editor;
  std::vector<eqmodel::EqModel> eq{eqmodel::EqModel::hfd_default()};
  bool fields = false;
  bool editor_shown = true;
  bool expert = true;

  Measurements() {
    using ampwire::eq::EqBandType;
    // The first three bands answer the bells in `Demo`'s room: a cut at 46 Hz against the bump at
    // 45, a boost at 118 against the dip at 120, a cut at 212 against the bump at 210. The plotted
    // result is not computed from them; changing a band here leaves the curves as they are.
    // Indices not set keep the default model's values.
    eq[0].bands[0] = {EqBandType::BoostCut, 46, 4.2, -5.5, true};
    eq[0].bands[1] = {EqBandType::BoostCut, 118, 5.0, 4.0, true};
    eq[0].bands[2] = {EqBandType::BoostCut, 212, 6.0, -3.0, true};
    eq[0].bands[5] = {EqBandType::BoostCut, 2400, 1.2, -1.5, true};
    eq[0].bands[7] = {EqBandType::ShelfHi, 8000, 0.7, 1.5, true};
    eq[0].bands[8].enabled = false;
    editor.selected = 1;
  }

  app::measure_view::GraphData data() const {
    app::measure_view::GraphData d;
    d.has_recordings = true;
    d.freqs = demo.freqs;
    // The order gives each curve its role, so it must match what the graph expects; a swap would
    // compile and draw the wrong curve under a name.
    d.curves = {demo.sub, demo.speaker, demo.whole, demo.predicted, demo.target, demo.with_eq, demo.final_};
    d.phases = {app::measure_view::PhaseSeries{demo.sub_phase, {}}, app::measure_view::PhaseSeries{demo.speaker_phase, {}},
                app::measure_view::PhaseSeries{demo.sum_phase, demo.sum_phase_faint}};
    d.phase_data = true;
    d.times = demo.times;
    d.impulses = {demo.sub_ir, demo.speaker_ir, demo.sum_ir};
    // The same data serves both entries, since `Demo` has already turned its impulses into step
    // responses.
    d.steps = d.impulses;
    d.flight_ms = 3.05;
    // Picked anew on each call, so the names follow the current language.
    d.sides = {std::string(pick(tr("Enceinte gauche", "Left speaker"))), std::string(pick(tr("Enceinte droite", "Right speaker")))};
    d.both_sides_recorded = true;
    d.expert = expert;
    d.product_crossover_hz = 80.0;
    d.status_tone = Tone::Success;
    d.status = std::string(pick(tr("Mesure correcte. Cliquer pour les détails.", "Measurement fine. Click for the details.")));
    return d;
  }

  void draw() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, vec4(tokens_of().panel_fill));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pt(14), pt(10)));
    ImGui::Begin("##measurements", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    ImGui::PopStyleColor();
    // Height kept free below the graphs, 0 when no editor follows. With the curve editor and a row
    // of 24 pixels including spacing, it is 260 + 4 + 24 + 6 = 294.
    const float editor_h = !editor_shown ? 0.0f
                           : fields      ? 170.0f + 4.0f + 10 * (ImGui::GetFrameHeight() + 2 * pt(2.5f)) + 14.0f
                                         : 260.0f + 4.0f + ImGui::GetFrameHeightWithSpacing() + 6.0f;
    // The table needs the window's height: in the program the two share a taller window.
    if (!fields) {
      ImGui::BeginChild("graphs", ImVec2(0, ImGui::GetContentRegionAvail().y - editor_h));
      app::measure_view::graph_area(view, data());
      ImGui::EndChild();
    }
    if (editor_shown) {
      // The line separates the editor from the graphs above, so it is left out when the table
      // stands alone.
      if (!fields) ImGui::Separator();
      app::eq_editor::show(editor, eq, nullptr, fields, true, std::nullopt, {});
    }
    ImGui::End();
  }
};

// The systems window beside the tools panel's notices, over a store of three systems: one in
// use, one being confirmed for deletion, and a result line.
struct NoActions final : app::systems_view::Actions {
  // These actions change nothing. For `std::expected<void, ...>`, `return {}` means success, so a
  // click on the page would count as done without an error to display.
  std::optional<std::filesystem::path> save_path(std::string_view) override { return std::nullopt; }
  std::optional<std::filesystem::path> open_path() override { return std::nullopt; }
  void start_over() override {}
  std::expected<void, i18n::Message> open_offline(std::string_view) override { return {}; }
  void close_offline() override {}
  void accept_offer() override {}
  void restore_eq() override {}
  void rename(std::string_view, std::string_view) override {}
  std::expected<void, i18n::Message> remove(std::string_view) override { return {}; }
  std::expected<void, i18n::Message> new_calibration(std::string_view) override { return {}; }
  void decline_offer() override {}
  void keep_units_eq() override {}
  void follow_import() override {}
  std::expected<app::systems::Exported, i18n::Message> export_system(std::string_view,
                                                                     const std::filesystem::path&) override {
    return app::systems::Exported{};
  }
  std::expected<void, i18n::Message> import_system(const std::filesystem::path&) override { return {}; }
};

// The store is filled by hand in the constructor so that the notices, the pending deletion and the
// result line are all present in one picture.
struct SystemsPage {
  app::device::Devices devices = app::device::Devices::idle(true);
  std::optional<models::Base> base;
  app::device::Wanted wanted;
  app::measurement::MeasureSettings settings;
  app::systems::Systems store = app::systems::Systems::open(std::nullopt);
  app::systems_view::State state;
  NoActions actions;
  // Built from the members above, so it must be declared after them: members are initialised in
  // the order of their declaration.
  app::systems_view::Context context{store, devices, state, actions};

  SystemsPage() {
    // Dates are Unix times in seconds. An empty `adjusted` stands for a system without a
    // calibration date, as in two of the three records below.
    const auto record = [](std::string id, std::string name, std::uint64_t created, std::optional<std::uint64_t> adjusted,
                           std::vector<app::systems::UnitRecord> units) {
      app::systems::Record r;
      r.id = std::move(id);
      r.name = std::move(name);
      r.created_unix = created;
      r.calibrated_unix = adjusted;
      r.units = std::move(units);
      return r;
    };
    using speaker_system::Side;
    store.add(record("0123456789ab", "Salon", 1'709'900'000, 1'712'000'000,
                     {{"A1", "tolve", Side::Left}, {"A2", "tolve", Side::Right}, {"S1", "7qx", Side::Both}}));
    store.add(record("aaaaaaaaaaaa", "Studio B: cabine", 1'700'000'000, std::nullopt,
                     {{"B1", "liossa", Side::Left}, {"B2", "liossa", Side::Right}}));
    store.add(record("bbbbbbbbbbbb", "Bureau", 1'690'000'000, std::nullopt, {{"C1", "vnz", Side::Left}}));
    // The rig gives direct access to the store's state, which sets up in a few lines what would
    // otherwise take real devices. The identifiers must be those of the records added above.
    // `offline`, `offer` and `restore` each feed one of the notices that `draw` puts in the tools
    // panel.
    app::systems::SystemsRig{store}.current() = "0123456789ab";
    app::systems::SystemsRig{store}.offline() = "0123456789ab";
    // Proposes the second system with B9 in place of B2: B2 is one of its recorded units, B9 is in
    // none of the records.
    app::systems::SystemsRig{store}.offer() = app::systems::Offer{"aaaaaaaaaaaa", {{"B2", "B9"}}};
    app::systems::SystemsRig{store}.restore() = app::systems::Restore{"0123456789ab", {"x"}, false, 0.0};
    state.pending = app::systems_view::ConfirmDelete{"bbbbbbbbbbbb"};
    state.result = app::systems_view::Result{
        i18n::Message("« Studio A » supprimé.", "\"Studio A\" deleted.", "", ""), true};
  }
  // The body of a destructor runs before the members are destroyed, so `devices` still exists
  // while its link is shut down.
  ~SystemsPage() { app::device::DevicesRig{devices}.link().shutdown(std::chrono::seconds(1)); }

  // Draws two windows in turn: the page with the notices is closed first, padding popped, and the
  // dialog is then opened as a separate window, not a child of the page.
  void draw() {
    begin_page("##systems-page");
    tools_panel([&] {
      callout(Tone::Information, [&] { app::systems_view::offline_notice(context); });
      ImGui::Spacing();
      callout(Tone::Information, [&] { app::systems_view::offer(context); });
      ImGui::Spacing();
      callout(Tone::Warning, [&] { app::systems_view::restore_notice(context); });
    });
    ImGui::PopStyleVar();
    ImGui::End();
    const ImGuiViewport* vp = ImGui::GetMainViewport();

    // The systems window as the main window opens it: a dialog in the middle of the page.
    ImGui::SetNextWindowPos(ImVec2(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // ImGui identifies the window by the part from `###` on, so it remains the same window when
    // the title changes with the language.
    ImGui::Begin(pick(tr("Systèmes###systems", "Systems###systems")).data(), nullptr,
                 ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
    app::systems_view::window(context);
    ImGui::End();
  }
};

// The microphone position guide in a panel of `width` points: the guide window (position 1
// next), the prompt after a measurement (two taken) and a narrow panel with every row taken.
struct MicGuidePage {
  // `main` fills these members by position, as in `{480, true, 2, tr(...)}`, so their order is
  // part of how the type is used; values left out keep the defaults here.
  float width = 480;
  bool propose_next = true;
  std::size_t taken = 0;
  T title = tr("Positions du micro", "Microphone positions");

  void draw() {
    begin_page("##mic-guide-page");
    // The width is fixed to test how the guide wraps, while the height takes the rest of the page.
    ImGui::BeginChild("guide", ImVec2(pt(width), 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding);
    section_title(s(title));
    app::mic_guide::show(propose_next, taken);
    ImGui::EndChild();
    ImGui::PopStyleVar();
    ImGui::End();
  }
};

}  // namespace

// Returns 2 without an output folder, 1 when the window can't be opened or a picture can't be
// saved, 0 otherwise.
int main(int argc, char** argv) {
  const auto folder = gallery::output_folder(argc, argv, "gallery");
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  auto canvas = gallery::open_window("Gallery", "gallery");
  if (!canvas) return 1;
  // A failed save is counted and the run goes on, so one bad file doesn't cost the other pictures.
  int failures = 0;
  // Two languages, two schemes and eight pictures for each pair: 32 files.
  for (auto [lang, lang_name] : {std::pair{i18n::Lang::Fr, "fr"}, std::pair{i18n::Lang::En, "en"}}) {
    for (bool dark : {false, true}) {
      i18n::set_current(lang);
      use_dark(dark);
      // The page comes by reference, so what its widgets and views keep lasts from one frame to
      // the next.
      const auto shoot = [&](const char* name, auto& page) {
        picture::Rgba shot;
        // ImGui sizes tables and self-sizing windows from what it measured in earlier frames, so
        // the first ones can be misplaced. Thirty frames let the layout settle, and the picture is
        // taken from the last, i = 29.
        for (int i = 0; i < 30; ++i) {
          (*canvas)->wait_events(std::chrono::milliseconds(1));
          (*canvas)->frame([&] { page.draw(); }, i == 29 ? &shot : nullptr);
        }
        // Language and scheme are part of the name, for example "gallery-fr-dark.png"; without
        // them the passes would overwrite one another.
        const auto file = out / (std::string(name) + "-" + lang_name + (dark ? "-dark" : "-light") + ".png");
        if (!gallery::save_png(shot, file)) ++failures;
      };
      // Pages are created anew for each language and scheme, so each series starts from the same
      // state.
      Page page;
      shoot("gallery", page);
      // The same data in three layouts: the graphs without the time plot over the curve editor,
      // the table alone outside expert mode, and the graphs alone.
      Measurements curve, table, graphs;
      curve.view.show_time = false;
      table.fields = true;
      table.expert = false;
      graphs.editor_shown = false;
      shoot("eq-curve", curve);
      shoot("eq-fields", table);
      shoot("graphs", graphs);
      SystemsPage systems;
      shoot("systems", systems);
      MicGuidePage guide, done{480, true, 2, tr("Mesure terminée", "Measurement done")}, narrow{380, false, 0};
      shoot("mic-guide-window", guide);
      shoot("mic-guide-done", done);
      shoot("mic-guide-narrow", narrow);
    }
  }
  return failures == 0 ? 0 : 1;
}
