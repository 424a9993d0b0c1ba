// The two views of the input equaliser: the equaliser panel along the bottom of the central area
// (the proposal bar and the editor, over a proposal's equalisers while one is shown, else over
// the wanted ones) and the "eq-tools" card of the tools panel (on/off, editor mode, link row,
// actions on the whole equaliser, bass shelf row, the unit's notes, automatic-equaliser block).
// Both decide whether editing is allowed and turn actions into operations of the application.
// The decisions are here; the drawing is in eq_panel_ui.cpp.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/device/device.hpp"
#include "app/eq_editor.hpp"
#include "app/gate.hpp"
#include "app/measure/measure.hpp"
#include "app/measure/results.hpp"
#include "app/settings.hpp"
#include "products/eqlimits.hpp"

namespace app::view {

// What the application and the workflow do for the equaliser views.
class EqActions {
 public:
  virtual ~EqActions() = default;
  virtual bool eq_on() const = 0;
  // The input equalisers of every unit are switched on or off.
  virtual void set_eq_on(bool on) = 0;
  // The settings as the user changed them.
  virtual void change_settings(Settings settings) = 0;
  virtual std::optional<eq_editor::Groups> eq_groups() const = 0;
  virtual std::vector<eqlimits::Limits> eq_limits() const = 0;
  // The equalisers as the user left them become the wanted ones, the shelf band as it was:
  // stored, and their debounced write armed.
  virtual void edit_eqs(std::vector<eqmodel::EqModel> eqs) = 0;
  virtual void undo() = 0;
  virtual void redo() = 0;
  // Whether undo and redo have something to do (a retouch while a proposal is shown, else a
  // history step; redo also an undone acceptance).
  virtual bool can_undo() const = 0;
  virtual bool can_redo() const = 0;
  // The proposals of the automatic equaliser, by side (none: both sides); empty when none waits.
  virtual std::vector<std::optional<measurement::Side>> proposal_sides() const = 0;
  // The equalisers of one proposal; empty when there is none at `index`.
  virtual std::span<const eqmodel::EqModel> proposal_eqs(std::size_t index) const = 0;
  // The user retouched one proposal's equalisers: they become its own, every proposal's shelf
  // band put back as the kept shelf state says.
  virtual void edit_proposal(std::size_t index, std::vector<eqmodel::EqModel> eqs) = 0;
  // The views of other modules the equaliser views hold.
  // `accept_wait`: why the acceptance, which writes to the amplifiers, waits now, when it does.
  virtual void draft_bar(std::size_t index, bool can_send, std::optional<std::string> accept_wait) = 0;
  virtual void auto_eq_block() = 0;
  virtual void link_row() = 0;
  virtual void bass_shelf_row() = 0;
  // The equaliser-defaults dialog opens, replacing any other.
  virtual void open_eq_defaults() = 0;
};

struct EqContext {
  const device::Devices& devices;
  const device::Wanted& wanted;
  eq_editor::EqEditor& editor;
  const Settings& settings;
  // The graphs show both sides together.
  bool both_sides = false;
  const std::optional<measurement::Results>& raw;
  EqActions& actions;
  // What may start now: each control reads its own row (a measurement holds the units, the sound
  // is cut, they are still being read), locked with the reason while an edit would be refused,
  // put over, or reach only part of them.
  gate::Gate gate{};
  // The automatic equaliser waits under a resting pointer: the measurements it starts from came
  // in as it rested on the panel.
  bool auto_eq_parked = false;
  // A new computation of the proposal is asked for and waits to start: the proposal shown is the
  // one it replaces, kept from retouches as from "Accept".
  bool proposal_replaced = false;
};

// The unit whose state stands for the system: the first not set aside, else the first.
const amplink::DeviceSnapshot* first_unit(const device::Devices& devices);
// The amplifiers are read: the first unit is read and recognised by the manager.
bool can_send(const device::Devices& devices);
// An equaliser per speaker cannot be edited while both sides are on display: the link is per
// unit, the graphs show both sides and the raw results hold positions of both sides.
bool mixed_sides_lock(const device::Wanted& wanted, bool both_sides, const std::optional<measurement::Results>& raw);
// The side of the place shown when all its outputs share left or right.
std::optional<speaker_system::Side> shown_side(const device::Wanted& wanted);
// The proposal shown: the first for both sides or for the shown side, else the first.
std::size_t proposal_to_show(std::span<const std::optional<measurement::Side>> sides,
                             std::optional<speaker_system::Side> shown);
// The dashed comparison under a proposal: the wanted equalisers, or as many flat defaults while
// the equaliser is off (the amplifiers then play without it).
std::vector<eqmodel::EqModel> reference_eqs(const device::Wanted& wanted, bool eq_on);
// An equaliser write runs, waits in the queue, or is armed.
bool eq_write_on_its_way(const device::Devices& devices);
// Every band of every wanted equaliser at 0 dB, kind, frequency, Q and switch kept; a set bass
// shelf is put back.
void all_gains_to_zero(device::Wanted& wanted);

}  // namespace app::view
