// The gate as one table: every state of the program against every kind of work the user starts,
// each cell the reason that work must give in that state alone, or none. The same table is then
// read over the application itself: brought into each state it can be brought into (by holding
// the demonstration link's answers, by its own actions, or by a rig where only the amplifiers get
// there), what each kind of work waits for is the reason the table gives, and an action the gate
// holds back changes nothing while one it lets through acts.
#include "app/gate.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "app/demo_road.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/held_answers.hpp"
#include "app/device/session.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/systems/systems_rig.hpp"
#include "app_rig.hpp"
#include "base/channel.hpp"
#include "test_support/files.hpp"
#include "test_support/waits.hpp"

// Named: the files of this folder are compiled together, and their helpers share names.
namespace gate_table {

using namespace std::chrono_literals;
using app::gate::State;
using app::gate::States;
using app::gate::Work;

// The reasons, by the letter the table writes them with.
const std::map<char, std::string_view> REASONS{
    {'C', "Closing…"},
    {'R', "Reading the amplifiers…"},
    {'K', "Reading the kept measurements…"},
    {'N', "First answer the notice about the stored equaliser: \"Restore EQ\" or \"Continue\"."},
    {'S', "Not during a measurement or a restoration."},
    {'W', "Sending to the speakers…"},
    {'X', "Sound cut: restore the sound first."},
    {'U', "The amplifiers are being updated: this change is not sent."},
    {'M', "Close the window above first."},
    {'P', "The proposal is being computed again."},
};

// One line a state: a letter a kind of work, '.' where it may start, in the order of the works,
// grouped by spaces:
//   the writes      Volume Listen Preset Equaliser EqSwitch SubCard UnitSettings Base UndoRedo Accept
//                   RestoreAnswer OriginalSettings Identify RestoreSound, then the cards the
//                   listener uses every day with "More settings…" (Listening)
//   measurements    Measure MeasureResult Calibration DeletePosition ExportMeasurements
//   automatic EQ    Proposal Recompute
//   amplifiers      SwitchAmplifiers AmplifierUpdate
//   systems window  Rename Export Open Delete NewCalibration Import
//   then            SystemChoice, Keys
// Rename and Export never wait: a name and a copy change nothing the units hold. "Restore the
// sound" waits for a close alone: it is what a sound cut waits for. The everyday cards are put
// away only while a run has the units; each of their controls waits for its own row besides. The original
// settings are the wanted values set back, with or without amplifiers, as the equaliser's reset.
constexpr std::array<std::pair<State, std::string_view>, app::gate::STATES> TABLE{{
    // Nothing starts under a window that says it closes.
    {State::CloseGoing,       "CCCCCCCCCCCCCCC CCCCC CC CC ..CCCC C C"},
    // The window kept for a record stays in use; only a measurement would play under it.
    {State::CloseHeld,        "............... CC... .. .. ...... . ."},
    // What the units hold is not known yet: the volume and the outputs that play are the units'
    // own and go; writes, measurements, proposals and the record of the system in use wait.
    {State::Recognising,      "..RRRRRRRRRR... RR... RR .. ..RRRR . R"},
    {State::StartReading,     "..RRRRRRRRRR... RR... RR .. ..RRRR . R"},
    // Units read whole before, read again: only what a read would put over waits.
    {State::ReadingAgain,     "..RRRRRRRRRR... ..... .. .. ...... . R"},
    // What replaces, exports, deletes or is made from the kept measurements waits for them.
    {State::KeptLoading,      "............... KK.KK KK .. ..KKKK K ."},
    // The result measured over another equaliser than the system's would replace the kept one.
    {State::RestoreNotice,    "............... .N... .. .. ...... . ."},
    // A run asked for or running has the units; the next run waits, the export only for a run.
    {State::MeasureAsked,     "SSSSSSSSSSSSS.. SSSS. SS SS ..SSSS S S"},
    {State::MeasureRunning,   "SSSSSSSSSSSSS.S SSSSS SS SS ..SSSS S S"},
    // While a run's values go back, the next position may be asked for, and the measurements
    // started over.
    {State::PuttingBack,      "SSSSSSSSSSSSS.S ..... SS SS ..SSSS . S"},
    // Writes on their way hold the switch of amplifiers, which would close the link under them, and
    // another preset, which what goes would land in or be read over.
    {State::Sending,          "..W............ ..... .. W. ...... . ."},
    // After an emergency stop: nothing that plays, writes, lights a unit or places it until the
    // sound is restored.
    {State::SoundCut,         "XXXXXXXXXXXXX.. XX... .. X. ...... . X"},
    {State::Restoring,        "SSSSSSSSSSSSS.. SS... .. S. ...... . S"},
    // A journal waiting for its password holds back what would be put over it and a unit's side,
    // not the volume or a switch of amplifiers (it waits as well with the next start).
    {State::AwaitingPassword, "..SSSSSSSSSSS.. SS... .. .. ...... . S"},
    {State::Updating,         "UUUUUUUUUUUUU.. UU... .. U. ...... . U"},
    // A proposal whose new computation waits is not the one its settings ask for now.
    {State::Recomputing,      ".........P..... ..... .. .. ...... . ."},
    // A key never acts under a window that covers the one it would act on.
    {State::ModalOpen,        "............... ..... .. .. ...... . M"},
}};

// The reason the table gives `work` in `state` alone.
std::optional<std::string_view> expected(State state, Work work) {
  for (const auto& [s, line] : TABLE) {
    if (s != state) continue;
    std::size_t at = 0;
    for (const char c : line) {
      if (c == ' ') continue;
      if (at++ != static_cast<std::size_t>(work)) continue;
      if (c == '.') return std::nullopt;
      return REASONS.at(c);
    }
  }
  ADD_FAILURE() << "no cell for " << app::gate::name(state) << " × " << app::gate::name(work);
  return std::nullopt;
}

std::optional<std::string> english(const std::optional<i18n::Message>& m) {
  if (!m) return std::nullopt;
  return m->en;
}
std::optional<std::string> english(std::optional<std::string_view> s) {
  if (!s) return std::nullopt;
  return std::string(*s);
}

std::string names(const States& states) {
  std::string out;
  for (std::size_t i = 0; i < app::gate::STATES; ++i) {
    const auto s = static_cast<State>(i);
    if (states.has(s)) out += (out.empty() ? "" : "+") + std::string(app::gate::name(s));
  }
  return out.empty() ? "nothing" : out;
}

TEST(GateTable, EveryStateAloneGivesEachKindOfWorkItsReasonOrNone) {
  for (const auto& [state, line] : TABLE) {
    std::size_t cells = 0;
    for (const char c : line) {
      if (c == ' ') continue;
      ++cells;
      EXPECT_TRUE(c == '.' || REASONS.contains(c)) << app::gate::name(state) << ": '" << c << "'";
    }
    EXPECT_EQ(cells, app::gate::WORKS) << app::gate::name(state);
  }
  for (std::size_t s = 0; s < app::gate::STATES; ++s) {
    const auto state = static_cast<State>(s);
    EXPECT_EQ(TABLE[s].first, state) << "the table's lines go in the order of the states";
    for (std::size_t w = 0; w < app::gate::WORKS; ++w) {
      const auto work = static_cast<Work>(w);
      EXPECT_EQ(english(app::gate::why(work, States{state})), english(expected(state, work)))
          << app::gate::name(state) << " × " << app::gate::name(work);
    }
  }
  // In no state at all, everything starts.
  for (std::size_t w = 0; w < app::gate::WORKS; ++w) {
    EXPECT_FALSE(app::gate::why(static_cast<Work>(w), States{})) << app::gate::name(static_cast<Work>(w));
  }
}

// Where two states hold at once, the reason said is the one the user must deal with first ('.':
// the work starts).
TEST(GateTable, TwoStatesAtOnceSayTheReasonThatComesFirst) {
  struct Case {
    Work work;
    States states;
    char reason;
  };
  const std::vector<Case> cases{
      // A close going outranks a sound cut, for every write.
      {Work::Preset, {State::CloseGoing, State::SoundCut}, 'C'},
      {Work::Volume, {State::CloseGoing, State::SoundCut}, 'C'},
      {Work::Keys, {State::CloseGoing, State::SoundCut}, 'C'},
      // A measurement asked for while the start reads and the kept measurements load: the start first.
      {Work::Measure, {State::StartReading, State::KeptLoading}, 'R'},
      {Work::Open, {State::Recognising, State::KeptLoading}, 'R'},
      // A key under a modal window says the window, whatever else holds.
      {Work::Keys, {State::ModalOpen, State::SoundCut}, 'M'},
      {Work::Keys, {State::ModalOpen, State::StartReading}, 'M'},
      // The everyday cards while a run's values go back and the window closes: the close.
      {Work::Listening, {State::CloseGoing, State::PuttingBack}, 'C'},
      // The result during a run under the restore notice: the run.
      {Work::MeasureResult, {State::RestoreNotice, State::MeasureRunning}, 'S'},
      // A sound cut says to restore the sound before the start's reads.
      {Work::Equaliser, {State::SoundCut, State::StartReading}, 'X'},
      {Work::SwitchAmplifiers, {State::PuttingBack, State::Sending}, 'S'},
      // After a stop has cut the sound, what a run set aside waits for "Restore the sound": the
      // everyday cards are in use meanwhile, each control as its own row says; what else waits for
      // the values to go back still does.
      {Work::Listening, {State::SoundCut, State::PuttingBack}, '.'},
      {Work::Volume, {State::SoundCut, State::PuttingBack}, 'X'},
      {Work::Proposal, {State::SoundCut, State::PuttingBack}, 'S'},
      {Work::Listening, {State::SoundCut, State::MeasureRunning}, 'S'},
      {Work::Listening, {State::SoundCut, State::PuttingBack, State::CloseGoing}, 'C'},
  };
  for (const auto& c : cases) {
    const auto reason = c.reason == '.' ? std::nullopt : std::optional(REASONS.at(c.reason));
    EXPECT_EQ(english(app::gate::why(c.work, c.states)), english(reason))
        << app::gate::name(c.work) << " in " << names(c.states);
  }
}

// ---- over the application ----

// An answer that brings what a preset holds: its sectors or its equaliser.
bool reads_a_preset(const amplink::LinkEvent::Finished& answer) {
  if (!answer.result) return false;
  return std::holds_alternative<amplink::OpOutput::InputEq>(answer.result->value) ||
         std::holds_alternative<amplink::OpOutput::PresetIir>(answer.result->value);
}

// The application over the demonstration units of a 2.1 system whose link's answers may be held,
// or over no amplifier at all; on a data folder of its own when given.
struct Rig {
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  std::shared_ptr<held_link::Gate> held = std::make_shared<held_link::Gate>();
  std::unique_ptr<app::App> app;
  app_test::FakeViewport vp;
  // The kept measurements' load that never answers, while it is held.
  std::optional<base::Sender<app::measurement::Loaded>> load;

  explicit Rig(bool amplifiers, std::optional<std::filesystem::path> data = std::nullopt) {
    auto services = app_test::quiet_services(clock);
    services.data_dir = std::move(data);
    if (amplifiers) {
      services.devices = [clock = clock, held = held](bool) {
        const auto units = app_test::demo_units(clock, {"monitor", "monitor", "sub"});
        auto port = std::make_unique<app::device::Zev3Port>(
            amplink::Zev3Link::spawn(units.backend, device_test::quick_link_options(clock)));
        return app::device::Devices(app::device::Devices::Makings{
            std::make_unique<held_link::HeldAnswers>(std::move(port), held), units.units, app::device::Journals::in_memory(),
            clock, true});
      };
    }
    app::Args args;
    args.demo = amplifiers;
    app = app::App::create(nullptr, args, std::move(services));
  }

  template <class Done>
  bool pass_until(Done done) {
    return app_test::pass_until(*app, vp, *clock, done, test_support::HANG_BOUND);
  }
  // Every unit read and nothing on its way, the left monitor placed (its twin on the right).
  bool settle() {
    if (!pass_until([&] { return app_test::settled(*app, 3); })) return false;
    for (const auto& key : app->devices().product_units()) {
      if (app->devices().units().at(key).product->role == product::Role::Monitor) {
        app->place(key, speaker_system::Side::Left);
        break;
      }
    }
    return pass_until([&] { return app_test::settled(*app, 3); });
  }
  app::device::DevicesRig devices() { return app::device::DevicesRig{app::AppRig{*app}.devices()}; }
};

// A home where the 2.1 system was placed: the next start recognises it from its record.
void place_in(const std::filesystem::path& home) {
  app_test::DemoRoad first(home);
  ASSERT_TRUE(first.app->systems().current());
}

// What an action the user starts would change.
struct Seen {
  std::vector<std::tuple<std::string, int, double>> jobs;  // waiting or in flight: unit, kind, volume
  std::vector<eqmodel::EqModel> eqs;
  std::optional<app::Instant> eq_at, sub_at;
  std::optional<std::string> identifying;
  app::device::Sides sides;
  std::optional<i18n::Message> problem;
  bool start_over = false;
  std::optional<bool> request;
  friend bool operator==(const Seen&, const Seen&) = default;
  // What it did, apart from a problem said.
  bool did_as(const Seen& o) const {
    return std::tie(jobs, eqs, eq_at, sub_at, identifying, sides, start_over, request) ==
           std::tie(o.jobs, o.eqs, o.eq_at, o.sub_at, o.identifying, o.sides, o.start_over, o.request);
  }
};
Seen seen(Rig& rig) {
  const auto& app = *rig.app;
  Seen s;
  const auto& queue = app.devices().queue();
  const auto job = [&](const app::device::Pending& p) {
    const auto* volume = std::get_if<amplink::Op::Volume>(&p.op.value);
    s.jobs.emplace_back(p.key, static_cast<int>(p.job.kind), volume ? volume->db : 0.0);
  };
  for (const auto& p : queue.waiting()) job(p);
  if (queue.running()) job(queue.running()->second);
  s.eqs = app.wanted().eqs();
  s.eq_at = app.devices().debounced().eq_at();
  s.sub_at = app.devices().debounced().sub_at();
  if (const auto& id = rig.devices().identifying()) s.identifying = id->first;
  s.sides = rig.devices().sides();
  s.problem = app.devices().problem();
  s.start_over = app.views().start_over;
  s.request = app.assistant().request();
  return s;
}

// An action as the user starts it, and the kind of work it is.
struct Action {
  Work work;
  std::string_view what;
  std::function<void(Rig&)> start;
  // What the action would undo, set up before it.
  std::function<void(Rig&)> prepare = [](Rig&) {};
  // Whether it always does something where it may: resending what the units already hold sends
  // nothing.
  bool always_acts = true;
};

std::optional<std::string> a_unit(const app::App& app, product::Role role) {
  for (const auto& key : app.devices().product_units()) {
    if (app.devices().units().at(key).product->role == role) return key;
  }
  return std::nullopt;
}

std::uint8_t another_preset(const app::App& app) {
  const auto played = app.devices().preset().value_or(1);
  return played == 1 ? 2 : 1;
}

// In this order: a write queued holds the preset's choice back (the manager chooses a preset
// only once nothing is on its way), and a final measurement asked for holds back the rest.
const std::vector<Action>& actions() {
  static const std::vector<Action> list{
      {Work::Preset, "select_preset", [](Rig& r) { r.app->select_preset(another_preset(*r.app)); }},
      {Work::Identify, "identify",
       [](Rig& r) { r.app->identify(a_unit(*r.app, product::Role::Monitor).value_or("none")); }},
      // The monitor placed on the left goes to the right, its twin to the left.
      {Work::Identify, "place",
       [](Rig& r) { r.app->place(a_unit(*r.app, product::Role::Monitor).value_or("none"), speaker_system::Side::Right); }},
      {Work::Equaliser, "resync", [](Rig& r) { r.app->resync(); }, [](Rig&) {}, false},
      {Work::Equaliser, "edit_eqs",
       [](Rig& r) {
         auto eqs = r.app->wanted().eqs();
         for (auto& eq : eqs) eq.bands[0].gain_db += 1.5;
         r.app->edit_eqs(std::move(eqs));
       }},
      {Work::OriginalSettings, "restore_factory_settings",
       [](Rig& r) {
         // Something the original settings set back.
         r.app->restore_factory_settings();
       }},
      {Work::Volume, "set_volume",
       [](Rig& r) {
         const auto* reference = r.app->devices().volume_reference();
         r.app->set_volume(reference ? reference->status.master_volume_db - 3.0 : -30.0);
       }},
      {Work::SystemChoice, "start_over", [](Rig& r) { r.app->start_over(); },
       [](Rig& r) { r.app->views().start_over = true; }},
      {Work::MeasureResult, "request_final", [](Rig& r) { r.app->request_final(); }},
  };
  return list;
}

// A state the application is brought into, and how.
struct Reach {
  State state;
  // The demonstration units, or no amplifier.
  bool amplifiers;
  std::function<void(Rig&)> reach;
  // Actions whose effect needs what this application lacks: not looked at for "acts".
  std::vector<Work> inert = {};
};

TEST(GateTable, TheApplicationInEachStateWaitsAsTheTableSaysAndActsOnlyWhereItMay) {
  const test_support::TempFolder home("gate-home");
  ASSERT_NO_FATAL_FAILURE(place_in(home.path()));

  // A record of the store a full disk keeps from being saved.
  const auto record_refused = [](Rig& r, const std::filesystem::path& data) {
    app::systems::Record salon;
    salon.id = "0123456789ab";
    salon.name = "Salon";
    app::AppRig{*r.app}.systems().add(salon);
    const auto file = data / "systemes" / "0123456789ab" / "systeme.json";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "full");
    ASSERT_TRUE(app::AppRig{*r.app}.systems().save("0123456789ab"));
    ASSERT_TRUE(r.app->systems().not_kept());
  };
  const test_support::TempFolder unsaved("gate-unsaved");

  const std::vector<Reach> reaches{
      // The window closed while a write's answer is held: the close waits for it, within its time.
      {State::CloseGoing, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.held->from = [](const auto&, const auto&) { return true; };
         r.app->set_volume(r.app->devices().volume_reference()->status.master_volume_db - 3.0);
         ASSERT_TRUE(r.pass_until([&] { return r.held->holding && r.app->devices().sending(); }));
         r.vp.next.close_requested = true;
         r.app->logic(r.vp);
         r.vp.next.close_requested = false;
         ASSERT_TRUE(r.app->close_requested_at());
         ASSERT_EQ(r.vp.closed, 0);
       }},
      // The window closed over a record that could not be saved.
      {State::CloseHeld, false,
       [&](Rig& r) {
         r.app->logic(r.vp);
         ASSERT_NO_FATAL_FAILURE(record_refused(r, unsaved.path()));
         r.vp.next.close_requested = true;
         r.app->logic(r.vp);
         r.vp.next.close_requested = false;
         ASSERT_TRUE(r.app->record_holds_close());
         ASSERT_EQ(r.vp.closed, 0);
       },
       {Work::Preset, Work::Identify, Work::Equaliser, Work::OriginalSettings, Work::Volume}},
      // The start's first read of a preset held.
      {State::StartReading, true,
       [](Rig& r) {
         r.held->from = [](const auto&, const auto& answer) { return reads_a_preset(answer); };
         ASSERT_TRUE(r.pass_until([&] { return r.held->holding && r.app->devices().start_reading(); }));
       },
       // The start has placed nothing yet.
       {Work::Identify, Work::Equaliser, Work::OriginalSettings}},
      // Over a home that knows these units: the start recognises them while their presets are read.
      {State::Recognising, true,
       [](Rig& r) {
         r.held->from = [](const auto&, const auto& answer) { return reads_a_preset(answer); };
         ASSERT_TRUE(r.pass_until([&] { return r.app->systems().recognising(); }));
       },
       {Work::Identify, Work::Equaliser, Work::OriginalSettings}},
      // Another preset chosen once everything was read: its read held.
      {State::ReadingAgain, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.held->from = [](const auto&, const auto& answer) { return reads_a_preset(answer); };
         r.app->select_preset(another_preset(*r.app));
         ASSERT_TRUE(r.pass_until([&] { return r.held->holding && r.app->devices().reading_again(); }));
       },
       // The result's measurement waits for the units read, as they would refuse it meanwhile
       // ("Reading the settings…"): its buttons say so, not the table.
       {Work::MeasureResult}},
      // A volume change whose answer is held.
      {State::Sending, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.held->from = [](const auto&, const auto&) { return true; };
         const auto* reference = r.app->devices().volume_reference();
         ASSERT_TRUE(reference);
         r.app->set_volume(reference->status.master_volume_db - 3.0);
         ASSERT_TRUE(r.pass_until([&] { return r.held->holding && r.app->devices().sending(); }));
       }},
      // The result's measurement asked for, not started yet.
      {State::MeasureAsked, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         ASSERT_TRUE(r.app->request_final());
       }},
      {State::ModalOpen, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.app->open(app::Dialog(app::dialog::Systems{}));
       }},
      // The kept measurements' load that has not answered yet.
      {State::KeptLoading, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         auto [tx, rx] = base::channel<app::measurement::Loaded>();
         r.load = std::move(tx);
         app::measurement::AssistantRig{app::AppRig{*r.app}.assistant()}.loader() = std::move(rx);
       }},
      {State::RestoreNotice, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         app::systems::SystemsRig{app::AppRig{*r.app}.systems()}.restore() =
             app::systems::Restore{"0123456789ab", {}, false, 0.0};
       }},
      // Where only the amplifiers get the manager: its session, a journal, an update.
      {State::MeasureRunning, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.devices().sessions().enter(app::device::Session::Measuring);
       }},
      {State::PuttingBack, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.devices().sessions().enter(app::device::Session::Ending);
       }},
      {State::SoundCut, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.devices().sessions().enter(app::device::Session::SoundCut);
       }},
      {State::Restoring, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.devices().units().begin()->second.restore = app::device::Restore{};
       }},
      {State::AwaitingPassword, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         app::device::Restore locked;
         locked.locked = true;
         r.devices().units().begin()->second.restore = locked;
       }},
      {State::Updating, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         r.devices().upgrade() = app::device::upgrade::Upgrading{};
       }},
      // As a target row changed while the proposal could not be made again leaves it.
      {State::Recomputing, true,
       [](Rig& r) {
         ASSERT_TRUE(r.settle());
         app::AppRig{*r.app}.auto_eq_start().pending = true;
       }},
  };

  for (const auto& reach : reaches) {
    SCOPED_TRACE(app::gate::name(reach.state));
    const bool over_home = reach.state == State::Recognising;
    const bool unsaved_home = reach.state == State::CloseHeld;
    Rig rig(reach.amplifiers, over_home       ? std::optional(home.path())
                              : unsaved_home ? std::optional(unsaved.path())
                                             : std::nullopt);
    ASSERT_NO_FATAL_FAILURE(reach.reach(rig));
    const auto states = rig.app->gate().states();
    SCOPED_TRACE("holding " + names(states));
    ASSERT_TRUE(states.has(reach.state));

    const bool alone = states == States{reach.state};
    for (std::size_t w = 0; w < app::gate::WORKS; ++w) {
      const auto work = static_cast<Work>(w);
      const auto waits = english(rig.app->waits(work));
      EXPECT_EQ(waits, english(app::gate::why(work, states))) << app::gate::name(work);
      if (alone) {
        EXPECT_EQ(waits, english(expected(reach.state, work))) << app::gate::name(work);
        continue;
      }
      // With others: the reason is one the table gives for a state holding, none only when none does.
      bool any = false, among = false;
      for (std::size_t s = 0; s < app::gate::STATES; ++s) {
        if (!states.has(static_cast<State>(s))) continue;
        const auto cell = english(expected(static_cast<State>(s), work));
        any = any || cell.has_value();
        among = among || cell == waits;
      }
      EXPECT_EQ(waits.has_value(), any) << app::gate::name(work);
      EXPECT_TRUE(!waits || among) << app::gate::name(work) << ": " << waits.value_or("");
    }

    for (const auto& action : actions()) {
      SCOPED_TRACE(action.what);
      const auto held_back = rig.app->waits(action.work);
      action.prepare(rig);
      const auto before = seen(rig);
      action.start(rig);
      const auto after = seen(rig);
      if (held_back) {
        EXPECT_EQ(after, before) << "acted, though it waits for " << held_back->en;
      } else if (action.always_acts && std::ranges::find(reach.inert, action.work) == reach.inert.end()) {
        EXPECT_FALSE(after.did_as(before)) << "did nothing, though nothing holds it back"
                                           << (after.problem ? ": " + after.problem->en : std::string());
      }
    }
  }
}

}  // namespace gate_table
