/*
 * Turns the measurement's errors, warnings and level verdicts into sentences for the user,
 * fixed-form debug strings and, for warnings, JSON. The sentences start as patterns held per
 * language; values are formatted to strings first and `fill` then puts them into the placeholders.
 * MeasureError can speak any of four languages by number, while Warning and SessionError use the
 * language current at the time of the call. A session error mostly wraps the sentence or debug
 * string of the error it carries. Dispatch goes through `std::visit` with one lambda per
 * alternative, and nothing is kept between calls.
 */
#include "measure/error.hpp"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include <fmt/format.h>

#include "base/numbers.hpp"
#include "measure/error_texts.hpp"
#include "measure/json.hpp"
#include "text/i18n.hpp"
#include "text/text.hpp"

namespace measure {

namespace {

using namespace error_texts;

// The pattern with each placeholder ("{}", "{:.1}", "{:+.0}", …) replaced, in order, by the
// next of the already formatted values.
std::string fill(std::string_view pattern, std::initializer_list<std::string> values) {
  // Values are matched by position alone, so a pattern must keep its placeholders in the same
  // order in every language. The format inside the braces is skipped, not applied: "{:.1} dB" with
  // "9.5" gives "9.5 dB". Inserted text is not scanned again, so braces within a device's message
  // come through as they are.
  std::string out;
  auto next = values.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A '{' without a later '}' is copied like any other character. Doubled braces are no escape
    // here: the first '{' runs to the nearest '}' and counts as one placeholder.
    const std::size_t close = pattern[i] == '{' ? pattern.find('}', i) : std::string_view::npos;
    if (close == std::string_view::npos) {
      out += pattern[i];
      continue;
    }
    // With the values used up, a further placeholder vanishes from the output; surplus values are
    // ignored.
    if (next != values.end()) out += *next++;
    // Lands on the '}', which the loop's own increment then passes.
    i = close;
  }
  return out;
}

// Takes no language, unlike the lambda of the same name in `MeasureError::text_in`, so it can't
// serve a message built for a language other than the one `pick` chooses.
std::string text(const i18n::Texts& texts, std::initializer_list<std::string> values = {}) {
  return fill(i18n::pick(texts), values);
}

// Plain digits, the same in every language, hence no `lang` parameter.
std::string count(std::uint64_t v) { return std::to_string(v); }
// A value read from a file, which may be anything from 1e-300 to 1e308: a few significant digits.
std::string read_value(double v) { return fmt::format("{:.6g}", v); }
// Values as the window writes every number, in the language the text is built in.
std::string one_decimal(std::uint8_t lang, double v) {
  return app::text::number_in(static_cast<i18n::Lang>(lang), 1, false, v);
}
std::string rounded(std::uint8_t lang, double v) {
  return app::text::number_in(static_cast<i18n::Lang>(lang), 0, false, v);
}
std::string signed_rounded(std::uint8_t lang, double v) {
  return app::text::number_in(static_cast<i18n::Lang>(lang), 0, true, v);
}

// Merges the lambdas into one overload set, from which `std::visit` picks by the alternative's
// type. An alternative added to a variant without a lambda here fails to compile rather than going
// unreported.
template <class... Ts>
struct Cases : Ts... {
  using Ts::operator()...;
};

}  // namespace

std::string MeasureError::text() const { return text_in(i18n::current()); }

// Builds the sentence in all four languages at once, in the order of their numbers, so the result
// does not depend on the language current now.
i18n::Message MeasureError::message() const {
  return i18n::Message(text_in(0), text_in(1), text_in(2), text_in(3));
}

// Shared by `text` and `message`. A number above 3 falls back to language 0, which keeps both the
// index into the patterns and the casts to `i18n::Lang` within the four languages.
std::string MeasureError::text_in(std::uint8_t number) const {
  const std::uint8_t lang = number > 3 ? 0 : number;
  const auto text = [lang](const i18n::Texts& texts, std::initializer_list<std::string> values = {}) {
    return fill(texts[lang], values);
  };
  return std::visit(
      Cases{
          [&](const Device& e) { return text(DEVICE, {e.text}); },
          [&](const NoInput&) { return text(NO_INPUT); },
          [&](const Dropout& e) {
            // The three counts must stay in the order of the pattern's placeholders; a swap would
            // compile and report the wrong cause.
            return text(DROPOUT, {count(e.underruns), count(e.overflows), count(e.xruns)});
          },
          [&](const Stopped&) { return text(STOPPED); },
          [&](const SwitchTimeout& e) { return text(SWITCH_TIMEOUT, {count(e.segment)}); },
          [&](const NoReference&) { return text(NO_REFERENCE); },
          [&](const Chirp& e) { return text(CHIRP, {count(e.segment), one_decimal(lang, e.pnr_db)}); },
          [&](const Drift& e) { return text(DRIFT, {signed_rounded(lang, e.ppm)}); },
          [&](const Residual& e) { return text(RESIDUAL, {one_decimal(lang, e.us)}); },
          [&](const Clipped& e) { return text(CLIPPED, {count(e.samples)}); },
          [&](const Processed& e) { return text(PROCESSED, {rounded(lang, e.silent_ms)}); },
          [&](const SubSilent& e) { return text(SUB_SILENT, {rounded(lang, e.heard_db)}); },
          [&](const Calibration& e) { return text(CALIBRATION, {e.text}); },
          [&](const CalibrationRange& e) {
            return text(CALIBRATION_RANGE, {read_value(e.freq_hz), read_value(e.db)});
          },
          [&](const File& e) {
            // Prefers the translated explanation when there is one; otherwise the raw text appears
            // unchanged in all languages.
            return text(FILE_PROBLEM, {e.said ? std::string(e.said->in(static_cast<i18n::Lang>(lang))) : e.text});
          },
      },
      value);
}

// Independent of the user's language. The local using-declaration is needed because the member
// `debug` would otherwise hide `base::debug` inside this function. Doubled braces in the fmt
// patterns print as single ones, as in "Clipped { samples: 12 }".
std::string MeasureError::debug() const {
  using base::debug;
  return std::visit(
      Cases{
          [](const Device& e) { return fmt::format("Device({})", debug(e.text)); },
          [](const NoInput&) { return std::string("NoInput"); },
          [](const Dropout& e) {
            return fmt::format("Dropout {{ underruns: {}, overflows: {}, xruns: {} }}", e.underruns, e.overflows,
                               e.xruns);
          },
          [](const Stopped&) { return std::string("Stopped"); },
          [](const SwitchTimeout& e) { return fmt::format("SwitchTimeout {{ segment: {} }}", e.segment); },
          [](const NoReference&) { return std::string("NoReference"); },
          [](const Chirp& e) {
            return fmt::format("Chirp {{ segment: {}, pnr_db: {} }}", e.segment, debug(e.pnr_db));
          },
          [](const Drift& e) { return fmt::format("Drift {{ ppm: {} }}", debug(e.ppm)); },
          [](const Residual& e) { return fmt::format("Residual {{ us: {} }}", debug(e.us)); },
          [](const Clipped& e) { return fmt::format("Clipped {{ samples: {} }}", e.samples); },
          [](const Processed& e) { return fmt::format("Processed {{ silent_ms: {} }}", debug(e.silent_ms)); },
          [](const SubSilent& e) { return fmt::format("SubSilent {{ heard_db: {} }}", debug(e.heard_db)); },
          [](const Calibration& e) { return fmt::format("Calibration({})", debug(e.text)); },
          [](const CalibrationRange& e) {
            // Six significant digits rather than `base::debug`, as in the sentence for the user,
            // since the file may hold extreme values: 1e-300 stays "1e-300".
            return fmt::format("CalibrationRange {{ freq_hz: {}, db: {} }}", read_value(e.freq_hz), read_value(e.db));
          },
          [](const File& e) { return fmt::format("File({})", debug(e.text)); },
      },
      value);
}

std::string Warning::text() const {
  // `measure::text` has to be qualified, as the member `text` hides it here.
  return std::visit(Cases{
                        [](const Drift& w) { return measure::text(WARNING_DRIFT, {signed_rounded(i18n::current(), w.ppm)}); },
                        [](const Clipped& w) { return measure::text(WARNING_CLIPPED, {count(w.samples)}); },
                    },
                    value);
}

std::string Warning::debug() const {
  return std::visit(Cases{
                        [](const Drift& w) { return fmt::format("Drift {{ ppm: {} }}", base::debug(w.ppm)); },
                        [](const Clipped& w) { return fmt::format("Clipped {{ samples: {} }}", w.samples); },
                    },
                    value);
}

// Gives an object with a single key naming the alternative, its fields one level below:
// {"Clipped":{"samples":12}}. Renaming a key changes the output format, as the strings are not
// tied to the type names.
json::Json to_json(const Warning& warning) {
  json::Json out = json::Json::object();
  std::visit(Cases{
                 [&](const Warning::Drift& w) { out["Drift"]["ppm"] = json::number(w.ppm); },
                 [&](const Warning::Clipped& w) { out["Clipped"]["samples"] = w.samples; },
             },
             warning.value);
  return out;
}

namespace session {

std::string Level::debug() const {
  return std::visit(Cases{
                        [](const Silent&) { return std::string("Silent"); },
                        [](const Clipped& l) { return fmt::format("Clipped {{ peak_db: {} }}", base::debug(l.peak_db)); },
                        [](const Weak& l) { return fmt::format("Weak {{ pnr_db: {} }}", base::debug(l.pnr_db)); },
                    },
                    value);
}

// SubSilent borrows the sentence of the MeasureError of that name and appends the full stop here,
// so that pattern must not end in one itself.
std::string SessionError::text() const {
  return std::visit(
      Cases{
          [](const Open& e) { return measure::text(SESSION_OPEN, {e.error.text()}); },
          [](const Play& e) {
            // These three causes get a session sentence of their own and must be tested before the
            // general one below. Missing input reads the same as a silent level, and only the
            // switch timeout also passes on its own text.
            if (e.error.as<MeasureError::NoInput>()) return measure::text(SESSION_SILENT);
            if (e.error.as<MeasureError::Stopped>()) return measure::text(SESSION_STOPPED);
            if (e.error.as<MeasureError::SwitchTimeout>()) return measure::text(SESSION_AMPLIFIER, {e.error.text()});
            return measure::text(SESSION_PLAY, {e.error.text()});
          },
          [](const Mutes& e) { return measure::text(SESSION_AMPLIFIER, {std::string(e.error.message().text())}); },
          [](const Level& e) {
            // Within SessionError, `Level` means its own alternative, which carries a
            // `session::Level`; the inner lambdas therefore spell out the namespace. This second
            // visit picks the sentence by the verdict inside.
            return std::visit(
                Cases{
                    [](const session::Level::Silent&) { return measure::text(SESSION_SILENT); },
                    [](const session::Level::Clipped& l) { return measure::text(SESSION_CLIPPED, {rounded(i18n::current(), l.peak_db)}); },
                    [](const session::Level::Weak& l) { return measure::text(SESSION_WEAK, {rounded(i18n::current(), l.pnr_db)}); },
                },
                e.level.value);
          },
          [](const Probe& e) { return measure::text(SESSION_AMPLIFIER, {std::string(e.error.message().text())}); },
          [](const SubSilent& e) { return MeasureError(MeasureError::SubSilent{e.heard_db}).text() + "."; },
      },
      value);
}

// Nests the carried error's debug string, for example "Play(SwitchTimeout { segment: 3 })".
std::string SessionError::debug() const {
  return std::visit(
      Cases{
          [](const Open& e) { return fmt::format("Open({})", e.error.debug()); },
          [](const Play& e) { return fmt::format("Play({})", e.error.debug()); },
          [](const Mutes& e) {
            return fmt::format("Mutes {{ path: {}, error: {} }}", base::debug(e.path), e.error.debug());
          },
          [](const Level& e) { return fmt::format("Level({})", e.level.debug()); },
          [](const Probe& e) {
            return fmt::format("Probe {{ path: {}, error: {} }}", base::debug(e.path), e.error.debug());
          },
          [](const SubSilent& e) { return fmt::format("SubSilent {{ heard_db: {} }}", base::debug(e.heard_db)); },
      },
      value);
}

}  // namespace session
}  // namespace measure
