/*
 * Turns the facts gathered in StepInputs into one status, lock and tick per workflow step, and
 * decides whether the step cards appear at all. Each step first gets its own state, then two rules
 * common to several steps may withdraw the tick or replace the lock.
 */
#include "window/view/steps.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "text/i18n.hpp"
#include "text/i18n_format.hpp"
#include "window/cards/measure_cards.hpp"
#include "window/view/steps_texts.hpp"

namespace app::view {
namespace {

using namespace steps_texts;

using measurement::Step;

std::string positions(std::size_t n) {
  if (n == 1) return std::string(i18n::pick(ONE_POSITION));
  return i18n::format_current(N_POSITIONS, n);
}

}  // namespace

std::vector<StepState> step_states(std::span<const Step> steps, const StepInputs& in) {
  const auto raw_at = std::find(steps.begin(), steps.end(), Step::Raw);
  // One-based as on the step bar: with Identify, Connection, Raw the index 2 gives 3. A list
  // without Raw gives 0.
  const std::size_t raw_number = raw_at == steps.end() ? 0 : static_cast<std::size_t>(raw_at - steps.begin()) + 1;
  const bool identify_listed = std::find(steps.begin(), steps.end(), Step::Identify) != steps.end();
  std::vector<StepState> out;
  out.reserve(steps.size());
  for (const Step step : steps) {
    StepState s{step, std::nullopt, std::nullopt, false};
    switch (step) {
      case Step::Identify:
        // The composition waits for the units to be read, since a partial one would change.
        if (in.placed && !in.made_of.empty() && !in.units_unread) s.status = in.made_of;
        s.done = in.placed && !in.units_unread;
        break;
      case Step::Connection:
        if (in.demo) {
          s.status = std::string(i18n::pick(DEMO));
        } else {
          const auto name = [](const std::optional<std::string>& n) {
            return n ? *n : std::string(i18n::pick(DEFAULT_DEVICE));
          };
          s.status = fmt::format("{} · {}", name(in.output), name(in.input));
        }
        // Connection is ticked on the setup alone; no measurement has to exist.
        s.done = !in.setup_refusal && !in.units_unread;
        break;
      case Step::Raw:
        if (in.raw_positions) s.status = positions(*in.raw_positions);
        // A run in progress hides the refusal, so the card does not look locked while it measures.
        if (!in.measuring && in.setup_refusal) s.lock = in.setup_refusal;
        // Results from another preset keep their position count but lose the tick.
        s.done = in.raw_positions && !in.another_preset;
        break;
      case Step::Target:
      case Step::Sub:
        s.done = in.accepted;
        break;
      case Step::Equaliser:
        // Acceptance wins over proposals still present.
        if (in.accepted) {
          s.status = std::string(i18n::pick(EQ_APPLIED));
        } else if (in.proposals) {
          s.status = std::string(i18n::pick(PROPOSAL_TO_REVIEW));
        }
        s.done = in.accepted;
        break;
      case Step::Final: {
        // A final measurement without the raw one it follows (those kept could not be read) draws
        // no curve: nothing shows it done.
        const bool done = in.final_results && in.raw_positions;
        if (done) s.status = std::string(i18n::pick(DONE));
        // While kept measurements are being read, that reason replaces the advice to do the raw
        // step first.
        if (!in.raw_positions) s.lock = in.measurements_unread.value_or(measure_view::measure_first(raw_number));
        s.done = done;
        break;
      }
    }
    // While the start reads, the steps after those the units alone decide wait for the kept
    // measurements and what the units play: a tick worked out from part of them would go a
    // moment later.
    if (step != Step::Identify && step != Step::Connection && (in.units_unread || in.measurements_unread)) {
      s.done = false;
    }
    // Runs last so that it overrides a lock set above: without a placement, identifying comes
    // before any other reason. It leaves the tick alone.
    if (step != Step::Identify && identify_listed && !in.placed) {
      s.lock = std::string(i18n::pick(IDENTIFY_FIRST));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// An empty device list recognises nothing, so the cards then depend on units_expected being false.
bool step_cards_shown(const device::Devices& devices, bool recognising) {
  const auto& listed = devices.link_state().devices;
  const bool any_recognised = std::any_of(listed.begin(), listed.end(), [&](const auto& s) {
    const auto it = devices.units().find(s.descriptor.path);
    return it != devices.units().end() && it->second.recognised;
  });
  return (!units_expected(devices) || any_recognised) && (!devices.placement_refusal() || recognising);
}

}  // namespace app::view
