// The equaliser panel and the "eq-tools" card over the application: the editor's context built
// per pass, its actions answered by the application's equaliser operations.
#include "app/app.hpp"
#include "app/dialogs/eq_views.hpp"
#include "app/ui/adapters.hpp"
#include "app/view/parts_ui.hpp"

namespace app::ui {
namespace {

// What the equaliser panel and its card ask of the application. The automatic equaliser's
// blocks and the bass shelf row need contexts the application does not build yet.
class EqualiserActions final : public view::EqActions {
 public:
  EqualiserActions(App& app, view::Context* window) : app_(app), window_(window) {}

  bool eq_on() const override { return app_.eq_on(); }
  std::optional<eq_editor::Groups> eq_groups() const override { return app_.eq_groups(); }
  std::vector<eqlimits::Limits> eq_limits() const override { return app_.eq_limits().value_or(std::vector<eqlimits::Limits>{}); }
  void eq_changed() override { app_.eq_changed(); }
  void undo() override { app_.undo(); }
  void redo() override { app_.redo(); }
  bool can_undo() const override { return !app_.history.undo_steps().empty(); }
  bool can_redo() const override { return !app_.history.redo_steps().empty(); }
  std::vector<std::optional<measure::Side>> proposal_sides() const override {
    std::vector<std::optional<measure::Side>> sides;
    for (const auto& draft : app_.assistant.auto_eq.drafts) sides.push_back(draft.side);
    return sides;
  }
  std::span<eqmodel::EqModel> proposal_eqs(std::size_t index) override {
    auto& drafts = app_.assistant.auto_eq.drafts;
    if (index >= drafts.size()) return {};
    return drafts[index].eqs;
  }
  void proposals_retouched() override {}
  void draft_bar(std::size_t, bool) override {}
  void auto_eq_block() override {}
  void link_row() override {
    if (window_) view::link_row(*window_, 0);
  }
  void bass_shelf_row() override {}
  void open_eq_defaults() override { app_.dialog = Dialog(dialog::EqDefaults{}); }

 private:
  App& app_;
  view::Context* window_;
};

template <class Draw>
void with_equaliser(App& app, view::Context* window, Draw&& draw) {
  EqualiserActions actions(app, window);
  view::EqContext eq{app.devices, app.wanted, app.eq_editor, app.settings, app.assistant.both_sides,
                     app.assistant.raw, actions};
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
