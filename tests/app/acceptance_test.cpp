// The accepted equaliser over the demonstration units of a 2.1 system, with starts on one data
// folder: from each state an acceptance can be in (held, the notice asking at a start, a restore
// undone, an acceptance undone), every action the user has, checked against what the units hold,
// the record's bytes, the applied line, the notice and the equaliser step; an action that is one
// step of the undo history is undone again and must leave everything as it found it, and an
// action not offered in a state changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/app_rig.hpp"
#include "app/kept/kept.hpp"
#include "app/kept/recordings.hpp"
#include "app/measure/assistant_rig.hpp"
#include "app/proposal_rig.hpp"
#include "app/systems/systems.hpp"
#include "test_support/files.hpp"
#include "test_support/waits.hpp"

namespace acceptance_test {

using namespace std::chrono_literals;
using proposal_test::BAND;

constexpr double ACCEPTED_DB = -4.5;
constexpr double EDITED_DB = -2.0;
constexpr double SUB_LEVEL_DB = 3.0;

// The amplifiers and the data folder of one listener, over which the application starts again.
struct Home {
  test_support::TempFolder data;
  std::shared_ptr<base::VirtualClock> clock = std::make_shared<base::VirtualClock>();
  amplink::demo::DemoUnits units = app_test::demo_units(clock, {"monitor", "monitor", "sub"});
  std::unique_ptr<app::App> app;
  app_test::FakeViewport vp;

  template <class Done>
  bool pass_until(Done done) {
    return app_test::pass_until(*app, vp, *clock, done, 40s);
  }
  bool settle() {
    return pass_until([&] { return app_test::settled(*app, 3); });
  }
  // Two seconds more of passes, for whatever would follow late (the record, a notice).
  bool linger() {
    return pass_until([n = 0]() mutable { return ++n >= 100; }) && settle();
  }

  // The program starts over the units and the data folder, the left monitor placed (its twin on
  // the right), and waits for the system and its kept measurements.
  bool start() {
    vp = {};
    app = app_test::demo_app(app_test::home_services(clock, units, data.path()));
    if (!settle()) return false;
    auto& d = app::AppRig{*app}.devices();
    for (const auto& key : d.product_units()) {
      if (d.units().at(key).product->role == product::Role::Monitor) {
        d.place(key, speaker_system::Side::Left, app::AppRig{*app}.base(), app::AppRig{*app}.wanted());
        break;
      }
    }
    return pass_until([&] { return d.system_key() && !app->assistant().loading() && app_test::settled(*app, 3); });
  }
  // The window closes: at once, as the shell grants it, unless the application holds it back
  // until the units are put back and closes it itself.
  bool close() {
    vp.next.close_requested = true;
    app->logic(vp);
    vp.next.close_requested = false;
    const bool closed = vp.cancelled == 0 || pass_until([&] { return vp.closed > 0; });
    if (!closed) {
      const auto holds = app->close_holds();
      ADD_FAILURE() << "close held: putting back " << holds.putting_back << ", updating " << holds.updating
                    << ", sending " << holds.sending << ", keeping " << holds.keeping << ", record " << holds.record
                    << ", cancelled " << vp.cancelled << ", requested " << app->close_requested_at().has_value();
    }
    app.reset();
    return closed;
  }
  // The units start anew, as after a reset of every amplifier: they hold none of the record.
  void reset_units() { units = app_test::demo_units(clock, {"monitor", "monitor", "sub"}); }

  std::filesystem::path record_file() const {
    for (const auto& folder : std::filesystem::directory_iterator(data.path() / "systemes")) {
      if (std::filesystem::exists(folder.path() / "systeme.json")) return folder.path() / "systeme.json";
    }
    ADD_FAILURE() << "no system record";
    return {};
  }
  std::string record_bytes() const { return test_support::read_file(record_file()); }
};

// What the user sees and the units and the record hold.
struct Seen {
  double units_db = 0.0;   // the band, in the first preset of every unit
  double record_db = 0.0;  // the band, in every equaliser of the record
  bool applied = false;    // the applied line and the equaliser step's "Automatic EQ applied"
  bool notice = false;     // the restore notice asks

  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  return os << "units " << s.units_db << " dB, record " << s.record_db << " dB, "
            << (s.applied ? "applied" : "not applied") << ", " << (s.notice ? "notice asks" : "no notice");
}

double one_gain(const std::vector<double>& gains) {
  EXPECT_FALSE(gains.empty());
  for (const double g : gains) EXPECT_NEAR(g, gains.front(), 0.05) << "every unit and every slot alike";
  return gains.empty() ? 0.0 : std::round(gains.front() * 10.0) / 10.0;
}

Seen seen(const app::App& a) {
  Seen s;
  // In the first preset, which every unit plays as it starts and every acceptance writes.
  std::vector<double> units;
  for (const auto& unit : *a.devices().emulators()) units.push_back(proposal_test::stored(unit).bands[BAND].gain_db);
  s.units_db = one_gain(units);
  const auto remembered = a.systems().remembered();
  EXPECT_TRUE(remembered);
  std::vector<double> recorded;
  if (remembered) {
    for (const auto& [slot, eq] : remembered->eqs) recorded.push_back(eq.bands[BAND].gain_db);
  }
  s.record_db = one_gain(recorded);
  s.applied = a.eq_applied();
  s.notice = a.systems().restore().has_value();
  return s;
}

// Everything an action must leave as it was for its undo: what is seen, the record's bytes, the
// units' volume offsets.
struct Snapshot {
  Seen seen;
  std::string record;
  app::device::Offsets offsets;
};

Snapshot snapshot(Home& h) { return {seen(*h.app), h.record_bytes(), h.app->devices().preset_offsets()}; }

enum class State { Held, NoticeAtStart, RestoreUndone, AcceptanceUndone };

const char* name(State s) {
  switch (s) {
    case State::Held:
      return "accepted and held";
    case State::NoticeAtStart:
      return "the notice asking at a start";
    case State::RestoreUndone:
      return "a restore undone";
    case State::AcceptanceUndone:
      return "an acceptance undone";
  }
  return "";
}

// A proposal on raw results of the left side kept on disk, accepted as the proposal bar does.
void accept_a_proposal(Home& h) {
  auto& a = *h.app;
  auto& assistant = app::AppRig{a}.assistant();
  app::measurement::AssistantRig{assistant}.raw() = kept_test::results_of({{app::measurement::Side::Left, "A"}}, 1);
  ASSERT_TRUE(app::kept::save(*a.assistant().raw(), *app::kept::dir(h.data.path(), *a.kept_key(), false)));
  auto eqs = a.wanted().eqs();
  for (auto& eq : eqs) eq.bands[BAND].gain_db = ACCEPTED_DB;
  autoeq::SharedProposal proposal;
  proposal.sub_level_change_db = SUB_LEVEL_DB;
  app::measurement::AutoEqRig{assistant.auto_eq()}.drafts() = {
      app::measurement::Draft{std::move(proposal), std::nullopt, std::move(eqs)}};
  a.apply_auto_eq();
  a.views().accepted_prompt = false;  // "Later"
}

void reach(Home& h, State state) {
  ASSERT_TRUE(h.start());
  ASSERT_NO_FATAL_FAILURE(accept_a_proposal(h));
  ASSERT_TRUE(h.settle());
  app::AppRig{*h.app}.kept_store().wait();
  ASSERT_EQ(seen(*h.app), (Seen{ACCEPTED_DB, ACCEPTED_DB, true, false}));
  if (state == State::AcceptanceUndone) {
    h.app->undo();
    ASSERT_TRUE(h.settle());
    app::AppRig{*h.app}.kept_store().wait();
  }
  if (state == State::NoticeAtStart || state == State::RestoreUndone) {
    ASSERT_TRUE(h.close());
    h.reset_units();
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.pass_until([&] { return h.app->systems().restore().has_value(); }));
    ASSERT_TRUE(h.app->assistant().accepted_loaded());
  }
  if (state == State::RestoreUndone) {
    h.app->restore_system_eq();
    ASSERT_TRUE(h.settle());
    h.app->undo();
    ASSERT_TRUE(h.settle());
  }
  ASSERT_TRUE(h.linger());
}

enum class Action {
  Accept,
  Later,
  Undo,
  Redo,
  Reject,
  RestoreEq,
  Continue,
  BandEdit,
  AnotherPreset,
  MonoOrStereoSubs,
  Placement,
  OriginalSettings,
  Reset,
  CloseAndStart,
};

const char* name(Action a) {
  switch (a) {
    case Action::Accept:
      return "Accept";
    case Action::Later:
      return "Later";
    case Action::Undo:
      return "undo";
    case Action::Redo:
      return "redo";
    case Action::Reject:
      return "Reject";
    case Action::RestoreEq:
      return "Restore EQ";
    case Action::Continue:
      return "Continue";
    case Action::BandEdit:
      return "a band edit";
    case Action::AnotherPreset:
      return "another preset";
    case Action::MonoOrStereoSubs:
      return "mono or stereo subwoofers";
    case Action::Placement:
      return "a placement";
    case Action::OriginalSettings:
      return "the original settings' Restore";
    case Action::Reset:
      return "the equaliser's Reset";
    case Action::CloseAndStart:
      return "a close and a start";
  }
  return "";
}

// Whether the window offers `action` now.
bool offered(const app::App& a, Action action) {
  const bool proposal = !a.assistant().auto_eq().drafts().empty();
  switch (action) {
    case Action::Accept:
    case Action::Reject:
      return proposal;
    case Action::Later:
      return a.views().accepted_prompt;
    case Action::Undo:
      return a.can_undo();
    case Action::Redo:
      return a.can_redo();
    case Action::RestoreEq:
    case Action::Continue:
      return a.systems().restore().has_value();
    default:
      return true;
  }
}

void act(Home& h, Action action) {
  auto& a = *h.app;
  switch (action) {
    case Action::Accept:
      a.apply_auto_eq();
      break;
    case Action::Later:
      a.views().accepted_prompt = false;
      break;
    case Action::Undo:
      a.undo();
      break;
    case Action::Redo:
      a.redo();
      break;
    case Action::Reject:
      a.reject_auto_eq();
      break;
    case Action::RestoreEq:
      a.restore_system_eq();
      break;
    case Action::Continue:
      a.keep_units_eq();
      break;
    case Action::BandEdit:
      if (!a.assistant().auto_eq().drafts().empty()) {
        // With a proposal shown, the editor retouches it.
        auto eqs = a.assistant().auto_eq().drafts().front().eqs;
        for (auto& eq : eqs) eq.bands[BAND].gain_db = EDITED_DB;
        a.edit_proposal(0, eqs);
      } else {
        auto eqs = a.wanted().eqs();
        for (auto& eq : eqs) eq.bands[BAND].gain_db = EDITED_DB;
        a.edit_eqs(eqs);
      }
      break;
    case Action::AnotherPreset:
      a.select_preset(2);
      break;
    case Action::MonoOrStereoSubs: {
      auto measure = a.settings().measure;
      measure.subs_shared = !measure.subs_shared;
      a.change_measure_settings(measure);
      a.before_ui();
      break;
    }
    case Action::Placement: {
      // The left monitor goes to the right, and its twin to the left.
      const auto& d = a.devices();
      for (const auto& key : d.product_units()) {
        if (d.units().at(key).product->role != product::Role::Monitor) continue;
        const auto slot = d.slot_of(key);
        const bool left = slot && d.system()->slots[*slot].side() == speaker_system::Side::Left;
        a.place(key, left ? speaker_system::Side::Right : speaker_system::Side::Left);
        break;
      }
      break;
    }
    case Action::OriginalSettings:
      a.restore_factory_settings();
      break;
    case Action::Reset:
      a.eq_defaults();
      break;
    case Action::CloseAndStart:
      ASSERT_TRUE(h.close());
      ASSERT_TRUE(h.start());
      break;
  }
}

// What follows an action: what is seen after it, whether the record's four fields stay byte for
// byte, and whether one undo takes the action back whole.
struct Case {
  State state;
  Action action;
  std::optional<Seen> after;  // none: the action is not offered in this state
  bool record_stays = false;
  bool undo_takes_back = false;
};

constexpr Seen HELD{ACCEPTED_DB, ACCEPTED_DB, true, false};
constexpr Seen ASKING{0.0, ACCEPTED_DB, false, true};
constexpr Seen RESTORED{ACCEPTED_DB, ACCEPTED_DB, true, false};
constexpr Seen FLAT{0.0, 0.0, false, false};

void run(const Case& c) {
  SCOPED_TRACE(testing::Message() << name(c.state) << ", then " << name(c.action));
  Home h;
  ASSERT_NO_FATAL_FAILURE(reach(h, c.state));
  const auto before = snapshot(h);
  const auto remembered = h.app->systems().remembered();

  if (!c.after) {
    EXPECT_FALSE(offered(*h.app, c.action)) << "not offered here";
    act(h, c.action);
    ASSERT_TRUE(h.linger());
    const auto now = snapshot(h);
    EXPECT_EQ(now.seen, before.seen) << "an action not offered changes nothing";
    EXPECT_EQ(now.record, before.record);
    EXPECT_EQ(now.offsets, before.offsets);
    return;
  }
  ASSERT_TRUE(offered(*h.app, c.action));
  ASSERT_NO_FATAL_FAILURE(act(h, c.action));
  ASSERT_TRUE(h.linger());
  app::AppRig{*h.app}.kept_store().wait();
  EXPECT_EQ(seen(*h.app), *c.after);
  if (c.record_stays) {
    EXPECT_EQ(h.app->systems().remembered(), remembered) << "the record keeps what it remembered";
  }
  if (c.action == Action::CloseAndStart) {
    EXPECT_EQ(h.record_bytes(), before.record) << "a close and a start leave the record as it was";
  }
  if (!c.undo_takes_back) return;
  ASSERT_TRUE(h.app->can_undo());
  h.app->undo();
  ASSERT_TRUE(h.linger());
  app::AppRig{*h.app}.kept_store().wait();
  const auto undone = snapshot(h);
  EXPECT_EQ(undone.seen, before.seen) << "one undo takes it all back";
  EXPECT_EQ(undone.record, before.record) << "the record's bytes as they were, its calibration time included";
  EXPECT_EQ(undone.offsets, before.offsets) << "the levels with the equalisers";
  // And after a start, what the undo gave back is what the program finds.
  ASSERT_TRUE(h.close());
  ASSERT_TRUE(h.start());
  ASSERT_TRUE(h.linger());
  EXPECT_EQ(h.record_bytes(), before.record);
  const auto found = seen(*h.app);
  EXPECT_EQ(found.applied, before.seen.applied) << "the acceptance the next start finds";
  EXPECT_EQ(found.notice, before.seen.notice);
}

// The same actions from each state; a state's row lists them all.
void run_all(State state, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(c.state, state);
    run(c);
  }
}

using S = State;
using A = Action;

TEST(AcceptedEqualiser, FromAnAcceptanceHeld) {
  run_all(S::Held, {
                       {S::Held, A::Accept, std::nullopt},
                       {S::Held, A::Later, std::nullopt},
                       {S::Held, A::Undo, FLAT},
                       {S::Held, A::Redo, std::nullopt},
                       {S::Held, A::Reject, std::nullopt},
                       {S::Held, A::RestoreEq, std::nullopt},
                       {S::Held, A::Continue, std::nullopt},
                       {S::Held, A::BandEdit, Seen{EDITED_DB, EDITED_DB, true, false}, false, true},
                       {S::Held, A::AnotherPreset, HELD, true},
                       {S::Held, A::MonoOrStereoSubs, HELD, true},
                       {S::Held, A::Placement, HELD, true},
                       {S::Held, A::OriginalSettings, FLAT, false, true},
                       {S::Held, A::Reset, FLAT, false, true},
                       {S::Held, A::CloseAndStart, HELD, true},
                   });
}

TEST(AcceptedEqualiser, FromTheNoticeAskingAtAStart) {
  run_all(S::NoticeAtStart, {
                                {S::NoticeAtStart, A::Accept, std::nullopt},
                                {S::NoticeAtStart, A::Later, std::nullopt},
                                {S::NoticeAtStart, A::Undo, std::nullopt},
                                {S::NoticeAtStart, A::Redo, std::nullopt},
                                {S::NoticeAtStart, A::Reject, std::nullopt},
                                {S::NoticeAtStart, A::RestoreEq, RESTORED, true, true},
                                {S::NoticeAtStart, A::Continue, FLAT},
                                {S::NoticeAtStart, A::BandEdit, Seen{EDITED_DB, EDITED_DB, false, false}, false, true},
                                {S::NoticeAtStart, A::AnotherPreset, ASKING, true},
                                {S::NoticeAtStart, A::MonoOrStereoSubs, ASKING, true},
                                {S::NoticeAtStart, A::Placement, ASKING, true},
                                {S::NoticeAtStart, A::OriginalSettings, FLAT, false, true},
                                {S::NoticeAtStart, A::Reset, FLAT, false, true},
                                {S::NoticeAtStart, A::CloseAndStart, ASKING, true},
                            });
}

TEST(AcceptedEqualiser, FromARestoreUndone) {
  run_all(S::RestoreUndone, {
                                {S::RestoreUndone, A::Accept, std::nullopt},
                                {S::RestoreUndone, A::Later, std::nullopt},
                                {S::RestoreUndone, A::Undo, std::nullopt},
                                {S::RestoreUndone, A::Redo, RESTORED, true},
                                {S::RestoreUndone, A::Reject, std::nullopt},
                                {S::RestoreUndone, A::RestoreEq, RESTORED, true, true},
                                {S::RestoreUndone, A::Continue, FLAT},
                                {S::RestoreUndone, A::BandEdit, Seen{EDITED_DB, EDITED_DB, false, false}, false, true},
                                {S::RestoreUndone, A::AnotherPreset, ASKING, true},
                                {S::RestoreUndone, A::MonoOrStereoSubs, ASKING, true},
                                {S::RestoreUndone, A::Placement, ASKING, true},
                                {S::RestoreUndone, A::OriginalSettings, FLAT, false, true},
                                {S::RestoreUndone, A::Reset, FLAT, false, true},
                                {S::RestoreUndone, A::CloseAndStart, ASKING, true},
                            });
}

TEST(AcceptedEqualiser, FromAnAcceptanceUndone) {
  run_all(S::AcceptanceUndone, {
                                   {S::AcceptanceUndone, A::Accept, HELD},
                                   {S::AcceptanceUndone, A::Later, std::nullopt},
                                   {S::AcceptanceUndone, A::Undo, std::nullopt},
                                   {S::AcceptanceUndone, A::Redo, HELD},
                                   {S::AcceptanceUndone, A::Reject, FLAT, true},
                                   {S::AcceptanceUndone, A::RestoreEq, std::nullopt},
                                   {S::AcceptanceUndone, A::Continue, std::nullopt},
                                   {S::AcceptanceUndone, A::BandEdit, FLAT, true},
                                   {S::AcceptanceUndone, A::AnotherPreset, FLAT, true},
                                   {S::AcceptanceUndone, A::MonoOrStereoSubs, FLAT, true},
                                   {S::AcceptanceUndone, A::Placement, FLAT, true},
                                   // The defaults' bands are the user's own: the record takes them.
                                   {S::AcceptanceUndone, A::OriginalSettings, FLAT},
                                   {S::AcceptanceUndone, A::Reset, FLAT},
                                   {S::AcceptanceUndone, A::CloseAndStart, FLAT, true},
                               });
}

}  // namespace acceptance_test

namespace acceptance_test {

// The undo of "Restore EQ" gives back the settings read from the amplifiers, as its hover
// promises: every band in the form it was read in (no shelf made of a band the listener's shelf
// would take), the equaliser switch where the units had it, and units that sound as before.
TEST(AcceptedEqualiser, AnUndoneRestoreGivesTheBandsAndTheSwitchBackAsRead) {
  Home h;
  ASSERT_NO_FATAL_FAILURE(reach(h, State::NoticeAtStart));
  auto& a = *h.app;
  a.set_eq_on(false);
  ASSERT_TRUE(h.settle());
  ASSERT_FALSE(a.eq_on());
  const auto read = a.wanted().eqs();
  std::vector<eqmodel::EqModel> held;
  for (const auto& unit : *a.devices().emulators()) held.push_back(proposal_test::stored(unit));

  a.restore_system_eq();
  ASSERT_TRUE(h.settle());
  ASSERT_TRUE(a.eq_on()) << "the restored equaliser plays";
  a.undo();
  ASSERT_TRUE(h.linger());
  EXPECT_FALSE(a.eq_on()) << "the switch as the units had it";
  EXPECT_TRUE(a.wanted().eqs() == read) << "the bands as they were read";
  std::vector<eqmodel::EqModel> after;
  for (const auto& unit : *a.devices().emulators()) after.push_back(proposal_test::stored(unit));
  // The units sound as they did: every band that acts is the one they held (a band that plays
  // nothing is written in the form its preset's tone gives it).
  ASSERT_EQ(after.size(), held.size());
  for (std::size_t u = 0; u < held.size(); ++u) {
    for (std::size_t b = 0; b < held[u].bands.size(); ++b) {
      const auto x = held[u].bands[b].snapped();
      const auto y = after[u].bands[b].snapped();
      EXPECT_EQ(x.acts(), y.acts()) << "unit " << u << " band " << b + 1;
      if (x.acts()) {
        EXPECT_TRUE(x == y) << "unit " << u << " band " << b + 1;
      }
    }
  }
  EXPECT_TRUE(a.systems().restore());
}

}  // namespace acceptance_test
