#include "window/view/graph_data.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "app/app.hpp"
#include "app/measure/steps.hpp"
#include "products/product.hpp"
#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/view/graph_data_texts.hpp"
#include "window/view/steps.hpp"

namespace app::measure_view {
namespace {

using namespace graph_data_texts;

using measurement::Pick;
using measurement::Side;

const measurement::Draft& proposal_for(std::span<const measurement::Draft> drafts, Side side) {
  for (const auto& d : drafts) {
    if (!d.side || *d.side == side) return d;
  }
  return drafts.front();
}

// The equaliser switch as the amplifiers are about to have it: the newest switch queued, else the
// one on its way, else as they report it. Right after "Accept" the switch is on its way with the
// bands, and the prediction draws what is being sent, not the units' state of a moment ago.
bool eq_on_sent(const App& app) {
  const auto switched = app.devices().queue().last_on_its_way([](const device::Pending& p) -> std::optional<bool> {
    const auto* active = std::get_if<amplink::Op::EqActive>(&p.op.value);
    if (p.job.kind != device::Job::Kind::EqOn || !active) return std::nullopt;
    return active->on;
  });
  return switched.value_or(app.eq_on());
}

// The wanted subwoofer settings of the target's place, the global ones without a place.
model::Adjustments wanted_for(const App& app, std::size_t target) {
  const auto& raw = app.assistant().raw();
  if (raw && target < raw->targets.size() && raw->targets[target].slot)
    return app.wanted().of(*raw->targets[target].slot).adjustments;
  return app.wanted().adjustments();
}

// What a place plays of an equaliser once it is written: the bands its product gives the preset
// the units play (without units, the preset they start on) and the listener's shelf, as the writes
// build them, whatever the equaliser holds there.
eqmodel::EqModel played_eq(const App& app, std::size_t slot, const eqmodel::EqModel& eq) {
  const auto& system = *app.wanted().system();
  const auto* product = slot < system.slots.size() ? system.slots[slot].product.get() : nullptr;
  const product::PresetPlay play{app.devices().preset().value_or(1), app.wanted().bass_shelf_of(product), false};
  auto played = product::as_played(product, eq, play);
  // A band that does not act sounds as any other that does not: the equaliser's own stays, so
  // that the captions name no change of equaliser the units do not make.
  for (std::size_t b = 0; b < eqmodel::BANDS; ++b) {
    if (!played.bands[b].acts() && !eq.bands[b].acts()) played.bands[b] = eq.bands[b];
  }
  return played;
}

// The place of the speaker `units` whose equaliser is group `group`'s.
std::optional<std::size_t> unit_of_group(const speaker_system::System& system, std::span<const std::size_t> units,
                                         std::size_t group) {
  const auto unit = std::find_if(units.begin(), units.end(), [&](std::size_t u) {
    return u < system.slots.size() && system.slots[u].eq_group == group;
  });
  return unit == units.end() ? std::nullopt : std::optional(*unit);
}

// A proposal's equalisers (one per group) as "Accept" will have the target's places play them.
std::vector<eqmodel::EqModel> proposed_eqs(const App& app, const measurement::TargetInfo& t,
                                           std::vector<eqmodel::EqModel> eqs) {
  const auto& system = *app.wanted().system();
  if (!t.slot || *t.slot >= system.slots.size()) return eqs;
  if (system.eq_groups.size() < 2) {
    for (auto& eq : eqs) eq = played_eq(app, *t.slot, eq);
    return eqs;
  }
  const auto units = system.speaker_of(*t.slot);
  for (std::size_t g = 0; g < eqs.size(); ++g) {
    if (const auto unit = unit_of_group(system, units, g)) eqs[g] = played_eq(app, *unit, eqs[g]);
  }
  return eqs;
}

bool records_left_and_right(const measurement::Results& r) {
  bool left = false, right = false;
  for (const auto& rec : r.recordings) {
    const auto s = r.side_of(*rec);
    left = left || s == Side::Left;
    right = right || s == Side::Right;
  }
  return left && right;
}

std::optional<double> product_crossover(const speaker_system::System& system) {
  for (const auto& slot : system.slots) {
    if (slot.product && slot.product->role == product::Role::Sub)
      return slot.product->crossover ? std::optional(slot.product->crossover->hz) : std::nullopt;
  }
  return std::nullopt;
}

// What one pass shows: a position alone, both sides, or one side's average.
struct Shown {
  Pick pick;
  measurement::Recording recording;  // whose notes are shown; none for both sides without an average
  std::size_t target = 0;
  std::optional<Side> side;     // none for both sides
  bool both = false;
  bool alone = false;
};

std::optional<Shown> shown_of(const measurement::Results& raw, const GraphView& view) {
  if (view.alone_position && *view.alone_position < raw.recordings.size()) {
    const auto& r = raw.recordings[*view.alone_position];
    return Shown{Pick{Pick::Position{*view.alone_position}}, r, r->target, raw.side_of(*r), false, true};
  }
  if (view.both_sides && records_left_and_right(raw)) {
    const auto recording = raw.both ? raw.both->second : nullptr;
    const std::size_t target = recording ? recording->target : raw.recordings.front()->target;
    return Shown{Pick{Pick::Both{}}, recording, target, std::nullopt, true, false};
  }
  const auto index = side_shown(view.graph_side, raw.averages.size());
  if (!index) return std::nullopt;
  const auto& r = raw.averages[*index];
  return Shown{Pick{Pick::Average{*index}}, r, r->target, raw.side_of(*r), false, false};
}

std::vector<Line> notes_of(const App& app, const measurement::Results& raw, const Shown& shown, GraphData& data) {
  std::vector<Line> notes;
  if (!shown.recording) return notes;
  const auto& held = shown.target < raw.targets.size() ? raw.targets[shown.target].held : std::nullopt;
  if (held) {
    notes.push_back(
        {theme::Tone::Information, i18n::format_current(MEASURED_WITH, info_of(*held),
                                                        info_of(wanted_for(app, shown.target)))});
  } else if (app.devices().eq_only()) {
    // This version never writes the sub's own settings: unread, they are still those the run
    // played with, and the graphs as measured are what the sub plays. Nothing to check there.
    notes.push_back({theme::Tone::Information, std::string(i18n::pick(SUB_LEFT_AS_SET))});
  } else {
    notes.push_back({theme::Tone::Information, std::string(i18n::pick(UNKNOWN_SUB))});
  }
  notes.push_back({theme::Tone::Information, raw.cal ? i18n::format_current(CAL, raw.cal->first)
                                                     : std::string(i18n::pick(NO_CAL))});
  const auto& analysis = shown.recording->analysis;
  if (!analysis) {
    notes.push_back({theme::Tone::Danger, i18n::format_current(FAILED, analysis.error().text())});
    data.status_tone = theme::Tone::Danger;
    data.status = std::string(i18n::pick(MEASUREMENT_UNUSABLE));
    return notes;
  }
  for (const auto& w : analysis->warnings) notes.push_back({theme::Tone::Warning, w.text()});
  const bool check = !analysis->warnings.empty() || (!held && !app.devices().eq_only());
  data.status_tone = check ? theme::Tone::Warning : theme::Tone::Success;
  data.status = std::string(i18n::pick(check ? TO_CHECK : FINE));
  return notes;
}

}  // namespace

std::vector<model::Adjustments> wanted_per_target(const App& app, const measurement::Results& results) {
  std::vector<model::Adjustments> out;
  for (const auto& t : results.targets)
    out.push_back(t.slot ? app.wanted().of(*t.slot).adjustments : app.wanted().adjustments());
  return out;
}

// ---- the equalisers and levels of a target ----------------------------------------------------

std::optional<EqPair> eqs_of_target(const App& app, std::size_t target, bool eq_on) {
  const auto& raw = app.assistant().raw();
  if (!raw || target >= raw->targets.size()) return std::nullopt;
  const auto& t = raw->targets[target];
  const auto& system = *app.wanted().system();
  const bool shared = system.eq_groups.size() >= 2;
  const auto measured = [&]() -> std::optional<std::vector<eqmodel::EqModel>> {
    if (!shared) return t.held_eq ? std::optional(std::vector{*t.held_eq}) : std::nullopt;
    std::vector<eqmodel::EqModel> out;
    for (const auto& eq : t.held_eqs) {
      if (!eq) return std::nullopt;
      out.push_back(*eq);
    }
    return out;
  }();
  if (!measured) return std::nullopt;

  const auto& drafts = app.assistant().auto_eq().drafts();
  if (!drafts.empty()) return EqPair{proposed_eqs(app, t, proposal_for(drafts, t.side).eqs), *measured};

  const auto flat = eqmodel::EqModel::hfd_default();
  if (!shared) {
    if (!eq_on) return EqPair{{flat}, *measured};
    if (t.slot) return EqPair{{played_eq(app, *t.slot, app.wanted().of(*t.slot).eq)}, *measured};
    return EqPair{{app.wanted().eqs().empty() ? flat : app.wanted().eqs().front()}, *measured};
  }
  if (!t.slot || *t.slot >= system.slots.size()) return std::nullopt;
  const auto units = system.speaker_of(*t.slot);
  std::vector<eqmodel::EqModel> now;
  for (std::size_t g = 0; g < system.eq_groups.size(); ++g) {
    if (!eq_on) {
      now.push_back(flat);
      continue;
    }
    if (const auto unit = unit_of_group(system, units, g)) {
      now.push_back(played_eq(app, *unit, app.wanted().of(*unit).eq));
    } else {
      now.push_back(g < app.wanted().eqs().size() ? app.wanted().eqs()[g] : flat);
    }
  }
  return EqPair{std::move(now), *measured};
}

std::pair<double, double> level_of_target(const App& app, std::size_t target) {
  const auto& raw = app.assistant().raw();
  if (!raw || target >= raw->targets.size()) return {0.0, 0.0};
  const Side side = raw->targets[target].side;
  const auto s = static_cast<std::size_t>(side);
  const bool subs_alone = measurement::all_subs(*app.wanted().system());
  const auto& auto_eq = app.assistant().auto_eq();
  if (!auto_eq.drafts().empty()) {
    const auto& d = proposal_for(auto_eq.drafts(), side);
    const double sub = d.proposal.sub_level_change_db + raw->balance_shift_db(auto_eq.balance(), true, side);
    return {sub, raw->balance_shift_db(auto_eq.balance(), subs_alone, side)};
  }
  const auto now = app.devices().preset_offsets();
  const auto& recorded = raw->offsets;
  double sub = 0.0;
  if (now.subs_db[s] && recorded.subs_db[s]) {
    sub = *now.subs_db[s] - *recorded.subs_db[s];
  } else if (const auto offset = app.devices().subs_volume_offset_db(); offset && raw->sub_offset_db) {
    sub = *offset - *raw->sub_offset_db;
  }
  double head = 0.0;
  if (subs_alone) {
    head = sub;
  } else if (now.monitors_db[s] && recorded.monitors_db[s]) {
    head = *now.monitors_db[s] - *recorded.monitors_db[s];
  }
  return {sub, head};
}

// ---- the pass -----------------------------------------------------------------------------------

GraphPass graph_content(const App& app, measurement::Results* raw_results, measurement::Results* final_results,
                        const std::shared_ptr<const shared_eq::Sections>& sections, const GraphView& view,
                        GraphCache& cache) {
  GraphPass pass;
  GraphData& data = pass.data;
  const auto& system = *app.wanted().system();
  data.expert = app.settings().expert || app.admin();
  data.subs_alone = measurement::all_subs(system);
  data.product_crossover_hz = product_crossover(system);
  data.system_has_anechoic = system.anechoic.has_value();
  data.cards_shown = view::step_cards_shown(app.devices(), app.systems().recognising());
  if (!raw_results || raw_results->recordings.empty()) return pass;
  auto& raw = *raw_results;
  data.has_recordings = true;
  for (const auto& a : raw.averages) {
    if (const auto side = raw.side_of(*a)) data.sides.emplace_back(measurement::speaker(*side).text());
  }
  data.both_sides_recorded = records_left_and_right(raw);

  const auto shown = shown_of(raw, view);
  if (!shown) return pass;  // recordings whose targets are all unknown: no side to show
  if (shown->alone) data.alone_label = position_label(raw, *view.alone_position);
  pass.notes = notes_of(app, raw, *shown, data);
  const auto adjustments = wanted_for(app, shown->target);

  // The prediction's records: the shown target, or every recording's for both sides.
  const bool eq_on = eq_on_sent(app);
  const bool proposal = !app.assistant().auto_eq().drafts().empty();
  std::vector<std::size_t> targets;
  if (shown->both) {
    for (const auto& r : raw.recordings) targets.push_back(r->target);
  } else {
    targets.push_back(shown->target);
  }
  std::vector<GraphCache::Record> records;
  for (const auto t : targets) {
    auto pair = eqs_of_target(app, t, eq_on);
    if (!pair) {
      records.clear();
      break;
    }
    const auto [sub_db, head_db] = level_of_target(app, t);
    records.push_back({std::move(*pair), factor_of(sub_db), factor_of(head_db), wanted_for(app, t)});
  }
  std::optional<WaysEq> ways;
  if (!records.empty()) {
    const bool alike = std::all_of(records.begin(), records.end(),
                                   [&](const auto& r) { return r.pair == records.front().pair; });
    if (alike) ways = ways_eq(records.front().pair, sections.get());
    if (ways && (ways->sub.now != ways->sub.measured || ways->head.now != ways->head.measured))
      data.caption_suffix = std::string(i18n::pick(proposal ? WITH_PROPOSAL : WITH_EQ));
  }

  const auto target = app.eq_target();
  const auto* plotted = raw.plotted(shown->pick, adjustments.sub_delay_samples, target, ways, adjustments.sub_gain_db);
  if (!plotted) return pass;
  data.freqs = plotted->freqs;
  const auto put = [&](Curve c, const std::optional<std::vector<double>>& curve) {
    if (curve) data.curves[static_cast<std::size_t>(c)] = *curve;
  };
  put(Curve::Sub, plotted->sub);
  put(Curve::Speaker, plotted->head);
  put(Curve::WholeRaw, plotted->whole);
  put(Curve::PredictedSum, plotted->sum);
  put(Curve::Target, plotted->target_db);

  // Curve 5: with a final measurement of one side, at the side's last position, as it was taken.
  const bool at_last = final_results && !shown->both && !shown->alone;
  data.prediction = proposal ? Prediction::Proposal : at_last ? Prediction::LastPosition : Prediction::Equaliser;
  if (!records.empty()) {
    if (shown->both) {
      if (const auto& whole = cache.whole(raw, std::nullopt, data.freqs))
        data.curves[static_cast<std::size_t>(Curve::Predicted)] =
            cache.predicted(raw, *whole, records, sections, data.freqs);
    } else if (ways) {
      const auto [sub_db, head_db] = level_of_target(app, shown->target);
      const measurement::PredictionEntry entry{*ways, sub_db, head_db};
      if (const auto* curve = raw.predicted_through(shown->pick, adjustments.sub_delay_samples,
                                                    at_last ? shown->side : std::nullopt, std::span(&entry, 1),
                                                    adjustments.sub_gain_db))
        data.curves[static_cast<std::size_t>(Curve::Predicted)] = *curve;
    } else if (plotted->whole) {
      // More equalisers than ways: the whole response moved by their combined change.
      data.curves[static_cast<std::size_t>(Curve::Predicted)] =
          cache.predicted(raw, *plotted->whole, records, sections, data.freqs);
    }
  }
  // Both sides are compared with the final of both: a final of one side alone (one speaker at a
  // time, the other not measured yet) is drawn on that side's own view, against its prediction.
  if (final_results && (shown->side || (shown->both && records_left_and_right(*final_results)))) {
    put(Curve::Final, cache.whole(*final_results, shown->side, data.freqs));
  }

  if (data.expert && data.system_has_anechoic && view.anechoic_shown) {
    if (const auto& pair = cache.anechoic.get(app.wanted().system(), data.freqs)) {
      if (auto on = measurement::anechoic_on(data.freqs, *plotted, *pair, adjustments.sub_gain_db)) {
        data.anechoic_sub = std::move(on->first);
        data.anechoic_speaker = std::move(on->second);
      }
    }
  }

  if (const auto& v = plotted->views) {
    for (std::size_t k = 0; k < 3; ++k) data.phases[k] = PhaseSeries{v->phase[k], v->phase_wide[k]};
    data.phase_data = true;
    data.times = v->time_ms;
    data.impulses = v->impulse;
    data.steps = v->step_response;
    data.flight_ms = v->reference_s * 1000.0;
    data.crossover_hz = v->crossover_hz;
  }
  return pass;
}

}  // namespace app::measure_view
