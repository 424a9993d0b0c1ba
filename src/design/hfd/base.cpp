// Resolution of one preset: outputs, module and rate checks, the FIR plan, the common global
// delay, the channels, and the tweeter.
#include "design/hfd/base.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/numbers.hpp"
#include "design/hfd/base_texts.hpp"
#include "text/i18n_format.hpp"
#include "text/text.hpp"

namespace hfd::base {

using namespace base_texts;

namespace {

// The input filter and the output filters have separate limits; a file's own maximum can lower
// them but not raise them.
constexpr std::size_t INPUT_FIR_TAPS = 4500;
constexpr std::size_t OUTPUT_FIR_TAPS = 1500;
// Exclusive: a coefficient of exactly 128 in magnitude is already refused.
constexpr double FIR_TAP_LIMIT = 128.0;
constexpr std::size_t NEUTRAL_FIR_TAPS = 10;
constexpr std::size_t FIR_NAME_CHARS = 31;

// Codes 2 to 9 index the table from zero, so code 6 gives FA253; other codes give a question mark
// instead of reading outside it.
std::string_view module_name(std::uint8_t code) {
  static constexpr std::array<std::string_view, 8> NAMES = {"FA122", "FA123", "FA251", "FA252",
                                                            "FA253", "FA501", "FA502", "FA503"};
  return code >= 2 && code <= 9 ? NAMES[code - 2] : "?";
}

// Three outputs need code 6 (FA253); two outputs accept 7 to 9 (FA501 to FA503).
bool accepted_module(std::uint8_t code, std::size_t outputs) {
  return outputs == 3 ? code == 6 : (code >= 7 && code <= 9);
}

// An empty list counts as no data, just like one of zeros.
bool has_data(const HfdFir& fir) {
  return std::any_of(fir.coefficients.begin(), fir.coefficients.end(), [](double c) { return c != 0.0; });
}

// The enabled flag is deliberately not part of this test: a bypassed filter still counts as in
// use, and callers look at the flag themselves.
bool in_use(const std::optional<HfdFir>& fir) { return fir && fir->fir_object_used && fir->loaded && has_data(*fir); }

// Exact comparison, so a section that is only nearly neutral still counts as a filter.
bool pass_through(const HfdBiquad& q) {
  return q.b0 == 1.0 && q.b1 == 0.0 && q.b2 == 0.0 && q.a1 == 0.0 && q.a2 == 0.0;
}

parse::Loc input_fir_loc() { return {INPUT_FIR}; }

// A reason of several lines in one language, for the heading and its bullets.
std::string lines(std::string_view heading, std::span<const i18n::Message> reasons, i18n::Lang lang) {
  std::string out(heading);
  for (const auto& r : reasons) {
    out += "\n\u2022 ";
    out += r.in(lang);
  }
  return out;
}

}  // namespace

// Heading and bullets are joined separately for each language, so one message never mixes two.
i18n::Message refuse(std::uint8_t preset, std::span<const i18n::Message> reasons) {
  const unsigned p = preset;
  const auto heading = i18n::format(CANNOT_USE, p);
  return i18n::per_language([&](i18n::Lang lang) { return lines(heading.in(lang), reasons, lang); });
}

// A preset counts as configured once one thing in it would change the sound. Settings that are
// switched off or neutral do not count, while a mute or a polarity inversion does.
bool is_configured(const HfdPreset& preset) {
  if (in_use(preset.input_fir)) return true;
  return std::any_of(preset.channels.begin(), preset.channels.end(), [](const HfdChannel& c) {
    const bool filters = std::any_of(c.biquads.begin(), c.biquads.end(),
                                     [](const HfdBiquad& q) { return q.enabled && !pass_through(q); });
    const bool delayed = c.delay_enabled && c.delay_us != 0.0;
    const bool global = c.global_delay && c.global_delay->enabled && c.global_delay->us != 0.0;
    // The two gains are added first: 3 dB with an additional -3 dB is no change, unless the
    // channel is also inverted.
    const bool gained = c.gain_enabled && (c.gain_db + c.additional_gain_db != 0.0 || c.invert);
    return filters || delayed || global || gained || c.mute || in_use(c.fir);
  });
}

std::vector<std::uint8_t> configured_presets(const HfdProject& project) {
  std::vector<std::uint8_t> out;
  for (const auto& p : project.presets) {
    if (is_configured(p)) out.push_back(p.index);
  }
  return out;
}

// Drops the path, with either kind of slash, and puts an underscore for each character outside
// printable ASCII. A folder followed by "é1.txt" gives "_1.txt". Nothing is returned when no
// characters remain.
std::optional<std::string> fir_name(std::string_view filename) {
  const auto slash = filename.find_last_of("/\\");
  const auto base_name = parse::trim(slash == std::string_view::npos ? filename : filename.substr(slash + 1));
  std::string out;
  std::size_t chars = 0;
  // The limit counts characters while i walks bytes, so a multi-byte character uses up one place,
  // not several.
  for (std::size_t i = 0; i < base_name.size() && chars < FIR_NAME_CHARS; ++chars) {
    const auto b = static_cast<unsigned char>(base_name[i]);
    // One character is one code point: a lead byte and its continuation bytes.
    std::size_t len = 1;
    // Only a byte of 0x80 or more takes continuation bytes with it; an ASCII byte always stands
    // alone.
    while (b >= 0x80 && i + len < base_name.size() && (static_cast<unsigned char>(base_name[i + len]) & 0xC0) == 0x80) {
      ++len;
    }
    out += (b >= 0x20 && b <= 0x7E) ? static_cast<char>(b) : '_';
    i += len;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

ampwire::fir::FirFilter fir_filter(const HfdFir& fir) { return {fir.coefficients, fir_name(fir.filename), fir.enabled}; }

// Decides where the FIR sits: nowhere, at the input for all outputs, or on each output. Problems
// go into reasons and do not stop the caller here, so the returned plan can be used only if
// reasons is empty. In the plan, taps holds the coefficients that act on each output's response,
// and own marks outputs with an enabled filter of their own.
FirPlan fir_plan(const HfdPreset& preset, std::span<const HfdChannel* const> chosen, std::optional<bool> fir_capable,
                 std::vector<i18n::Message>& reasons, std::vector<model::Diagnostic>& notes) {
  FirPlan plan;
  plan.config = ampwire::fir::FirConfig::off();
  // Sized before the early returns, because resolve reads both for each output even after a
  // failure here.
  plan.taps.resize(chosen.size());
  plan.own.resize(chosen.size());

  std::vector<std::pair<unsigned, unsigned>> stated;
  for (const auto* c : chosen) {
    if (c->application_select) stated.emplace_back(c->output, *c->application_select);
  }
  // Comparing neighbours is enough, as the values are all equal exactly when each pair is. The
  // message then lists every output that states a program, for example 1 with 0 and 2 with 1.
  for (std::size_t i = 1; i < stated.size(); ++i) {
    if (stated[i].second != stated[i - 1].second) {
      std::string list;
      for (const auto& [output, program] : stated) {
        if (!list.empty()) list += ", ";
        list += fmt::format("{} \u27a1 {}", output, program);
      }
      reasons.push_back(i18n::format(FIR_PROGRAMS_DIFFER, list));
      return plan;
    }
  }
  // The outputs' value goes before the preset's; it stays empty when neither states one, and then
  // the program rules out no placement below.
  std::optional<unsigned> program;
  if (!stated.empty()) {
    program = stated.front().second;
  } else if (preset.application_select) {
    program = *preset.application_select;
  }
  // Program 0 goes with a filter at the input and program 1 with filters on the outputs; no other
  // value is accepted.
  if (program && *program >= 2) {
    reasons.push_back(i18n::format(UNKNOWN_FIR_PROGRAM, *program));
    return plan;
  }

  // A mismatch only warns; the selected program, not this second value, decides the plan.
  for (const auto* c : chosen) {
    if (c->application_select && c->dsp_app && *c->application_select != *c->dsp_app) {
      const unsigned app = *c->dsp_app;
      const unsigned select = *c->application_select;
      notes.push_back(model::Diagnostic::warn(out_loc(c->output).wrap(i18n::format(DSPAPP_DIFFERS, app, select))));
    }
  }

  // Adds notes for odd but usable states and reasons for unusable data. A filter that is not in
  // use returns before the size and range checks.
  const auto check = [&](const HfdFir& fir, const parse::Loc& loc, std::size_t limit) {
    const bool data = has_data(fir);
    const auto warn = [&](const i18n::Message& m) { notes.push_back(model::Diagnostic::warn(loc.wrap(m))); };
    if (data && fir.loaded && !fir.fir_object_used) {
      warn(FIR_OUTSIDE_PROGRAM);
      return;
    }
    if (!data && fir.loaded && fir.fir_object_used && fir.enabled) {
      warn(FIR_ALL_ZERO);
      return;
    }
    if (!(data && fir.fir_object_used && fir.loaded)) return;
    // No return here: a bypassed filter still goes into the configuration, so its size and range
    // must hold too.
    if (!fir.enabled) {
      warn(FIR_BYPASSED);
    }
    const std::size_t n = fir.coefficients.size();
    if (fir.ntaps && *fir.ntaps != n) {
      warn(i18n::format(NTAPS_DIFFER, *fir.ntaps, n));
    }
    // A file maximum of 1000 lowers the output limit of 1500 to 1000, while one of 5000 changes
    // nothing. The limit is a copy, so the next filter starts afresh.
    if (fir.maxtaps && *fir.maxtaps < limit) limit = *fir.maxtaps;
    if (n > limit) {
      reasons.push_back(loc.wrap(i18n::format(TOO_MANY_COEFFICIENTS, n, limit)));
    }
    // Reports only the first coefficient out of range, with its index counted from zero.
    const auto big = std::find_if(fir.coefficients.begin(), fir.coefficients.end(),
                                  [](double c) { return std::fabs(c) >= FIR_TAP_LIMIT; });
    if (big != fir.coefficients.end()) {
      const auto k = static_cast<std::size_t>(big - fir.coefficients.begin());
      const auto v = ::base::plain(*big);
      reasons.push_back(loc.wrap(i18n::format(COEFFICIENT_RANGE, k, v)));
    }
  };
  if (preset.input_fir) check(*preset.input_fir, input_fir_loc(), INPUT_FIR_TAPS);
  for (const auto* c : chosen) {
    if (c->fir) check(*c->fir, out_loc(c->output).block("FIR"), OUTPUT_FIR_TAPS);
  }

  const bool input = in_use(preset.input_fir);
  const bool outputs = std::any_of(chosen.begin(), chosen.end(), [](const HfdChannel* c) { return in_use(c->fir); });
  plan.has_fir = input || outputs;
  // Only a definite no refuses; an unknown capability passes.
  if (plan.has_fir && fir_capable == false) {
    reasons.push_back(FIR_NOT_CAPABLE);
  }

  // Filters at the input and on outputs exclude each other, and the filter in use must suit the
  // program if one is known.
  if (input && outputs) {
    reasons.push_back(FIR_BOTH);
  } else if (input && program == 1u) {
    reasons.push_back(FIR_ONLY_INPUT);
  } else if (input) {
    plan.config = ampwire::fir::FirConfig::global(fir_filter(*preset.input_fir));
    // A bypassed input filter is configured but leaves taps empty, so the response checks do not
    // count its effect. The own flags stay false in either case.
    if (preset.input_fir->enabled) {
      for (auto& t : plan.taps) t = preset.input_fir->coefficients;
    }
  } else if (outputs && program == 0u) {
    reasons.push_back(FIR_ONLY_OUTPUTS);
  } else if (outputs) {
    ampwire::fir::FirConfig::Channels per;
    // Adds one entry per output, in the order of chosen, so that positions match the outputs.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      const auto& fir = chosen[i]->fir;
      if (in_use(fir)) {
        per.emplace_back(fir_filter(*fir));
        if (fir->enabled) {
          plan.own[i] = true;
          plan.taps[i] = fir->coefficients;
        }
      } else {
        // A one followed by nine zeros passes the signal unchanged; it fills the place of an
        // output without a filter in use.
        std::vector<double> neutral(NEUTRAL_FIR_TAPS, 0.0);
        neutral[0] = 1.0;
        per.emplace_back(ampwire::fir::FirFilter{std::move(neutral), std::nullopt, false});
      }
    }
    plan.config = ampwire::fir::FirConfig::channels(std::move(per));
  }
  return plan;
}

// Returns the delay shared by all outputs in samples. If they differ it adds a reason and returns
// 0, which is then only a placeholder.
std::uint32_t global_delay(std::span<const HfdChannel* const> chosen, std::vector<i18n::Message>& reasons,
                           std::vector<model::Diagnostic>& notes) {
  std::vector<std::uint32_t> samples;
  for (const auto* c : chosen) {
    const auto& g = c->global_delay;
    // A missing, disabled or negative delay counts as 0 samples, so an output without one
    // conflicts with an output that has one.
    samples.push_back(!g || !g->enabled || g->us < 0.0 ? 0 : samples_of(g->us));
  }
  // Compared in samples, not microseconds, so delays that give the same sample count agree.
  if (std::adjacent_find(samples.begin(), samples.end(), std::not_equal_to<>()) != samples.end()) {
    std::string fr, other;
    // The comma operator extends both lists; the French one differs by a no-break space before the
    // colon.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i) fr += ", ", other += ", ";
      fr += fmt::format("{}\u00a0: {}", chosen[i]->output, samples[i]);
      other += fmt::format("{}: {}", chosen[i]->output, samples[i]);
    }
    reasons.push_back(i18n::format(GLOBAL_DELAYS_DIFFER, i18n::each(fr, other, other, other)));
    return 0;
  }
  const std::uint32_t common = samples.empty() ? 0 : samples.front();
  // One note is enough for all outputs, hence the break.
  for (const auto* c : chosen) {
    const auto& g = c->global_delay;
    if (g && g->enabled && g->us != 0.0) {
      const auto us = ::base::plain(g->us);
      notes.push_back(model::Diagnostic::warn(i18n::format(GLOBAL_DELAY_ADDED, us, common)));
      break;
    }
  }
  return common;
}

// Collects as many reasons as it can before refusing, so the user sees them together. There are
// two gates: one after the project and output checks, the other after the FIR, delay, channel and
// tweeter checks. A wrong role count or an unknown preset returns at once, since nothing further
// could be checked.
std::expected<model::BasePreset, i18n::Message> resolve(const HfdProject& project, std::uint8_t preset_number,
                                                         std::optional<std::span<const model::Role>> roles) {
  if (roles && roles->size() != 2 && roles->size() != 3) {
    const auto n = roles->size();
    return std::unexpected(i18n::format(OUTPUT_COUNT, n));
  }
  const auto found = std::find_if(project.presets.begin(), project.presets.end(),
                                  [&](const HfdPreset& p) { return p.index == preset_number; });
  if (found == project.presets.end()) {
    std::string present;
    for (const auto& p : project.presets) {
      if (!present.empty()) present += ", ";
      present += std::to_string(p.index);
    }
    const unsigned n = preset_number;
    return std::unexpected(i18n::format(NO_SUCH_PRESET, n, present));
  }
  const HfdPreset& preset = *found;
  // Without roles three outputs are assumed, which the guessing of roles further down relies on.
  const std::size_t count = roles ? roles->size() : 3;
  const std::string_view label = count == 3 ? "FA253" : "FA50x";
  // Starts from the preset's own notes, so they stay ahead of those added here.
  std::vector<model::Diagnostic> notes = preset.notes;
  std::vector<i18n::Message> reasons;
  // Captures reasons by reference, so each call reports all that has been collected up to then.
  const auto refused = [&] { return std::unexpected(refuse(preset_number, reasons)); };

  if (project.sampling_rate_hz && *project.sampling_rate_hz != DSP_RATE_HZ) {
    const auto rate = ::base::plain(*project.sampling_rate_hz);
    reasons.push_back(i18n::format(SAMPLE_RATE, rate, label));
  }
  if (project.fusion_amp) {
    const unsigned code = *project.fusion_amp;
    if (!accepted_module(*project.fusion_amp, count)) {
      const auto name = module_name(*project.fusion_amp);
      reasons.push_back(i18n::format(OTHER_AMPLIFIER, code, name, label));
    }
  } else {
    notes.push_back(model::Diagnostic::warn(i18n::format(NO_AMPLIFIER_MODEL, label)));
  }
  // An absent value compares unequal to true and gives no note.
  if (project.gain_lowered == true) {
    notes.push_back(model::Diagnostic::warn(GAIN_LOWERED));
  }
  if (!is_configured(preset)) {
    reasons.push_back(EMPTY_PRESET);
  }

  // Pointers into the project's channels, ordered so that slot i holds output i + 1 whatever their
  // order in the preset.
  std::vector<const HfdChannel*> chosen;
  for (unsigned h = 1; h <= count; ++h) {
    const auto c = std::find_if(preset.channels.begin(), preset.channels.end(),
                                [&](const HfdChannel& ch) { return ch.output == h; });
    if (c == preset.channels.end()) {
      reasons.push_back(i18n::format(OUTPUT_MISSING, h));
    } else {
      chosen.push_back(&*c);
    }
  }
  // A channel beyond the last output refuses the preset even if it is neutral, rather than being
  // dropped silently.
  for (const auto& c : preset.channels) {
    if (c.output > count) {
      const unsigned out = c.output;
      reasons.push_back(i18n::format(OUTPUT_BEYOND, out, label, count));
    }
  }
  // The code below indexes chosen for each slot up to count, so it must not run with an output
  // missing.
  if (!reasons.empty() || chosen.size() < count) return refused();

  const auto plan = fir_plan(preset, chosen, project.fir_capable, reasons, notes);
  // Worked out before the channels, because each of them takes the common delay as an input.
  const auto global = global_delay(chosen, reasons, notes);

  model::BasePreset out;
  const std::uint32_t longest = count == 3 ? 3000 : 4500;
  for (std::size_t i = 0; i < count; ++i) {
    out.channels[i] = base_channel(*chosen[i], global, longest, label, reasons, notes);
  }
  // With two outputs the third slot is still filled, with a channel that passes its signal
  // through.
  if (count == 2) out.channels[2] = model::BaseChannel::pass_through(3);

  if (preset.eq_active == true) {
    notes.push_back(model::Diagnostic::info(INPUT_EQUALISER));
  }

  // Each output needs an active section or its own enabled FIR. A filter at the input does not
  // satisfy this, as it leaves the own flags false.
  for (std::size_t i = 0; i < count; ++i) {
    if (out.channels[i].active_sections == 0 && !plan.own[i]) {
      reasons.push_back(out_loc(out.channels[i].output).wrap(NO_FILTER));
    }
  }

  // An output's response combines its sections with the taps that act on it, including those of an
  // enabled input filter.
  const auto response_of = [&](std::size_t slot) { return OutputResponse{out.channels[slot].sections, plan.taps[slot]}; };
  // Given roles are taken as they are, and only tweeters are checked; there are no corner
  // frequencies to pass along, as nothing was guessed.
  if (roles) {
    for (std::size_t i = 0; i < count; ++i) {
      if ((*roles)[i] == model::Role::Tweeter) {
        (void)tweeter_check(static_cast<std::uint8_t>(i + 1), tweeter_attenuation_db(response_of(i)), std::nullopt,
                            reasons);
      }
    }
    for (std::size_t i = 0; i < count; ++i) out.channels[i].role = (*roles)[i];
  } else {
    const auto grid = log_grid(10.0, 40000.0, 288);
    const double c2 = low_corner(grid, response_of(1));
    const double c3 = low_corner(grid, response_of(2));
    // Output 1 is taken as the sub, and of the other two the one with the higher low corner
    // becomes the tweeter. Corners of 300 Hz on output 2 and 2000 Hz on output 3 give tweeter slot
    // 2 and mid slot 1; a tie also makes output 3 the tweeter.
    const std::size_t tweeter = c2 > c3 ? 1 : 2;
    const std::size_t mid = tweeter == 1 ? 2 : 1;
    const double tc = tweeter == 1 ? c2 : c3;
    const double mc = tweeter == 1 ? c3 : c2;
    out.channels[0].role = model::Role::Sub;
    out.channels[mid].role = model::Role::Mid;
    out.channels[tweeter].role = model::Role::Tweeter;
    const auto attenuation = tweeter_attenuation_db(response_of(tweeter));
    // Slots count from zero but outputs from one, hence the added ones.
    const TweeterDetail detail{static_cast<std::uint8_t>(tweeter + 1), tc, static_cast<std::uint8_t>(mid + 1), mc};
    if (tweeter_check(detail.tweeter, attenuation, detail, reasons)) {
      const unsigned m_out = detail.other;
      const unsigned t_out = detail.tweeter;
      const auto mcs = ::base::fixed(mc, 0);
      const auto tcs = ::base::fixed(tc, 0);
      const auto att = app::text::number_each(0, false, *attenuation);
      const auto hz = ::base::fixed(TWEETER_LOW_HZ, 0);
      notes.push_back(model::Diagnostic::info(i18n::format(ROLES, m_out, mcs, t_out, tcs, att, hz)));
    }
  }

  // Second gate: a preset is returned only if no step added a reason, and its notes are handed
  // over only then.
  if (!reasons.empty()) return refused();
  out.notes = std::move(notes);
  out.fir = plan.config;
  out.outputs = count;
  out.has_fir = plan.has_fir;
  out.eq_active = preset.eq_active;
  out.preset = preset_number;
  return out;
}

}  // namespace hfd::base
