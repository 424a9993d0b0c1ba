// The sections of a shared equaliser design: each equaliser group of a system (typically the
// heads and the subs, which the listener hears summed) becomes a section with its complex
// response on a frequency grid, taken from the group's impulse response or else from its
// crossover, and the band in which it plays; for a subwoofer gain and delay, each section's
// complex weight in the sum at every frequency. The automatic equaliser, the equaliser editor and
// the measurement graphs ask the application's cache for the sections of the current system.
// Also the reader of impulse-response WAV files, which speaker models and the demonstration room
// use too. Everything but the cache is pure and runs on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "products/speaker_system/speaker_system.hpp"
#include "response/response.hpp"
#include "text/i18n.hpp"

namespace shared_eq {

using response::C64;

// The first channel of a WAV file as numbers: integers divided by 2^(bits − 1), floating-point
// samples as they are.
struct Wav {
  std::vector<double> samples;
  std::uint32_t sample_rate = 0;
};
// Refuses, as "Unreadable impulse response (…)" with the reason, bytes that are not a WAV file of
// integer or floating-point samples, a sample rate of 0, a read error, and a file with no sample
// or a sample that is not finite ("empty or not finite").
std::expected<Wav, i18n::Message> read_wav(std::span<const std::uint8_t> bytes);

// One section on the grid.
struct SectionResponse {
  std::vector<double> freqs;  // a copy of the grid, Hz
  std::vector<C64> response;  // one value per grid frequency
  double lo_hz = 0;           // the lowest and highest grid frequency of the section's band
  double hi_hz = 0;

  friend bool operator==(const SectionResponse&, const SectionResponse&) = default;
};

// The sections of one system, one per equaliser group in the system's order.
struct Sections {
  std::vector<double> freqs;
  std::vector<SectionResponse> sections;
  std::vector<bool> subs;  // per group: some slot of the group has a sub output

  // Nothing when the system has no groups or one group has neither impulse response nor
  // crossover; the message of the first impulse response that cannot be read. The grid is
  // ascending and not empty.
  static std::expected<std::optional<Sections>, i18n::Message> of(const speaker_system::System& system,
                                                                 std::span<const double> grid);

  // Each section's complex weight in the sum at every grid frequency, the sub sections played at
  // `sub_gain_db` and delayed by `sub_delay_samples` DSP samples (93 750 Hz).
  std::vector<std::vector<C64>> shares(std::int64_t sub_delay_samples, double sub_gain_db) const;

  friend bool operator==(const Sections&, const Sections&) = default;
};

// The sections of the last four systems asked for, each with its grid. A system is told by
// identity: systems never change once built. For the UI thread only.
class SectionsCache {
 public:
  // The cached sections of this system on an equal grid, else computed and kept (the oldest of
  // five entries dropped). An unreadable impulse response is logged and kept as no sections.
  std::shared_ptr<const Sections> get(const std::shared_ptr<const speaker_system::System>& system,
                                      std::span<const double> grid);

 private:
  struct Entry {
    std::vector<double> grid;
    std::shared_ptr<const speaker_system::System> system;
    std::shared_ptr<const Sections> sections;  // null: none
  };
  std::vector<Entry> entries_;  // oldest first
};

// ---- the steps --------------------------------------------------------------------------

// One group's section; nothing for a group with neither impulse response nor crossover.
std::expected<std::optional<SectionResponse>, i18n::Message> section_response(const speaker_system::EqGroup& group,
                                                                             std::span<const double> grid);
// Σ h[n]·e^(−j·2π·f·n/fs) at each grid frequency; 0 everywhere for no samples.
std::vector<C64> response_at(std::span<const double> samples, double sample_rate, std::span<const double> grid);
// The response with a constant magnitude and a linearly continued phase below `below_hz` and
// above `above_hz`, each from the grid point nearest inside. Fewer than 3 points: unchanged.
std::vector<C64> continue_plateau(std::span<const double> grid, std::span<const C64> response,
                                  std::optional<double> below_hz, std::optional<double> above_hz);
// The mean power over ±`half_width_octaves` around each grid point, in dB (floor −300 dB).
std::vector<double> smoothed_db(std::span<const double> grid, std::span<const C64> response, double half_width_octaves);
// The first and last grid frequency where the response, smoothed over a sixth of an octave, is
// within −`limit_db` of its peak; the whole grid when no level is a number.
std::pair<double, double> band_range(std::span<const double> grid, std::span<const C64> response, double limit_db);
// Each section's share of the sum: X/ΣX, or its power fraction where the sections cancel.
std::vector<std::vector<C64>> weights(std::span<const std::vector<C64>> responses,
                                      std::span<const std::vector<C64>> shares);

}  // namespace shared_eq
