// The base configuration and the steps of a calibration: what to load, which steps the
// calibration has and which comes next, naming the amplifiers, the microphone's calibration file,
// the audio devices and what they can do, the sides to measure, starting a raw measurement with
// the equaliser off and the subwoofers neutral, and stopping a run.
#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "app/actions/messages.hpp"
#include "app/app.hpp"
#include "app/device/debounce.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/mic_cal.hpp"
#include "app/measure/steps.hpp"
#include "base/escaped.hpp"
#include "text/text.hpp"

namespace app {

void App::set_base(std::optional<std::filesystem::path> path) { install_base(std::move(path), true); }

void App::install_base(std::optional<std::filesystem::path> path, bool record_choice) {
  base_note_.reset();
  std::optional<std::expected<models::Base, i18n::Message>> loaded;
  if (path)
    loaded = models::Base::from_file(*path);
  else if (devices_.model())
    loaded = models::Base::embedded(devices_.model());

  if (!loaded || *loaded) {
    if (record_choice) settings_.base_file = path;
    if (loaded)
      base_ = std::move(**loaded);
    else
      base_.reset();
    return;
  }
  const i18n::Message why = loaded->error();
  spdlog::warn("base configuration: {}", base::escaped(why.en));
  base_note_ = why;
  if (base_) return;
  base_.reset();
  if (devices_.model()) {
    if (auto built_in = models::Base::embedded(devices_.model())) base_ = std::move(*built_in);
  }
  if (record_choice) settings_.base_file.reset();
}

void App::load_base(std::optional<std::filesystem::path> path) {
  if (!admin_) return;
  if (auto why = refused(Work::Base, "a base configuration")) {
    devices_.show_problem(std::move(*why));
    return;
  }
  set_base(std::move(path));
  wanted_.forget_choices();
  devices_.reread_except(base_, std::nullopt);
}

bool App::loading() const {
  if (assistant_.run() || assistant_.request()) return false;
  // A preset read again (another preset chosen, a write checked) is not the window loading: the
  // units stay as they were shown meanwhile, and their controls wait through `waits` alone.
  // Nor are the other presets a unit is given to read once placed: the guide answers the
  // placement at once, and a card the user opens meanwhile stays open.
  return systems_.recognising() || devices_.first_reads() || assistant_.loading();
}

std::vector<measurement::Step> App::steps() const {
  const bool identify = COMPOSES && !devices_.product_units().empty();
  return measurement::shown(identify, devices_.own_target(), COMPOSES);
}

std::optional<measurement::Step> App::next_step() const {
  using measurement::Step;
  if (COMPOSES && !devices_.product_units().empty() && devices_.placement_refusal()) return Step::Identify;

  const auto refusal = assistant_.measure_refusal(settings_.measure, amps_, settings_.expert || admin_);
  const auto unless_other_preset = [&](std::optional<Step> step) -> std::optional<Step> {
    if (another_preset()) return Step::Raw;
    return step;
  };

  if (!assistant_.run() && !assistant_.request()) {
    // The one speaker to take at a time is chosen on the raw card, which stays the step to do.
    if (refusal) {
      return assistant_.setup_refusal(settings_.measure, amps_, settings_.expert || admin_) ? Step::Connection
                                                                                            : Step::Raw;
    }
    if (!assistant_.raw() || auto_eq_start_.raw_step) return Step::Raw;
    if (proposal_shown()) return unless_other_preset(Step::Equaliser);
    // An acceptance that a reset withdrew leaves the equaliser the step to do.
    if (proposal_accepted() && acceptance_.held(assistant_)) return unless_other_preset(Step::Final);
    return unless_other_preset(COMPOSES ? Step::Equaliser : Step::Sub);
  }
  const bool final_run = assistant_.run() ? assistant_.is_final() : assistant_.request().value_or(false);
  return final_run ? unless_other_preset(Step::Final) : std::optional(Step::Raw);
}

std::optional<i18n::Message> App::name_units(std::string_view name, std::optional<std::string_view> only,
                                             std::span<const speaker_system::DspModel> models) {
  if (!admin_) return actions::only_admin_names();
  if (auto why = refused(Work::Base, "the units' naming")) return why;
  return devices_.write_project_name_on(name, only, models);
}

std::optional<std::string> App::choose_calibration(const std::filesystem::path& file) {
  if (auto why = refused(Work::Calibration, "a calibration's choice")) return std::string(why->text());
  const auto& data = services_.data_dir;
  auto chosen = mic_cal::choose(settings_.measure, file, data ? std::optional(*data / mic_cal::FOLDER) : std::nullopt);
  if (!chosen) {
    // The window says it too, but only until the next choice: a copy that a full disk refused
    // must still be found afterwards.
    spdlog::warn("microphone calibration not kept: {}", base::escaped(chosen.error()));
    return chosen.error();
  }
  systems_.calibration_chosen();
  assistant_.calibration_changed();
  return std::nullopt;
}

void App::remove_calibration() {
  if (refused(Work::Calibration, "the calibration's removal")) return;
  auto& measure = settings_.measure;
  measure.cal.reset();
  measure.cal_name.reset();
  measure.cal_from.reset();
  systems_.forget_calibration();
  assistant_.calibration_changed();
}

void App::measure_raw() {
  // Nor does a run that would be refused ask its question first: the answer would start nothing.
  if (run_refused(measurement::Asked::Question, "raw measurement")) return;
  if (auto question = raw_question()) {
    views_.dialog = std::move(*question);
    return;
  }
  start_raw();
}

std::optional<Dialog> App::raw_question() const {
  // Results kept from last time are neither replaced nor added to without the user's answer; nor
  // are this session's once the user chose to start over.
  if ((views_.start_over || assistant_.raw_from_disk()) && assistant_.raw()) {
    if (measurement::same_lowpass(assistant_.raw()->lowpass_hz, devices_.subs_lowpass_hz())) {
      return dialog::KeptMeasurements{};
    }
  }
  if (assistant_.positions_refusal()) return dialog::KeptMeasurements{};
  if (!assistant_.raw()) return dialog::MicGuide{};
  return std::nullopt;
}

std::optional<i18n::Message> App::raw_replaces() const {
  if (raw_question()) return std::nullopt;
  return assistant_.unlike_refusal(amps_);
}

bool App::start_raw() { return ask_raw(std::nullopt); }

bool App::ask_raw(std::optional<bool> start_over) {
  using measurement::Asked;
  const Asked asked = start_over == true ? Asked::StartOver : Asked::Raw;
  // Checked before the units are touched: a run refused only once the values are set aside would
  // have lifted the mutes and switched the equaliser off for nothing.
  if (run_refused(asked, "raw measurement")) return false;
  assistant_.ask(false);
  // After the request: asking clears the answer, which must reach the run it was given for.
  if (start_over) assistant_.answer_kept(*start_over);
  set_aside_asked_ = asked;
  set_aside_for_raw();
  return true;
}

void App::set_aside_for_raw() {
  if (!set_aside_asked_) return;
  // A request dropped meanwhile (a close) sets nothing aside.
  if (assistant_.request() != std::optional(false)) {
    set_aside_asked_.reset();
    return;
  }
  // What is set aside is read from the units and changed in the preset they play: a preset, a
  // write or a read still on its way would have it taken from, and put back into, another than
  // the one measured.
  if (devices_.sending() || devices_.reading()) return;
  const auto asked = *std::exchange(set_aside_asked_, std::nullopt);
  // What landed meanwhile may refuse the run (a unit gone): its start says why, and nothing is
  // lifted or set aside for it.
  if (assistant_.run_refusal(asked, settings_.measure, amps_, settings_.expert || admin_)) return;
  devices_.unmute_global_muted();
  if (!before_raw_) {
    before_raw_ = wanted_.values();
    eq_on_before_ = !some_eq_off();
    devices_.keep_before_raw();
  }
  devices_.set_all_presets(false);
  const std::size_t count = devices_.system()->slots.size();
  wanted_.set_link(device::SUB_LEVEL, device::Link::Same, count);
  wanted_.set_link(device::SUB_DELAY, device::Link::Same, count);
  wanted_.clear_sub_values();
  arm_sub_write();
  if (!some_eq_off()) devices_.set_eq_on(false);
}

bool App::answer_kept(bool start_over) {
  if (!ask_raw(start_over)) return false;
  views_.start_over = start_over;
  return true;
}

bool App::measure_from_guide() {
  // Kept measurements that arrived under the window are neither replaced nor added to without
  // the question they call for.
  if (assistant_.raw()) {
    measure_raw();
    const auto& asked = assistant_.request();
    return asked && !*asked;
  }
  return start_raw();
}

void App::choose_sides(std::array<bool, 2> sides) {
  // A run asked for was checked for the sides ticked then; what a run measures is chosen as its
  // calibration is, and waits as long.
  if (refused(Work::Calibration, "the speakers' choice")) return;
  assistant_.choose_sides(sides);
}

void App::stop_measurement() { assistant_.stop(amps_); }

void App::check_capabilities(const measurement::MeasureSettings& settings, bool simulated) {
  assistant_.caps_check().poll(settings, simulated);
}

void App::refresh_audio_devices() { assistant_.audio_list().refresh(); }

void App::follow_audio_devices() { assistant_.audio_list().poll(); }

std::optional<i18n::Message> App::another_preset() const {
  if (!assistant_.raw()) return std::nullopt;
  const auto then_hz = assistant_.raw()->lowpass_hz;
  const auto now_hz = devices_.subs_lowpass_hz();
  if (measurement::same_lowpass(then_hz, now_hz)) return std::nullopt;
  return actions::measured_in_another_preset(*then_hz, *now_hz);
}

std::optional<autoeq::Allotment> App::allotment() const {
  const auto& system = *devices_.system();
  auto allotment = system.allotment_for(settings_.measure.dry);
  if (!allotment) return std::nullopt;
  allotment->rules = settings_.measure.rules(allotment->rules);

  const bool subs_alone =
      !system.slots.empty() && std::all_of(system.slots.begin(), system.slots.end(), [](const auto& slot) {
        return slot.product && slot.product->role == product::Role::Sub;
      });
  if (subs_alone) {
    double fc = 100.0;
    if (const auto lowpass = devices_.subs_lowpass_hz())
      fc = *lowpass;
    else if (const auto& first = system.slots.front().product; first->crossover)
      fc = first->crossover->hz;
    auto& rules = allotment->rules;
    rules.anchor_hi_hz = std::min(rules.alone_anchor_hi_hz, 0.8 * fc);
    rules.anchor_lo_hz = std::min({rules.alone_anchor_lo_hz, 0.6 * fc, 0.75 * rules.anchor_hi_hz});
    rules.max_hz = std::min({rules.max_hz, rules.alone_cut_max_hz, 1.5 * fc});
    allotment->band = std::pair{10.0, rules.max_hz};
    allotment->boost_max_hz = std::min(rules.alone_boost_max_hz, 0.8 * fc);
    allotment->lowpass = std::pair{fc, rules.alone_lowpass_db_per_octave};
    allotment->subwoofer_band.reset();
    rules.relief_db = 0;
    rules.bass_db = 0;
  }
  return allotment;
}

// ---- shared by the actions ----

std::optional<i18n::Message> App::run_refusal(measurement::Asked asked) const {
  return gate::start_refusal(gate(), asked, assistant_, settings_.measure, amps_, settings_.expert || admin_);
}

bool App::run_refused(measurement::Asked asked, std::string_view what) {
  const auto why = run_refusal(asked);
  if (!why) return false;
  spdlog::info("{} not started: {}", what, why->en);
  const bool final_run = asked == measurement::Asked::Final;
  // What the program waits for, the button says where it waits.
  if (!waits(final_run ? Work::MeasureResult : Work::Measure))
    hold_in_view(final_run ? measurement::Step::Final : measurement::Step::Raw);
  return true;
}

bool App::some_eq_off() const {
  for (const auto& d : devices_.link_state().devices) {
    if (!d.writable()) continue;
    const auto it = devices_.units().find(d.descriptor.path);
    if (it == devices_.units().end() || !it->second.recognised) continue;
    const auto preset = device::current_preset(d.status);
    if (!d.status.presets[preset - 1].eq_on()) return true;
  }
  return false;
}

Instant App::arm_sub_write() {
  wanted_.store();
  wanted_.mark_sub_chosen();
  const Instant at = now() + device::SUB_DEBOUNCE;
  devices_.send_sub_at(at);
  return at;
}

}  // namespace app
