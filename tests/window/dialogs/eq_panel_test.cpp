// The equaliser panel and the "eq-tools" card driven headless: when editing is allowed, which
// proposal is shown, the switch, the mode, and the actions on the whole equaliser.
#include "window/dialogs/eq_views.hpp"

#include <gtest/gtest.h>

#include "rig.hpp"
#include "app/device/devices_rig.hpp"
#include "app/device/wanted_rig.hpp"
#include "test_support/language.hpp"

namespace {

using app::measurement::Side;
using app::view::EqContext;

// Draws the equaliser's tools card and panel in a headless harness and checks what they show, lock
// and do. The rig owns the devices, wanted settings, raw results and hooks that one context ties
// together, and its harness draws both views from that context. A test changes this state, runs
// frames so that the views catch up, then looks items up by label or clicks them. What a click did
// is read back from the device queue, the wanted equalisers or the counters in the hooks. A few
// tests call the view functions directly, without drawing.
struct EqRig : dialogs_test::World {
  app::eq_editor::EqEditor editor;
  dialogs_test::EqHooks hooks{&settings, &wanted, &devices};
  std::optional<app::measurement::Results> raw;
  // Built from the members above it, so it must stay declared after them: members are initialised
  // in declaration order.
  EqContext eq{devices, wanted, editor, settings, false, raw, hooks};
  // The lambda keeps this rig's address, so a rig must stay where it was built.
  view_test::Harness h{[this] {
    app::view::eq_tools(eq, app::theme::StepHeader{});
    app::view::equaliser(eq);
  }};
  // The tests find items by their English labels, so the language is set before any frame is
  // drawn.
  EqRig() { i18n::set_current(i18n::Lang::En); }
  // False both for a locked item and for one that was not drawn, so expecting false does not prove
  // that the item is on screen.
  bool enabled(std::string_view label) const {
    const auto* item = h.find(label);
    return item && item->enabled;
  }
  // Connects one unit and marks its record as read and recognised by hand, in place of running the
  // read jobs.
  void read_unit() {
    auto unit = device_test::snapshot("emulator:1", "A1");
    unit.identity.info.third_channel = true;
    unit.identity.variant = ampwire::model::ProductVariant::Kind::Fa253;
    connect(unit);
    for (auto& [key, record] : app::device::DevicesRig{devices}.units()) record.read = record.recognised = true;
    // Connecting may leave work behind; with the queue emptied and the job dropped, whatever a
    // test finds there later came from its own clicks.
    app::device::DevicesRig{devices}.queue().clear();
    app::device::DevicesRig{devices}.abandon_job();
  }
};

// Results with two targets, the second on the right, and one recording for each: recording 0
// points to target 0, recording 1 to target 1.
app::measurement::Results both_sides() {
  app::measurement::Results raw;
  raw.targets.resize(2);
  raw.targets[1].side = Side::Right;
  for (std::size_t target : {0u, 1u}) {
    auto r = std::make_shared<measure::session::Recorded>();
    r->target = target;
    raw.recordings.push_back(r);
  }
  return raw;
}

TEST(EqPanel, WithoutUnitsNothingCanBeSwitchedOrSent) {
  EqRig rig;
  rig.h.frames(2);
  EXPECT_FALSE(app::view::can_send(rig.devices));
  EXPECT_FALSE(rig.enabled("eq-on"));
  EXPECT_FALSE(rig.enabled("All gains to 0 dB"));
  EXPECT_FALSE(rig.enabled("Default"));
  // No proposal has been given, so the bar is empty, which is different from holding index 0.
  EXPECT_FALSE(rig.hooks.bar);

  rig.read_unit();
  rig.h.frames(2);
  EXPECT_TRUE(app::view::can_send(rig.devices));
  EXPECT_TRUE(rig.enabled("eq-on"));
  EXPECT_TRUE(rig.enabled("All gains to 0 dB"));
  rig.h.click("eq-on", "toggle");
  // Stops the test here if nothing was queued, since back() on an empty queue is undefined.
  ASSERT_FALSE(rig.devices.queue().waiting().empty());
  EXPECT_EQ(rig.devices.queue().waiting().back().job.kind, app::device::Job::Kind::EqOn);
}

// While what writes to the amplifiers waits, the switch and each button of the tools' row wait
// too: locked, saying why on hover, taking no click. Once free, each says again what it does.
TEST(EqPanel, WhileWritesWaitTheSwitchAndTheButtonsSayWhyAndDoNothing) {
  EqRig rig;
  rig.read_unit();
  // With something to undo, the gate is the only thing left that can lock "Undo".
  rig.hooks.undoable = true;
  rig.eq.gate = app::gate::Gate({app::gate::State::StartReading});
  const std::string reading = "Reading the amplifiers\u2026";
  struct Control {
    const char* label;
    const char* kind;
    const char* free_hover;  // none for the switch
  };
  const Control controls[] = {
      {"eq-on", "toggle", nullptr},
      {"All gains to 0 dB", "button",
       "Sets the gain of every band to 0 dB (a neutral equaliser), keeping their types, frequencies and Q."},
      {"Undo", "button", nullptr},
      {"Default", "button", "Reset EQ to default settings"},
  };
  rig.h.frames(2);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.label);
    EXPECT_FALSE(rig.enabled(c.label));
    rig.h.hover(c.label, c.kind);
    EXPECT_TRUE(rig.h.find(reading, "tooltip"));
    rig.h.click(c.label, c.kind);
  }
  // The clicks in the loop above landed on locked controls: no job was queued and no hook was
  // called.
  EXPECT_TRUE(rig.devices.queue().idle());
  EXPECT_EQ(rig.hooks.changes, 0);
  EXPECT_EQ(rig.hooks.undos, 0);
  EXPECT_EQ(rig.hooks.defaults, 0);

  // An empty gate lets writes through again; the same four controls must now be enabled and have
  // lost the waiting text.
  rig.eq.gate = {};
  rig.h.frames(2);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(rig.enabled(c.label));
    rig.h.hover(c.label, c.kind);
    EXPECT_FALSE(rig.h.find(reading, "tooltip"));
    if (c.free_hover) {
      EXPECT_TRUE(rig.h.find(c.free_hover, "tooltip"));
    }
  }
}

TEST(EqPanel, TheProposalShownFollowsTheSideOnDisplay) {
  using speaker_system::Side;
  const std::vector<std::optional<app::measurement::Side>> per_speaker{app::measurement::Side::Left,
                                                                       app::measurement::Side::Right};
  // The result is an index into the list: with left at 0 and right at 1, the right side gives 1,
  // while no side on display falls back to 0.
  EXPECT_EQ(app::view::proposal_to_show(per_speaker, Side::Right), 1u);
  EXPECT_EQ(app::view::proposal_to_show(per_speaker, Side::Left), 0u);
  EXPECT_EQ(app::view::proposal_to_show(per_speaker, std::nullopt), 0u);
  // A single proposal without a side serves both speakers, so asking for the right one still gives
  // index 0.
  const std::vector<std::optional<app::measurement::Side>> both{std::nullopt};
  EXPECT_EQ(app::view::proposal_to_show(both, Side::Right), 0u);

  EqRig rig;
  rig.hooks.sides = per_speaker;
  rig.h.frames(2);
  EXPECT_EQ(rig.hooks.bar, 0u);
  EXPECT_EQ(rig.hooks.shown_proposal, 0u);
  EXPECT_EQ(rig.hooks.retouched, 0);  // shown, not edited
}

TEST(EqPanel, AnEqualiserSwitchedOffIsComparedWithTheFlatDefault) {
  app::device::Wanted wanted;
  // Moves the wanted equaliser away from flat, so that the two comparisons below cannot both pass
  // with the same answer.
  app::device::WantedRig{wanted}.eqs()[0].bands[0].gain_db = -6;
  EXPECT_EQ(app::view::reference_eqs(wanted, true), wanted.eqs());
  EXPECT_EQ(app::view::reference_eqs(wanted, false), std::vector{eqmodel::EqModel::hfd_default()});
}

TEST(EqPanel, PerSpeakerEqualisersAreLockedWhileBothSidesAreShown) {
  EqRig rig;
  rig.read_unit();
  rig.raw = both_sides();
  // The lock needs separate equalisers per unit as well as both sides on display; the last check
  // shows that a fresh Wanted is not locked.
  app::device::WantedRig{rig.wanted}.links()[app::device::EQUALISER] = app::device::Link::PerUnit;
  rig.eq.both_sides = true;
  rig.h.frames(2);
  EXPECT_TRUE(app::view::mixed_sides_lock(rig.wanted, true, rig.raw));
  EXPECT_TRUE(rig.h.find("Choose the left or the right speaker to set its equaliser."));
  EXPECT_FALSE(rig.enabled("All gains to 0 dB"));
  EXPECT_GT(rig.hooks.auto_eq_blocks, 0);

  rig.eq.both_sides = false;
  rig.h.frames(2);
  EXPECT_FALSE(rig.h.find("Choose the left or the right speaker to set its equaliser."));
  EXPECT_TRUE(rig.enabled("All gains to 0 dB"));
  // Same equaliser for both: no lock.
  EXPECT_FALSE(app::view::mixed_sides_lock(app::device::Wanted{}, true, rig.raw));
}

TEST(EqPanel, TheActionsOnTheWholeEqualiser) {
  EqRig rig;
  rig.read_unit();
  auto& band = app::device::WantedRig{rig.wanted}.eqs()[0].bands[3];
  band.gain_db = 4.5;
  // Copied before the click, because band refers to the live equaliser and would show any change
  // made to it.
  const auto kind = band.kind;
  const auto hz = band.freq_hz;
  rig.h.frames(2);
  rig.h.click("All gains to 0 dB");
  for (const auto& b : rig.wanted.eqs()[0].bands) EXPECT_EQ(b.gain_db, 0.0);
  EXPECT_EQ(rig.wanted.eqs()[0].bands[3].kind, kind);
  EXPECT_EQ(rig.wanted.eqs()[0].bands[3].freq_hz, hz);
  // Zeroing all the bands is reported as one change, not one per band.
  EXPECT_EQ(rig.hooks.changes, 1);
  EXPECT_FALSE(rig.enabled("Undo"));
  rig.hooks.undoable = true;
  // The button was last drawn locked; a frame is needed before it can take the click.
  rig.h.frame();
  rig.h.click("Undo");
  EXPECT_EQ(rig.hooks.undos, 1);
  rig.h.click("Default");
  EXPECT_EQ(rig.hooks.defaults, 1);

  // While a proposal is shown its equalisers are edited, not the wanted ones.
  rig.hooks.sides = {std::nullopt};
  rig.h.frames(2);
  EXPECT_FALSE(rig.enabled("All gains to 0 dB"));

  rig.devices.send_eq_at(rig.devices.now());
  rig.h.frame();
  EXPECT_TRUE(rig.h.find("Sending to the speakers\u2026"));
}

// The tools' row goes on to a new line before a button would pass the card's inner edge, at any
// width and in every language: a button counted narrower than the theme draws it widens the card
// past its panel instead.
TEST(EqPanel, TheToolsRowStaysWithinItsPanel) {
  const test_support::Language restored;
  EqRig rig;
  rig.read_unit();
  rig.devices.send_eq_at(rig.devices.now());
  // The program's own spacing, whose frame padding is narrower than the buttons' own.
  ImGui::SetCurrentContext(rig.h.context());
  app::theme::apply_spacing();
  // Shared with the draw lambda by reference: the loop sets width before drawing, and the lambda
  // writes back the panel's right edge for the checks.
  float width = 0.0f;
  float panel_right = 0.0f;
  rig.h.set_draw([&] {
    ImGui::BeginChild("narrow", ImVec2(width, 0.0f));
    // Read inside the child window and in absolute coordinates, so that it compares directly with
    // the items' rectangles.
    panel_right = ImGui::GetContentRegionMaxAbs().x;
    app::view::eq_tools(rig.eq, app::theme::StepHeader{});
    ImGui::EndChild();
  });
  constexpr float CARD_MARGIN = 10.0f;  // the card's right margin, in points: one pixel each here
  for (const auto lang : {i18n::Lang::Fr, i18n::Lang::En, i18n::Lang::De, i18n::Lang::Nb}) {
    SCOPED_TRACE(i18n::name(lang));
    i18n::set_current(lang);
    for (width = 260.0f; width <= 560.0f; width += 2.0f) {
      // The first frame at a new width may still use sizes from the previous one; the checks look
      // at the second.
      rig.h.frames(2);
      EXPECT_LE(rig.h.item("eq-tools", "card").rect.Max.x, panel_right + 0.5f) << width;
      int seen = 0;
      for (const auto& item : rig.h.items()) {
        if (item.kind != "button" && item.kind != "spinner" && item.kind != "hint") continue;
        ++seen;
        // With the panel's edge at 300, an item may reach 290.5: the margin of 10 is kept, with
        // half a pixel for rounding.
        EXPECT_LE(item.rect.Max.x, panel_right - CARD_MARGIN + 0.5f) << item.label << " at " << width;
      }
      // Without a minimum count, the loop above would pass even if the row drew nothing.
      EXPECT_GE(seen, 6) << width;
    }
  }
}

}  // namespace

namespace {

TEST(EqPanel, AllGainsToZeroKeepsTheBassShelf) {
  product::ProductRef shelved;
  for (const auto& p : product::PRODUCTS) {
    // Keeps the first product that has a bass shelf; later ones are passed over.
    if (p->bass_shelf && !shelved) shelved = p;
  }
  ASSERT_TRUE(shelved);
  speaker_system::System system;
  speaker_system::Slot slot;
  slot.id = "left";
  slot.product = shelved;
  speaker_system::Output output;
  output.side = speaker_system::Side::Left;
  slot.outputs = {output};
  system.slots = {slot};
  app::device::Wanted wanted;
  wanted.set_system(std::make_shared<const speaker_system::System>(system));
  wanted.set_bass_shelf_at(3.0, std::nullopt);
  app::device::WantedRig{wanted}.eqs()[0].bands[0].gain_db = -5.0;
  // The product numbers its bands from 1, the equaliser's vector from 0: band 1 is index 0.
  const std::size_t shelf_band = shelved->bass_shelf->band - 1u;
  // Makes sure the shelf really holds 3 dB beforehand; it would also fail if the shelf were band
  // 0, just set to -5.
  ASSERT_EQ(wanted.eqs()[0].bands[shelf_band].gain_db, 3.0);

  app::view::all_gains_to_zero(wanted);
  for (std::size_t i = 0; i < wanted.eqs()[0].bands.size(); ++i) {
    // The -5 dB of band 0 must become 0, while the shelf's band keeps its 3 dB.
    EXPECT_EQ(wanted.eqs()[0].bands[i].gain_db, i == shelf_band ? 3.0 : 0.0) << i;
  }
}

}  // namespace
