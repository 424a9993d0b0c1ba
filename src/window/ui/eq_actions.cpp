// The equaliser panel and the "eq-tools" card over the application: the editor's context built
// per pass, its actions answered by the application's equaliser operations.
#include <algorithm>

#include "app/app.hpp"
#include "app/measure/auto_eq.hpp"
#include "app/measure/steps.hpp"
#include "autoeq/design.hpp"
#include "window/bass_shelf_row.hpp"
#include "window/cards/auto_eq.hpp"
#include "window/cards/target_bass.hpp"
#include "window/dialogs/eq_panel.hpp"
#include "window/dialogs/eq_views.hpp"
#include "window/ui/adapters.hpp"
#include "window/view/parts_ui.hpp"

namespace app::ui {
namespace {

// A start of the automatic equaliser is asked for and waits for the gate: the block says it
// computes, and the proposal held, if any, is the one the start replaces, which the gate does not
// let be accepted.
bool start_waits(const App& app) { return app.gate().states().has(gate::State::Recomputing); }

// What the proposal bar shows of the proposal at `index`.
measure_view::DraftShown draft_shown(const App& app, std::size_t index, bool can_send) {
  const auto& auto_eq = app.assistant().auto_eq();
  const auto& draft = auto_eq.drafts()[index];
  const auto& raw = app.assistant().raw();
  measure_view::DraftShown shown;
  if (draft.side) shown.side = std::string(measurement::speaker(*draft.side).text());
  shown.sub_change_db = draft.proposal.sub_level_change_db;
  if (raw)
    shown.measured_sub_offset_db =
        measurement::largest(raw->offsets.subs_db).value_or(raw->sub_offset_db.value_or(0.0));
  // While this edition leaves the sub's settings alone, the bar names the sub's level only when
  // the proposal writes a new one, not the one the units already play.
  if (app.devices().eq_only() && shown.sub_change_db == 0) shown.measured_sub_offset_db = 0;
  shown.band_hz = {draft.proposal.from_hz, draft.proposal.to_hz};
  shown.rms_before_db = draft.proposal.rms_without_db;
  // The figure beside the curve follows the bands shown: once retouched, it is theirs.
  shown.rms_after_db = autoeq::rms_with(draft.proposal, draft.eqs).value_or(draft.proposal.rms_with_db);
  shown.step_shift_db = draft.proposal.step_error_db;
  shown.balance = measure_view::balance_text(auto_eq.balance().monitors_db, auto_eq.balance().subs_db, true);
  shown.several = auto_eq.drafts().size() >= 2;
  shown.can_send = can_send;
  shown.expert_or_admin = app.settings().expert || app.admin();
  shown.scroll = app.views().scroll_to == measurement::ScrollRequest::proposal_bar();
  shown.recomputing = start_waits(app);
  return shown;
}

// What the automatic-EQ block shows, with the refusal that holds it back.
measure_view::BlockShown block_shown(const App& app, const std::optional<i18n::Message>& refusal) {
  const auto& auto_eq = app.assistant().auto_eq();
  measure_view::BlockShown shown;
  shown.busy = auto_eq.computing() || start_waits(app);
  if (auto_eq.error()) shown.failed = std::string(auto_eq.error()->text());
  shown.proposed = !auto_eq.drafts().empty();
  // Applied once the writes are done, not while they are on their way: the subwoofers' too.
  shown.accepted = app.eq_applied() && !app.devices().sending();
  shown.sending = app.eq_applied() && !shown.accepted;
  shown.sub_level_db = auto_eq.sub_level_note();
  shown.monitors_db = auto_eq.applied_balance().monitors_db;
  shown.subs_db = auto_eq.applied_balance().subs_db;
  if (app.eq_applied()) {
    shown.not_kept = app.systems().accepted_not_kept();
    // Raw measurements that could not be saved take no mark of this acceptance on disk: the next
    // start reads those kept before them, unaccepted.
    if (const auto& why = app.assistant().not_kept()[0]; why && app.assistant().raw()) {
      shown.measurements_not_kept = std::string(why->text());
    }
  }
  if (refusal) shown.refusal = std::string(refusal->text());
  const auto steps = app.steps();
  if (const auto target = std::ranges::find(steps, measurement::Step::Target); target != steps.end()) {
    shown.target_step = static_cast<std::size_t>(target - steps.begin()) + 1;
  }
  shown.per_side = measurement::per_side(*app.devices().system(),
                                          app.wanted().links()[device::EQUALISER] == device::Link::PerUnit);
  shown.scroll = app.views().scroll_to == measurement::ScrollRequest::to(measurement::Step::Equaliser);
  return shown;
}

// What the target's bass rows and the bass shelf row ask of the application.
class ProposalActions final : public measure_view::AutoEqActions, public view::ShelfActions {
 public:
  explicit ProposalActions(App& app) : app_(app) {}

  bool under_way() const override {
    return app_.assistant().auto_eq().computing() || !app_.assistant().auto_eq().drafts().empty();
  }
  void start_auto_eq() override { app_.recompute_auto_eq(); }
  void change_settings(measurement::MeasureSettings settings) override {
    app_.change_measure_settings(std::move(settings));
  }
  void shelf_changed(double gain_db, double hz) override { app_.bass_shelf_changed(gain_db, hz); }

 private:
  App& app_;
};

// What the equaliser panel and its card ask of the application.
class EqualiserActions final : public view::EqActions {
 public:
  EqualiserActions(App& app, view::Context* window) : app_(app), window_(window) {}

  bool eq_on() const override { return app_.eq_on(); }
  void set_eq_on(bool on) override { app_.set_eq_on(on); }
  std::optional<eq_editor::Groups> eq_groups() const override { return app_.eq_groups(); }
  std::vector<eqlimits::Limits> eq_limits() const override { return app_.eq_limits().value_or(std::vector<eqlimits::Limits>{}); }
  void edit_eqs(std::vector<eqmodel::EqModel> eqs) override { app_.edit_eqs(std::move(eqs)); }
  void change_settings(Settings settings) override { app_.change_settings(std::move(settings)); }
  void undo() override { app_.undo(); }
  void redo() override { app_.redo(); }
  bool can_undo() const override { return app_.can_undo(); }
  bool can_redo() const override { return app_.can_redo(); }
  std::vector<std::optional<measurement::Side>> proposal_sides() const override {
    std::vector<std::optional<measurement::Side>> sides;
    for (const auto& draft : app_.assistant().auto_eq().drafts()) sides.push_back(draft.side);
    return sides;
  }
  std::span<const eqmodel::EqModel> proposal_eqs(std::size_t index) const override {
    const auto& drafts = app_.assistant().auto_eq().drafts();
    if (index >= drafts.size()) return {};
    return drafts[index].eqs;
  }
  void edit_proposal(std::size_t index, std::vector<eqmodel::EqModel> eqs) override {
    app_.edit_proposal(index, eqs);
  }
  void draft_bar(std::size_t index, bool can_send, std::optional<std::string> accept_wait) override {
    if (index >= app_.assistant().auto_eq().drafts().size()) return;
    auto shown = draft_shown(app_, index, can_send);
    shown.accept_wait = std::move(accept_wait);
    const auto ask = measure_view::draft_bar(shown);
    if (shown.scroll) app_.scrolled();
    if (ask == measure_view::DraftAsk::Accept) {
      app_.apply_auto_eq();
    } else if (ask == measure_view::DraftAsk::Reject) {
      app_.reject_auto_eq();
    } else if (ask == measure_view::DraftAsk::Cancel) {
      app_.cancel_auto_eq();
    }
  }
  void auto_eq_block() override {
    const auto refusal = app_.another_preset();
    const auto& auto_eq = app_.assistant().auto_eq();
    // Results of another preset would design for a subwoofer that no longer plays so: whatever
    // was computed or asked for goes.
    const bool busy = auto_eq.computing() || start_waits(app_);
    if (refusal && (busy || !auto_eq.drafts().empty())) app_.cancel_auto_eq();
    // "Equalise automatically" waits, saying why, as the start itself does.
    const auto shown = block_shown(app_, refusal ? refusal : app_.waits(App::Work::Proposal));
    if (shown.scroll) app_.scrolled();
    ProposalActions actions(app_);
    const auto ask = measure_view::auto_eq_block(shown, [&] {
      measure_view::target_bass(app_.settings().measure, *app_.devices().system(), actions,
                                app_.waits(App::Work::Recompute));
    });
    if (ask == measure_view::BlockAsk::Cancel) {
      app_.cancel_auto_eq();
    } else if (ask == measure_view::BlockAsk::Start) {
      app_.start_auto_eq();
    }
  }
  void link_row() override {
    if (window_) view::link_row(*window_, device::EQUALISER);
  }
  void bass_shelf_row() override {
    ProposalActions actions(app_);
    view::bass_shelf_row(app_.wanted(), actions);
  }
  void open_eq_defaults() override { app_.open(Dialog(dialog::EqDefaults{})); }

 private:
  App& app_;
  view::Context* window_;
};

template <class Draw>
void with_equaliser(App& app, view::Context* window, Draw&& draw) {
  EqualiserActions actions(app, window);
  view::EqContext eq{app.devices(),         app.wanted(), app.views().eq_editor, app.settings(), app.assistant().both_sides(),
                     app.assistant().raw(), actions,          app.gate()};
  eq.auto_eq_parked = app.views().guide.kept_parked;
  eq.proposal_replaced = start_waits(app);
  draw(eq);
}

}  // namespace

void equaliser(App& app, view::Context* window) {
  with_equaliser(app, window, [](view::EqContext& eq) { view::equaliser(eq); });
}

void eq_tools(App& app, view::Context* window, const view::StepCard& card) {
  with_equaliser(app, window, [&](view::EqContext& eq) { view::eq_tools(eq, view::header_of(card)); });
}

}  // namespace app::ui
