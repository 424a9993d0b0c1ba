// The amplifiers the user switches to and places, what they refuse, and what the user asks of them.
#include "app/app.hpp"
#include "app/manager.hpp"
#include "app/measure/trim.hpp"

namespace app {

void App::switch_manager(bool demo) {
  if (refused(Work::SwitchAmplifiers, demo ? "the switch to the demonstration" : "the switch to the amplifiers")) return;
  replace_manager(devices_, services_.devices(demo), base_, wanted_);
  // What the graphs, the proposal and the equaliser showed belonged to the amplifiers left: the
  // new ones start from what they hold, as at a start, and their system's kept measurements are
  // read once it is recognised.
  measurement::forget_measurements(assistant_);
  wanted_ = device::Wanted(wanted_.links());
  history_.clear();
  acceptance_.clear();
  auto_eq_start_ = {};
  views_.eq_editor = {};
  views_.measured_prompt = views_.accepted_prompt = views_.final_prompt = false;
}

void App::place(std::string_view key, speaker_system::Side side) {
  if (refused(Work::Identify, "a unit's placement")) return;
  devices_.place(key, side, base_, wanted_);
}

device::Refusal App::sub_refusal(const amplink::DeviceSnapshot& snapshot) { return devices_.sub_refusal(snapshot, base_); }

// Each checks the gate's row of its kind, as its control does: a click from a window drawn before
// a state began changes nothing.
void App::set_volume(double volume_db) {
  if (refused(Work::Volume, "a volume change")) return;
  devices_.set_volume(volume_db);
}
void App::set_listen(device::Listen selection) {
  if (refused(Work::Listen, "a change of the outputs that play")) return;
  devices_.set_listen(selection);
}
void App::restore_sound() {
  if (refused(Work::RestoreSound, "the sound's restoration")) return;
  devices_.restore_sound();
}
void App::set_input(ampwire::status::Source source) {
  if (refused(Work::UnitSettings, "a change of input")) return;
  devices_.set_input(source);
}
void App::select_preset(std::uint8_t preset) {
  if (refused(Work::Preset, "a preset choice")) return;
  devices_.select_preset(preset);
}
void App::set_eq_on(bool on) {
  if (refused(Work::EqSwitch, "the equaliser's switch")) return;
  devices_.set_eq_on(on);
}
void App::write_settings(const ampwire::settings::SettingsUpdate& update) {
  if (refused(Work::UnitSettings, "the units' settings")) return;
  devices_.write_settings(update);
}
void App::identify(std::string_view key) {
  if (refused(Work::Identify, "a unit's identification")) return;
  devices_.identify(key);
}
void App::stop_identify() { devices_.stop_identify(); }
void App::ask_password(std::string_view key) { devices_.ask_password(key, false); }
void App::answer_question(std::optional<std::string> password) { devices_.answer_question(std::move(password)); }
void App::show_problem(i18n::Message why) { devices_.show_problem(std::move(why)); }

void App::upgrade(const amp_upgrade::Chosen& chosen) {
  if (chosen.action != amp_upgrade::Action::Close && refused(Work::AmplifierUpdate, "an amplifier update")) return;
  amp_upgrade::apply(chosen.action, views_.amp_upgrade, devices_, wanted_, chosen.offer, chosen.before);
}

}  // namespace app
