#include "app/app.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <spdlog/spdlog.h>

#include "app/device/debounce.hpp"
#include "app/device/listening.hpp"
#include "app/device/session.hpp"
#include "app/device/upgrade.hpp"
#include "app/measure/amps.hpp"
#include "app/measure/mic_cal.hpp"
#include "app/measure/steps.hpp"
#include "app/measure_report.hpp"
#include "base/thread.hpp"
#include "measure/audio/system_rig.hpp"
#include "platform/appearance.hpp"
#include "platform/audio.hpp"
#include "platform/dialogs.hpp"
#include "platform/memory.hpp"
#include "platform/paths.hpp"
#include "process/close_signals.hpp"
#include "process/edition.hpp"
#include "text/i18n_format.hpp"

namespace app {
namespace {

using namespace std::chrono_literals;

// The systems store reaches the manager through these: the system notice it rewrites each pass
// goes to its own slot, which the measurement refusal reads, and subwoofer offsets go through the
// manager's own writes.
class DevicesHooks final : public systems::ManagerHooks {
 public:
  explicit DevicesHooks(device::Devices& devices) : devices_(devices) {}
  void set_system_notice(std::optional<i18n::Message> notice) override {
    devices_.set_system_notice(std::move(notice));
  }
  const std::optional<i18n::Message>& system_notice() const override { return devices_.system_notice(); }
  void set_offline_sub_offset(std::optional<double> db) override { devices_.set_offline_sub_offset(db); }
  std::optional<double> subs_volume_offset_db(const device::Devices& devices) const override {
    if (devices.link_state().devices.empty()) return devices.listening().offline_sub_offset_db();
    return devices.subs_volume_offset_db();
  }
  void shift_sub_levels(device::Devices& devices, double db) override { devices.shift_sub_levels(std::nullopt, db); }
  measurement::Offsets preset_offsets(const device::Devices& devices) const override {
    return devices.preset_offsets();
  }
  void set_volume_offsets(device::Devices& devices, const measurement::Offsets& offsets) override {
    devices.set_volume_offsets(offsets);
  }

 private:
  device::Devices& devices_;
};

}  // namespace

Services Services::standard() {
  Services s;
  s.data_dir = platform::paths::data_folder(EDITION.app_id);
  s.audio = &platform::audio::default_host();
  return s;
}

App::App(Args a, Services services)
    : args_(std::move(a)),
      admin_(args_.admin),
      devices_(device::Devices::idle(args_.demo)),
      kept_store_(services.data_dir ? std::optional(*services.data_dir) : std::nullopt),
      assistant_(services.audio),
      systems_(systems::Systems::open(services.data_dir, std::make_shared<DevicesHooks>(devices_))),
      services_(std::move(services)),
      clock_(services_.clock) {
  assistant_.keep_with(&kept_store_);
  systems_.attach_kept_store(kept_store_);
}

App::~App() = default;

std::unique_ptr<App> App::create(Storage* storage, const Args& args) {
  return create(storage, args, Services::standard());
}

std::unique_ptr<App> App::create(Storage* storage, const Args& args, Services services) {
  platform::memory::return_large_blocks();
  std::unique_ptr<App> made(new App(args, std::move(services)));
  App& app = *made;
  app.settings_ = Settings::load(storage).value_or(Settings{});
  if (app.services_.updates)
    app.updater_.emplace(app.settings_, args.argv(), *app.services_.updates);
  else
    app.updater_.emplace(app.settings_, args.argv());
  i18n::set_current(app.settings_.lang);
  app.desktop_dark_ = platform::appearance::prefers_dark();
  app.wanted_ = device::Wanted(app.settings_.links);

  // The stored base file is used only in administrator mode, but it stays in the settings
  // whatever the mode, so that a run without --admin does not make the next one forget it.
  const auto checked = args.checked_base_file();
  if (checked && *checked)
    app.set_base(std::filesystem::path(**checked));
  else if (app.admin_)
    app.set_base(app.settings_.base_file);
  if (!checked) app.base_note_ = checked.error();

  app.startup_note_ = systems::start_notice(app.systems_.read_failures());
  // An unreadable settings file explains why the window is back to its defaults: said first.
  if (storage && storage->damaged()) {
    const i18n::Message& damaged = *storage->damaged();
    const auto& systems_note = app.startup_note_;
    app.startup_note_ = !systems_note ? damaged : i18n::per_language([&](i18n::Lang lang) {
      return fmt::format("{}\n{}", damaged.in(lang), systems_note->in(lang));
    });
  }
  app.devices_ = app.services_.devices(args.demo);
  if (const auto& data = app.services_.data_dir)
    mic_cal::embed_existing(app.settings_.measure, *data / mic_cal::FOLDER, *data);
  return made;
}

report::Setup App::report_setup() const {
  return services_.reports ? *services_.reports : report::Setup::standard();
}

std::expected<void, std::string> App::send_measurement_report(measurement::MeasurementReport report,
                                                              std::string_view note) {
  return measurement::send(std::move(report), note, report_setup(), report_threads_);
}

std::optional<measurement::MeasurementReport> App::take_report() { return assistant_.take_report(); }

void App::keep_report(measurement::MeasurementReport report) { assistant_.keep_report(std::move(report)); }

std::expected<void, std::string> App::send_report(std::string text, report::Kind kind,
                                                  std::vector<report::Attachment> files) {
  // The thread owns what it sends: the files go with it.
  auto held = std::make_shared<std::vector<report::Attachment>>(std::move(files));
  return report::send_in_background(
      report_setup(), std::move(text), kind, [held] { return std::move(*held); }, report_threads_);
}

void App::with_instance(instance::Instance guard) {
  instance_.reset();
  instance_.emplace(std::move(guard));
}

// ---- the pass ----

void App::logic(Viewport& viewport) {
  Input input = viewport.input();
  end_if_asked_again(devices_);
  const bool window_close = input.close_requested;
  bool restart = std::exchange(restart_asked_, false);
  if (const auto signal = close_signals::take()) {
    // Asked of the process rather than of the window: the same close, amplifiers put back first.
    spdlog::info("{} received: the program closes as its window would", *signal);
    restart = true;
  }
  input.close_requested = input.close_requested || restart;
  const Instant t = now();
  const bool close_asked = input.close_requested || close_requested_at_;

  // A pointer held or a field typed into holds the writes back while the user is still at it; once
  // the close goes the user has left it, and the close waits for those writes.
  const bool leaving = close_goes();
  if (input.pointer_down && !leaving) devices_.hold_off_writes(t);
  // The settings hold the calibration choice; the manager checks its writes against the same rules.
  devices_.take_settings({.typing = input.typing && !leaving,
                         .all_presets = !settings_.per_preset && !before_raw_,
                         .dry = settings_.measure.dry});
  devices_.pump(base_, wanted_);
  systems_.sync(devices_, base_, wanted_, settings_.measure, t);
  views_.systems_view.follow_import(systems_);
  // An acceptance of an earlier run names the levels the record kept with it, as it did then.
  if (auto& auto_eq = assistant_.auto_eq(); assistant_.accepted_loaded() && !auto_eq.accepted()) {
    const auto* r = systems_.current() ? systems_.record(*systems_.current()) : nullptr;
    const auto* levels = r && r->levels ? &*r->levels : nullptr;
    auto_eq.recall_levels(levels ? levels->sub_level_db : 0.0, levels ? levels->monitors_db : std::nullopt,
                          levels ? levels->subs_db : std::nullopt);
  }
  amp_upgrade::pump(amp_upgrade::Application{devices_, history_, before_raw_, [this] { assistant_.drop_results(); }});

  const bool quiet = !views_.eq_editor.drag && !input.pointer_down && !input.typing;
  const auto recorded_before = history_.recorded();
  history_.follow(wanted_.values(), wanted_.sub_chosen() || wanted_.eq_chosen(), quiet);
  acceptance_.follow(history_, recorded_before, wanted_.values());
  // A retouch after an undone acceptance makes that acceptance impossible to redo.
  if (assistant_.auto_eq().follow_retouches(quiet) && assistant_.auto_eq().drop_undone_accept()) {
    forget_dropped_acceptance();
  }

  // Undone or redone during a measurement, a step would be put back over by the values the
  // measurement set aside: the keys wait, as the card's buttons do; and under a modal window they
  // would change what the window hides.
  if (!input.typing && (input.undo || input.redo) && !refused(Work::Keys, input.redo ? "redo key" : "undo key")) {
    if (input.redo)
      redo();
    else if (input.undo)
      undo();
  }
  if (input.help) viewport.open_url(EDITION.docs_url);

  // The stop key acts only when nothing open takes the key: Escape that closes a menu or a dialog,
  // or Space typed into a field, must not also lose the sweep under way. The details window
  // closes on Escape too.
  const bool stop_escape = input.escape && !input.keys_taken && !views_.graph_view.info_open;
  const bool stop_space = input.space && !input.keys_taken;
  if ((assistant_.run() || assistant_.request()) && (stop_escape || stop_space)) {
    if (!stop_escape) viewport.take_space();
    // The assistant stops its run and the amplifiers with it; a session on without a run is
    // stopped here.
    stop_measurement();
    if (devices_.sessions().state() == device::Session::Measuring) devices_.emergency_stop();
  }

  {
    const auto record = [this]() -> std::optional<std::vector<std::uint8_t>> {
      const auto* r = systems_.current() ? systems_.record(*systems_.current()) : nullptr;
      if (!r) return std::nullopt;
      auto text = systems::to_json_text(*r);
      if (!text) return std::nullopt;
      return std::vector<std::uint8_t>(text->begin(), text->end());
    };
    const auto results_before = assistant_.generation();
    const bool running = assistant_.run().has_value();
    assistant_.pump(amps_, record);
    // Results that changed dropped the proposal, and with it an acceptance undone before.
    if (assistant_.generation() != results_before) forget_dropped_acceptance();
    // A run that ended with results asks the user how to go on.
    if (assistant_.generation() != results_before && assistant_.outcome() && assistant_.outcome()->done()) {
      (assistant_.is_final() ? views_.final_prompt : views_.measured_prompt) = true;
    }
    if (running && !assistant_.run()) hold_refusal_in_view();
  }
  if (!args_.demo && services_.audio) {
    const bool expert = settings_.expert || admin_;
    AudioKey key{settings_.measure.output, settings_.measure.input, expert ? settings_.measure.rate : std::nullopt};
    if (warmed_ != key) {
      measure::audio::warm_up(*services_.audio, key.output, key.input, key.rate);
      warmed_ = std::move(key);
    }
  }

  put_back_after_raw();
  set_aside_for_raw();

  // Waits, as the user's own start does, for the reads and for a run's values to be put back.
  if (auto_eq_start_.pending && !waits(Work::Proposal) &&
      (!auto_eq_start_.not_before || t >= *auto_eq_start_.not_before)) {
    start_auto_eq();
  }

  updater_->pump(settings_);

  start_asked_measurement(close_asked);

  close_after_restoring(viewport, input, window_close);
  // A close the user did not ask for through the window itself: nothing holds it back, so it is
  // granted here, as the shell grants the user's own.
  if (restart && !close_requested_at_ && !closing_) viewport.close();

  if (views_.volume_request.at && t - *views_.volume_request.at > VOLUME_REQUEST_FOR) {
    if (!devices_.queue().pending(device::Job{device::Job::Kind::Volume, 0})) views_.volume_request.at.reset();
  }

  if (instance_ && instance_->raised(t)) come_forward(viewport);
  // The pass in which a background job ends shows its outcome, and a window that fits its
  // content lays a new line out one pass late: one more pass follows without waiting for input.
  const bool pumping = needs_pumping();
  if (std::exchange(was_pumping_, pumping) || pumping) viewport.request_repaint_after(REPAINT_AFTER);
}

void App::put_back_after_raw() {
  // Whether the equaliser is to be switched back on is read from the units: once the switch that
  // set them up for the run has reached them (a run asked for and dropped at once leaves it on
  // its way).
  const bool eq_switching = devices_.queue().pending(device::Job{device::Job::Kind::EqOn, 0});
  if (before_raw_ && !assistant_.request() && !assistant_.run() && !eq_switching && !devices_.base_refusal()) {
    auto values = std::move(*before_raw_);
    before_raw_.reset();
    devices_.forget_before_raw();
    restore(std::move(values));
    if (eq_on_before_ && !eq_on()) devices_.set_eq_on(true);
  }
}

void App::start_asked_measurement(bool close_asked) {
  // A measurement asked for just before a close would play under a window that says it closes,
  // and hold the close for its length.
  if (close_asked && assistant_.request()) {
    spdlog::info("the {} measurement asked for is not started: the program closes",
                 *assistant_.request() ? "final" : "raw");
    assistant_.drop_request();
  }
  if (assistant_.request() && !jobs_pending() && !assistant_.run() && !set_aside_asked_) {
    const bool is_final = *assistant_.request();
    assistant_.drop_request();
    static constexpr std::array<std::uint8_t, 3> RAW{0, 1, 2};
    static constexpr std::array<std::uint8_t, 1> FINAL{2};
    assistant_.begin_with(amps_, settings_.measure, settings_.expert || admin_,
                          is_final ? std::span<const std::uint8_t>(FINAL) : std::span<const std::uint8_t>(RAW),
                          is_final);
    hold_refusal_in_view();
  }
}

bool App::needs_pumping() const {
  const auto& a = assistant_;
  const bool installing = updater_->offer() && updater_->offer()->stage.is<self_update::Stage::Installing>();
  return jobs_pending() || devices_.base_refusal() || loading() || before_raw_ || close_requested_at_ || views_.volume_request.at ||
         views_.systems_view.importing ||
         a.run() || a.request() || a.loading() || a.exporting() || a.auto_eq().computing() || auto_eq_start_.pending ||
         updater_->checking() || installing || (file_dialogs_ && file_dialogs_->busy());
}

void App::come_forward(Viewport& viewport) {
  if (instance_->closing) {
    spdlog::info("another copy was started while this one closes: it opens its own window once this one has ended");
    return;
  }
  spdlog::info("another copy was started: this window comes forward");
  viewport.come_forward();
  instance_->answer();
}

bool App::jobs_pending() const { return devices_.debounced().waiting() || !devices_.queue().idle(); }

void App::stop_run() { assistant_.halt_for_close(); }

CloseHolds App::close_holds() const {
  CloseHolds holds;
  holds.putting_back = devices_.sessions().state() != device::Session::Idle || devices_.putting_back();
  holds.updating = devices_.upgrades().runs();
  holds.sending = devices_.sending();
  holds.keeping = kept_store_.writing();
  // Before the request is taken, the record holds it as the window's close would.
  holds.record = !closing_ && !leave_unsaved_ && systems_.not_kept() &&
                 (!close_requested_at_ || close_from_window_ || now() - *close_requested_at_ < CLOSE_WAIT);
  return holds;
}

namespace {

// Asked twice: the user will not wait for the close. What it leaves is said before the end; the
// journals put the amplifiers back at the next start.
[[noreturn]] void end_at_once(std::string_view signal, std::string_view left) {
  spdlog::warn("{} received again: the program ends at once, leaving unsent: {}", signal, left);
  close_signals::end_now();
}

}  // namespace

void App::end_if_asked_again(const device::Devices& devices) const {
  if (const auto ending = close_signals::take_ending()) end_at_once(*ending, left_unsent(devices));
}

std::jthread App::watch_link_closing() {
  return base::spawn("exit-watch", [](std::stop_token stop) {
    while (!stop.stop_requested()) {
      if (const auto ending = close_signals::take_ending()) end_at_once(*ending, "the amplifiers' link closing");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

std::string App::left_unsent(const device::Devices& devices) const {
  std::vector<std::string> left;
  for (const auto& [unit, writes] : devices.writes_left()) {
    for (const auto& write : writes) left.push_back(fmt::format("{} on {}", write, unit));
  }
  if (devices.debounced().eq_at()) left.emplace_back("the equaliser's write");
  if (devices.debounced().sub_at()) left.emplace_back("the subwoofers' write");
  const auto restoring = std::count_if(devices.units().begin(), devices.units().end(),
                                       [](const auto& u) { return u.second.restore.has_value(); });
  if (restoring > 0) left.push_back(fmt::format("{} unit(s) being put back", restoring));
  if (devices.sessions().state() != device::Session::Idle) left.emplace_back("the measuring session's end");
  if (kept_store_.writing()) left.emplace_back("measurements not yet kept");
  return left.empty() ? std::string("nothing") : fmt::format("{}", fmt::join(left, ", "));
}

void App::close_after_restoring(Viewport& viewport, const Input& input, bool from_window) {
  if (closing_) return;
  if (input.close_requested) {
    const bool again = close_requested_at_.has_value();
    // The amplifiers hold changes that a record a full disk refused does not: it is tried once
    // more, so that the window does not go while the next start would offer what it held before.
    const bool saved = systems_.save_unsaved();
    if (again && from_window && !saved) {
      spdlog::warn("the window was closed again: the system's last changes are left unsaved");
      leave_unsaved_ = true;
    }
    if (close_holds().any()) {
      // The window stays, saying why, until the amplifiers hold what they are being sent (or are
      // put back), the kept measurements are written and the records saved: a window gone while
      // the program still works looks closed to the user, who may start it again.
      viewport.cancel_close();
      if (!close_requested_at_) {
        close_requested_at_ = now();
        close_timed_from_ = close_requested_at_;
        close_from_window_ = from_window;
        if (devices_.base_refusal()) {
          stop_run();
          devices_.end_session_muted();
        }
      } else if (!from_window && close_from_window_) {
        // A signal (a logout) during the window's held close: nobody may be watching any more.
        // A close the record held is bounded from now on, as a signal's own is; one held for the
        // amplifiers alone keeps the time it was given.
        if (record_holds_close()) {
          close_requested_at_ = now();
          close_timed_from_ = close_requested_at_;
        }
        close_from_window_ = false;
      }
    }
  }
  if (!close_requested_at_) {
    // Granted by the shell in this pass: marked before this pass reads a request, so that a copy
    // started meanwhile is not told that a window about to go comes forward.
    if (input.close_requested && instance_) instance_->mark_closing();
    return;
  }
  const auto holds = close_holds();
  // The window's close waits for the record as long as the user leaves it; its time for the
  // amplifiers begins once the record lets it go. A close nobody may be watching is bounded whole.
  const bool held_for_record = !close_goes();
  if (held_for_record) close_timed_from_ = now();
  // Reads serve this run alone: while the close goes, what it waits for is sent ahead of them. A
  // window kept for a record may stay in use as long as the user leaves it: its units are read
  // as ever meanwhile.
  devices_.leave_reads(!held_for_record);
  // A close that goes, at once or within its time, is marked; one the window keeps for a record
  // may stay as long as the user leaves it, and that window still comes forward.
  if (instance_) held_for_record ? instance_->unmark_closing() : instance_->mark_closing();
  if (!holds.record && (!holds.work() || now() - close_timed_from_.value_or(*close_requested_at_) >= CLOSE_WAIT)) {
    closing_ = true;
    viewport.close();
  }
}

bool App::close_goes() const { return close_requested_at_ && !(close_from_window_ && close_holds().record); }

bool App::record_holds_close() const { return close_requested_at_ && close_holds().record; }

std::optional<Instant> App::close_ends_by() const {
  if (close_from_window_ || !record_holds_close()) return std::nullopt;
  return *close_requested_at_ + CLOSE_WAIT;
}

measurement::Naming naming(const speaker_system::System& system) {
  using measurement::Naming;
  if (system.slots.empty()) return Naming::Speakers;
  bool one_sided = false;
  for (const auto& slot : system.slots) {
    if (!slot.product || slot.product->role != product::Role::Sub) return Naming::Speakers;
    if (!slot.outputs.empty() && slot.side() != speaker_system::Side::Both) one_sided = true;
  }
  if (one_sided) return Naming::SidedSubs;
  return system.slots.size() == 1 ? Naming::OneSub : Naming::Subs;
}

void App::open(Dialog window) { views_.dialog = std::move(window); }

void App::open_report() {
  views_.report_sent = false;
  views_.dialog = Dialog(dialog::Report{});
}

void App::clear_report_sent() { views_.report_sent = false; }

void App::scrolled() { views_.scroll_to.reset(); }

gate::Gate App::gate() const {
  using enum gate::State;
  gate::States s;
  const auto session = devices_.sessions().state();
  s.set(CloseGoing, closing_ || close_goes());
  s.set(CloseHeld, close_requested_at_ && !close_goes());
  s.set(Recognising, systems_.recognising());
  s.set(StartReading, devices_.start_reading());
  s.set(ReadingAgain, devices_.reading_again());
  s.set(KeptLoading, assistant_.loading());
  s.set(RestoreNotice, systems_.restore().has_value());
  s.set(MeasureAsked, assistant_.request().has_value());
  s.set(MeasureRunning, assistant_.run().has_value() || session == device::Session::Measuring);
  // A unit's journal played back after a run or a stop is the run's end, not a restoration: the
  // next position may be asked meanwhile.
  bool run_end = false, restoring = false, awaiting_password = false;
  for (const auto& [key, unit] : devices_.units()) {
    const auto& r = unit.restore;
    if (!r) continue;
    if (r->locked)
      awaiting_password = true;
    else if (r->cause == device::Cause::End || r->cause == device::Cause::Stop)
      run_end = true;
    else
      restoring = true;
  }
  s.set(PuttingBack, before_raw_.has_value() || session == device::Session::Ending ||
                         session == device::Session::Stopping || run_end);
  s.set(Sending, devices_.sending());
  s.set(SoundCut, session == device::Session::SoundCut);
  s.set(Restoring, restoring);
  s.set(AwaitingPassword, awaiting_password);
  s.set(Updating, devices_.upgrades().runs());
  s.set(Recomputing, auto_eq_start_.pending);
  s.set(ModalOpen, views_.dialog || views_.measured_prompt || views_.final_prompt || views_.accepted_prompt ||
                       views_.confirming_deletion || amp_upgrade::window_up(views_.amp_upgrade, devices_) ||
                       !devices_.questions().empty());
  return gate::Gate(s);
}

std::optional<i18n::Message> App::refused(Work work, std::string_view what) const {
  auto why = waits(work);
  if (why) spdlog::info("{} not started: {}", what, why->en);
  return why;
}

std::optional<i18n::Message> App::start_lacks(Needs needs) const {
  const auto states = gate().states();
  if (states.has(gate::State::Recognising) || states.has(gate::State::StartReading)) return device::reading_units();
  if (needs == Needs::Measurements && states.has(gate::State::KeptLoading)) return measurement::reading_kept();
  return std::nullopt;
}

void App::hold_refusal_in_view() {
  // A stop is the user's own doing, and a run that measured asks through its prompt.
  const auto& outcome = assistant_.outcome();
  const bool refused = assistant_.refusal() ||
                       (outcome && (std::holds_alternative<measurement::Outcome::Failed>(outcome->value) ||
                                    std::holds_alternative<measurement::Outcome::Lost>(outcome->value)));
  if (refused) hold_in_view(assistant_.is_final() ? measurement::Step::Final : measurement::Step::Raw);
}

void App::hold_in_view(measurement::Step step) {
  // The step to do may well stay where it was (kept measurements still stand): the card that
  // says why nothing was measured must not fold away under it, as if the run had gone through.
  views_.scroll_to = measurement::ScrollRequest::to(step);
  views_.guide.held = step;
}

void App::restart() { restart_asked_ = true; }

void App::show_both_sides(bool both) { assistant_.show_both_sides(both); }

measurement::Results* App::graphed(bool final_step) { return assistant_.graphed(final_step); }

void App::check_updates() { updater_->check_now(); }

void App::answer_update(self_update::Answer answer, bool busy) {
  if (updater_->take(answer, busy)) restart();
}

void App::set_link(std::size_t which, device::Link link) {
  // The same settings everywhere or each unit its own: what goes next to the units.
  if (refused(which == device::EQUALISER ? Work::Equaliser : Work::SubCard, "the settings' link")) return;
  wanted_.set_link(which, link, devices_.system()->slots.size());
}

void App::resync() {
  // Its notice's button waits with the equaliser's controls: so does a click from a window drawn
  // before a state began.
  if (refused(Work::Equaliser, "the values sent to every unit anew")) return;
  devices_.resync(wanted_);
}

void App::show_speaker(std::size_t slot) {
  wanted_.show(slot);
}

void App::ensure_file_dialogs(const std::function<std::unique_ptr<platform::dialogs::Dialogs>()>& make) {
  if (!file_dialogs_) file_dialogs_ = make();
}

void App::before_ui() {
  measurement::NAMING = naming(*devices_.system());
  devices_.set_subs_shared(settings_.measure.subs_shared, base_, wanted_);
}

void App::change_settings(Settings settings) { settings_ = std::move(settings); }

void App::change_measure_settings(measurement::MeasureSettings measure) { settings_.measure = std::move(measure); }

void App::save(Storage& storage) {
  settings_.links = before_raw_ ? before_raw_->links : wanted_.links();
  settings_.store(storage);
}

std::chrono::nanoseconds App::exit_deadline(std::optional<Instant> timed_from, Instant now) {
  if (!timed_from) return CLOSE_WAIT;
  const auto left = std::max<std::chrono::nanoseconds>(CLOSE_WAIT - (now - *timed_from), 0ns);
  return std::max<std::chrono::nanoseconds>(left, EXIT_AT_LEAST);
}

void App::on_exit() {
  // What the exit still does takes a moment with the window gone: a copy started meanwhile waits
  // for this one to end rather than be told that its window comes forward.
  if (instance_) instance_->mark_closing();
  stop_run();
  // The last chance for a record a full disk kept from being saved.
  systems_.save_unsaved();
  // An import under way is given up, not waited for: it ends at its next file, clearing what it
  // staged (a kill leaves that to the next start), while the amplifiers are put back.
  auto importing = std::exchange(views_.systems_view.importing, nullptr);
  if (importing) importing->stop();
  const auto deadline = exit_deadline();
  kept_store_.end_by(std::chrono::steady_clock::now() + deadline);
  auto manager = std::exchange(devices_, device::Devices::idle(args_.demo));
  // The window is gone but a second signal is still said in the log: with what is left while the
  // units are put back, and by a watch of its own while the link closes (the UI thread then waits
  // in the link's shutdown).
  end_if_asked_again(manager);
  std::jthread link_watch;
  device::Devices::close(std::move(manager), base_, wanted_, deadline,
                         {.each_pass = [this](const device::Devices& closing) { end_if_asked_again(closing); },
                          .link_closing = [&link_watch] { link_watch = watch_link_closing(); }});
  link_watch = {};
  importing.reset();
  updater_->at_exit(settings_);
}

}  // namespace app
