// From a parsed filter-design project to the base configuration of one two- or three-output
// amplifier (ZEV3-213, DSP at 93 750 Hz), or a refusal that lists every reason: which chain feeds
// which output, the 15 sections, gain, polarity and delay of each, the FIR plan, and the checks
// that keep a preset from being unsafe on the amplifier (module, sampling rate, missing or extra
// outputs, unstable or silencing sections, delays, mutes, full-range outputs, the tweeter's
// protection). Everything else noticed becomes a note. Called by the speaker-model bases, the
// system check and the base install. `low_corner_hz` is the write guard's to ask for an output's
// stop band; its checks do not ask for one yet. Pure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ampwire/iir.hpp"
#include "design/hfd/parse.hpp"
#include "design/hfd/project.hpp"
#include "design/model.hpp"
#include "text/i18n.hpp"

namespace hfd::base {

inline constexpr double DSP_RATE_HZ = 93750.0;
inline constexpr double SAMPLES_PER_US = 0.09375;
inline constexpr std::uint32_t MAX_SAMPLES = 4294967295u;  // what cannot be converted counts as this
inline constexpr double HALF_WAY_TOLERANCE = 1e-9;
inline constexpr double MINUS_6_DB = 0.5011872336272722;
inline constexpr double TWEETER_MIN_ATTENUATION_DB = -30.0;
inline constexpr double TWEETER_LOW_HZ = 200.0;

// ---- output chains and their responses ----------------------------------------------------

// Microseconds as DSP samples, rounded half away from zero; a value that is not finite or
// beyond the range counts MAX_SAMPLES, which the delay limits then refuse (never wraps).
std::uint32_t samples_of(double us);

// The magnitude response of one driven output: its sections' cascade, times the FIR taps that
// apply to it (none when `taps` is empty). Gain, polarity and delay are not part of it.
struct OutputResponse {
  std::span<const ampwire::iir::Biquad> sections;
  std::span<const double> taps;

  double magnitude(double freq_hz) const;
};

// "Sortie {}", "Output {}", "Ausgang {}", "Utgang {}".
parse::Loc out_loc(std::uint8_t output);

// One chain as a channel of 15 sections, its gain, polarity and delay in samples (the common
// global delay `global_samples` plus its own). Appends every reason that makes it unusable and
// every note about what was changed or ignored, in that order, sections first.
model::BaseChannel base_channel(const HfdChannel& chain, std::uint32_t global_samples, std::uint32_t longest_samples,
                                std::string_view label, std::vector<i18n::Message>& reasons,
                                std::vector<model::Diagnostic>& notes);

// How far the level at 20–200 Hz lies below the largest level at 2–20 kHz, in dB; nothing when
// there is no level above 2 kHz.
std::optional<double> tweeter_attenuation_db(const OutputResponse& response);

// The two head outputs and their low corners, named when a refused tweeter was recognised by them.
struct TweeterDetail {
  std::uint8_t tweeter = 0;
  double tweeter_corner_hz = 0.0;
  std::uint8_t other = 0;
  double other_corner_hz = 0.0;
};
// True when the tweeter is at least 30 dB down up to 200 Hz; otherwise appends the reason.
bool tweeter_check(std::uint8_t output, std::optional<double> attenuation_db, const std::optional<TweeterDetail>& detail,
                   std::vector<i18n::Message>& reasons);

// n + 1 frequencies from lo to hi on a logarithmic scale, the last exactly hi.
std::vector<double> log_grid(double lo, double hi, std::size_t n);
// The −6 dB point below the peak on `grid`, refined by bisection; +∞ when there is none.
double low_corner(std::span<const double> grid, const OutputResponse& response);
// The low corner between 10 Hz and 40 kHz; nothing when it is not above 10 Hz.
std::optional<double> low_corner_hz(std::span<const ampwire::iir::Biquad> sections, std::span<const double> taps = {});

// ---- resolution ---------------------------------------------------------------------------

// One preset of the project as the base configuration of an amplifier whose outputs feed
// `roles` (2 or 3 of them; without roles, 3 outputs whose tweeter is recognised by its low
// corner). Refuses with every reason found, under "Preset {} cannot be used:".
std::expected<model::BasePreset, i18n::Message> resolve(const HfdProject& project, std::uint8_t preset,
                                                         std::optional<std::span<const model::Role>> roles);
// Whether a preset holds anything beyond the template's defaults.
bool is_configured(const HfdPreset& preset);
// The indexes of the configured presets, in the project's order.
std::vector<std::uint8_t> configured_presets(const HfdProject& project);
// The refusal: a heading, then each reason on its own line after a bullet.
i18n::Message refuse(std::uint8_t preset, std::span<const i18n::Message> reasons);

// The FIR filter of a file's FIR object.
ampwire::fir::FirFilter fir_filter(const HfdFir& fir);
// The part of a file name after the last slash or backslash, trimmed, non-printable or
// non-ASCII characters as "_", at most 31 characters; nothing when empty.
std::optional<std::string> fir_name(std::string_view filename);

// The preset's FIR plan with what each driven output hears.
struct FirPlan {
  ampwire::fir::FirConfig config;
  bool has_fir = false;
  // Per driven output: the taps its response includes (empty for none) and whether it has its own FIR.
  std::vector<std::vector<double>> taps;
  std::vector<bool> own;
};
FirPlan fir_plan(const HfdPreset& preset, std::span<const HfdChannel* const> chosen, std::optional<bool> fir_capable,
                 std::vector<i18n::Message>& reasons, std::vector<model::Diagnostic>& notes);
// The global delay every chosen chain shares, in samples; 0 with a reason when they differ.
std::uint32_t global_delay(std::span<const HfdChannel* const> chosen, std::vector<i18n::Message>& reasons,
                           std::vector<model::Diagnostic>& notes);

}  // namespace hfd::base
