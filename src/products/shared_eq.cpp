/*
 * Turns each equaliser group of a system into a complex response on a frequency grid, and these
 * into the weight each group has in their sum. Sections::of calls section_response per group,
 * which either reads WAV bytes through libsndfile, transforms the samples and extends the
 * plateaus, or evaluates the crossover formula, and then finds the band. Sections::shares applies
 * the sub gain and delay and leaves the division to weights. SectionsCache::get wraps Sections::of
 * and alone keeps state between calls. Failures travel up as messages until the cache logs them.
 */
#include "products/shared_eq.hpp"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/bytes.hpp"
#include "base/escaped.hpp"
#include "base/numbers.hpp"
#include "products/shared_eq_texts.hpp"
#include "text/i18n_format.hpp"

namespace shared_eq {

namespace {

using namespace shared_eq_texts;

using speaker_system::System;

i18n::Message unreadable(std::string_view detail) { return i18n::format(UNREADABLE_IMPULSE, detail); }

// The WAV bytes as a file libsndfile reads from memory.
struct Memory {
  std::span<const std::uint8_t> bytes;
  // Read position in bytes. Seeking and reading both keep it between 0 and bytes.size(), so the
  // count of bytes left is never negative.
  sf_count_t at = 0;
};

sf_count_t memory_length(void* user) { return static_cast<sf_count_t>(static_cast<Memory*>(user)->bytes.size()); }

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto size = static_cast<sf_count_t>(m->bytes.size());
  // SEEK_SET needs no branch, since the offset is already the target. The clamp stops at either
  // end: with 100 bytes, SEEK_END and −120 lands on 0, not −20.
  sf_count_t to = offset;
  if (whence == SEEK_CUR) to = m->at + offset;
  if (whence == SEEK_END) to = size + offset;
  m->at = std::clamp<sf_count_t>(to, 0, size);
  return m->at;
}

sf_count_t memory_read(void* into, sf_count_t count, void* user) {
  auto* m = static_cast<Memory*>(user);
  const auto left = static_cast<sf_count_t>(m->bytes.size()) - m->at;
  // A read across the end gives what is left: at byte 90 of 100, a request for 16 copies 10 and
  // the next one copies 0.
  const auto n = std::clamp<sf_count_t>(count, 0, left);
  std::copy_n(m->bytes.begin() + m->at, n, static_cast<std::uint8_t*>(into));
  m->at += n;
  return n;
}

// SF_VIRTUAL_IO has a place for a write function, but the file is opened with SFM_READ, so this
// one just reports nothing written.
sf_count_t memory_write(const void*, sf_count_t, void*) { return 0; }

sf_count_t memory_tell(void* user) { return static_cast<Memory*>(user)->at; }

// Lets unique_ptr close the libsndfile handle on every return path of read_wav.
struct Close {
  void operator()(SNDFILE* file) const { sf_close(file); }
};

// A WAV container can also hold compressed samples, such as ADPCM or µ-law; those subtypes fall to
// the default and are refused.
bool integer_or_float(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return true;
    default:
      return false;
  }
}

// libsndfile opens other containers too, such as AIFF and FLAC, so the type it recognised has to
// be tested.
bool wav_container(int format) {
  const int type = format & SF_FORMAT_TYPEMASK;
  return type == SF_FORMAT_WAV || type == SF_FORMAT_WAVEX || type == SF_FORMAT_RF64;
}

// The sample rate a RIFF file's format chunk states, read field by field: libsndfile refuses a
// rate of 0 with a text about its own structures, which tells the user nothing.
std::optional<std::uint32_t> stated_rate(std::span<const std::uint8_t> bytes) {
  auto tag = [&](std::size_t at, std::string_view name) {
    // The length test comes first, so a truncated file yields false instead of a read past the
    // end.
    return at + 4 <= bytes.size() && std::equal(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (!tag(0, "RIFF") || !tag(8, "WAVE")) return std::nullopt;
  // Chunks start after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const auto size = base::le::read<std::uint32_t>(bytes, at + 4);
    if (!size) return std::nullopt;
    // The rate lies behind 8 bytes of chunk header, 2 of format tag and 2 of channel count, hence
    // the 12.
    if (tag(at, "fmt ")) return base::le::read<std::uint32_t>(bytes, at + 12);
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + std::size_t{*size} + (*size & 1u);
  }
  return std::nullopt;
}

std::vector<double> grid_copy(std::span<const double> grid) { return {grid.begin(), grid.end()}; }

}  // namespace

std::expected<Wav, i18n::Message> read_wav(std::span<const std::uint8_t> bytes) {
  SF_VIRTUAL_IO io{memory_length, memory_seek, memory_read, memory_write, memory_tell};
  // Declared before `file` and so destroyed after it: the open handle keeps a pointer to this
  // object.
  Memory memory{bytes, 0};
  SF_INFO info{};
  std::unique_ptr<SNDFILE, Close> file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file) {
    // A rate that could not be found is an empty optional, which is not equal to 0, so those files
    // keep libsndfile's own message.
    if (stated_rate(bytes) == 0u) return std::unexpected(unreadable("sample rate 0"));
    return std::unexpected(unreadable(sf_strerror(nullptr)));
  }
  if (!wav_container(info.format)) return std::unexpected(unreadable("not a WAV file"));
  if (!integer_or_float(info.format)) return std::unexpected(unreadable("not integer or floating-point samples"));
  // A rate of 0 would put a division by zero into every response computed from the file.
  if (info.samplerate <= 0) return std::unexpected(unreadable("sample rate 0"));
  const auto channels = static_cast<std::size_t>(std::max(info.channels, 1));

  // Doubles come out of libsndfile already divided by 2^(bits − 1) for integer samples and
  // unchanged for floating-point ones.
  sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
  Wav wav;
  wav.sample_rate = static_cast<std::uint32_t>(info.samplerate);
  constexpr std::size_t kFrames = 4096;
  std::vector<double> block(kFrames * channels);
  for (;;) {
    // Counts in frames of one sample per channel, which is why the block holds kFrames · channels
    // values.
    const sf_count_t got = sf_readf_double(file.get(), block.data(), static_cast<sf_count_t>(kFrames));
    if (got <= 0) break;
    // Samples are interleaved: in a stereo file the first channel sits at 0, 2, 4 and so on.
    for (std::size_t f = 0; f < static_cast<std::size_t>(got); ++f) wav.samples.push_back(block[f * channels]);
  }
  // The loop ends in the same way at the end of the data and on an error, so the error state must
  // be asked before the samples are accepted.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) return std::unexpected(unreadable(sf_strerror(file.get())));
  // One NaN or infinity would spread through the sums of response_at to every grid frequency.
  if (wav.samples.empty() || !std::all_of(wav.samples.begin(), wav.samples.end(), [](double x) { return std::isfinite(x); }))
    return std::unexpected(unreadable("empty or not finite"));
  return wav;
}

// Evaluates the sum directly at each requested frequency, so the grid may have any spacing; the
// cost grows with samples times grid points.
std::vector<C64> response_at(std::span<const double> samples, double sample_rate, std::span<const double> grid) {
  constexpr std::size_t kReseed = 1024;
  // Frequencies are summed four at a time: each one's phasor turns in a chain of dependent
  // multiplications, and four independent chains keep the processor busy. Each frequency's own
  // arithmetic is the same as alone.
  constexpr std::size_t kLanes = 4;
  std::vector<C64> out(grid.size());
  if (samples.empty()) return out;
  for (std::size_t first = 0; first < grid.size(); first += kLanes) {
    const std::size_t lanes = std::min(kLanes, grid.size() - first);
    std::array<double, kLanes> c{}, cos_c{}, sin_c{}, sum_re{}, sum_im{}, p_re{}, p_im{};
    for (std::size_t l = 0; l < lanes; ++l) {
      // The angle turned per sample. At 12000 Hz and a rate of 48000 it is −π/2, so the phasor
      // runs through 1, −j, −1, j.
      c[l] = grid[first + l] * -response::TWO_PI / sample_rate;
      cos_c[l] = std::cos(c[l]);
      sin_c[l] = std::sin(c[l]);
    }
    // The phasor turns by multiplication within a block and is set exactly at each block's start,
    // so rounding cannot pile up over a long impulse response.
    for (std::size_t start = 0; start < samples.size(); start += kReseed) {
      // All four lanes run even when the last group has fewer frequencies, which keeps the inner
      // loops at a fixed length. The surplus lanes start from c = 0 and their sums are never
      // copied to `out`.
      for (std::size_t l = 0; l < kLanes; ++l) {
        const double phase = c[l] * static_cast<double>(start);
        p_re[l] = start == 0 ? 1.0 : std::cos(phase);
        p_im[l] = start == 0 ? 0.0 : std::sin(phase);
      }
      const std::size_t end = std::min(samples.size(), start + kReseed);
      for (std::size_t n = start; n < end; ++n) {
        const double h = samples[n];
        for (std::size_t l = 0; l < kLanes; ++l) {
          sum_re[l] += h * p_re[l];
          sum_im[l] += h * p_im[l];
          // Kept in a temporary because the next line still needs the old real part.
          const double re = cos_c[l] * p_re[l] - sin_c[l] * p_im[l];
          p_im[l] = sin_c[l] * p_re[l] + cos_c[l] * p_im[l];
          p_re[l] = re;
        }
      }
    }
    for (std::size_t l = 0; l < lanes; ++l) out[first + l] = {sum_re[l], sum_im[l]};
  }
  return out;
}

std::vector<C64> continue_plateau(std::span<const double> grid, std::span<const C64> response,
                                  std::optional<double> below_hz, std::optional<double> above_hz) {
  std::vector<C64> out(response.begin(), response.end());
  const std::size_t n = std::min(grid.size(), response.size());
  if (n < 3) return out;

  std::vector<double> phase(n);
  double offset = 0.0;
  double previous = std::atan2(response[0].im, response[0].re);
  phase[0] = previous;
  for (std::size_t k = 1; k < n; ++k) {
    const double raw = std::atan2(response[k].im, response[k].re);
    // atan2 jumps by a full turn at ±π, and a step of more than half a turn is taken for such a
    // jump. From 3.0 to −3.0 the step is −6.0, so the offset gains 2π and the phase continues at
    // about 3.28. The grid must be fine enough for the true phase to move less than half a turn
    // between neighbours.
    if (raw - previous > response::TWO_PI / 2) offset -= response::TWO_PI;
    if (raw - previous < -response::TWO_PI / 2) offset += response::TWO_PI;
    phase[k] = raw + offset;
    previous = raw;
  }

  // Both continuations start from the response as given, never from each other's result.
  auto continued = [&](std::size_t k, std::size_t i) {
    const std::size_t hi = std::min(n - 1, k + 1);
    const std::size_t lo = k == 0 ? 0 : k - 1;
    // The slope spans the neighbours on both sides, or one side at an end of the grid. It needs
    // ascending frequencies, as their difference is the divisor.
    const double slope = (phase[hi] - phase[lo]) / (grid[hi] - grid[lo]);
    const double m = response[k].norm();
    const double angle = phase[k] + slope * (grid[i] - grid[k]);
    return C64{m * std::cos(angle), m * std::sin(angle)};
  };
  if (below_hz) {
    // The anchor k is the first point at or above the limit, or the last point if there is none.
    // With a grid of 10, 20, 40, 80 and a limit of 30, k is 2, and 10 and 20 are rewritten from
    // 40.
    const auto below = static_cast<std::size_t>(std::lower_bound(grid.begin(), grid.begin() + n, *below_hz) - grid.begin());
    const std::size_t k = std::min(n - 1, below);
    for (std::size_t i = 0; i < k; ++i) out[i] = continued(k, i);
  }
  if (above_hz) {
    // Here the anchor is the last point at or below the limit. On the same grid with a limit of
    // 30, upper_bound gives 2 and k is 1, so 40 and 80 are rewritten from 20.
    const auto at_or_below = static_cast<std::size_t>(std::upper_bound(grid.begin(), grid.begin() + n, *above_hz) - grid.begin());
    const std::size_t k = at_or_below == 0 ? 0 : at_or_below - 1;
    for (std::size_t i = k + 1; i < n; ++i) out[i] = continued(k, i);
  }
  return out;
}

std::vector<double> smoothed_db(std::span<const double> grid, std::span<const C64> response, double half_width_octaves) {
  const std::size_t n = std::min(grid.size(), response.size());
  std::vector<double> power(n);
  for (std::size_t i = 0; i < n; ++i) power[i] = response[i].re * response[i].re + response[i].im * response[i].im;
  const auto first = grid.begin();
  const auto last = grid.begin() + static_cast<std::ptrdiff_t>(n);
  const double down = std::exp2(-half_width_octaves);
  const double up = std::exp2(half_width_octaves);
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The window is a frequency ratio, so it is equally wide in octaves everywhere: with a half
    // width of 1/12, the point at 1000 Hz averages those from about 944 to 1059 Hz.
    const auto l = static_cast<std::size_t>(std::lower_bound(first, last, grid[i] * down) - first);
    const auto m = static_cast<std::size_t>(std::upper_bound(first, last, grid[i] * up) - first);
    const std::size_t from = std::min(l, n - 1);
    // Holds at least one point in the window, so the mean never divides by 0.
    const std::size_t to = std::min(std::max(m, from + 1), n);
    double sum = 0.0;
    for (std::size_t k = from; k < to; ++k) sum += power[k];
    out[i] = 10.0 * std::log10(base::max(sum / static_cast<double>(to - from), 1e-30));
  }
  return out;
}

std::pair<double, double> band_range(std::span<const double> grid, std::span<const C64> response, double limit_db) {
  if (grid.empty()) return {0.0, 0.0};
  const auto levels = smoothed_db(grid, response, 1.0 / 12.0);
  double peak = NAN;
  for (double level : levels) peak = base::max(peak, level);
  std::optional<std::size_t> lo;
  std::size_t hi = 0;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // The limit is added, so it is given as a negative number: a peak of −3 dB and a limit of −10
    // accept levels from −13 dB. A dip between the first and last accepted points stays inside the
    // band. Comparisons with NaN are false, so a peak that is still NaN leaves `lo` empty.
    if (levels[i] >= peak + limit_db) {
      if (!lo) lo = i;
      hi = i;
    }
  }
  if (!lo) return {grid.front(), grid.back()};
  return {grid[*lo], grid[hi]};
}

std::expected<std::optional<SectionResponse>, i18n::Message> section_response(const speaker_system::EqGroup& group,
                                                                             std::span<const double> grid) {
  std::vector<C64> h;
  // An impulse response takes precedence over a crossover, and the plateau limits apply to it
  // alone.
  if (group.response) {
    auto wav = read_wav(*group.response);
    if (!wav) return std::unexpected(wav.error());
    h = continue_plateau(grid, response_at(wav->samples, wav->sample_rate, grid), group.plateau_below_hz,
                         group.plateau_above_hz);
  } else if (group.crossover) {
    h.reserve(grid.size());
    for (double f : grid) h.push_back(group.crossover->response(f));
  } else {
    return std::nullopt;
  }
  const auto [lo, hi] = band_range(grid, h, group.band_limit_db);
  return SectionResponse{grid_copy(grid), std::move(h), lo, hi};
}

std::expected<std::optional<Sections>, i18n::Message> Sections::of(const System& system, std::span<const double> grid) {
  if (system.eq_groups.empty()) return std::nullopt;
  Sections out;
  out.freqs = grid_copy(grid);
  for (const auto& group : system.eq_groups) {
    auto section = section_response(group, grid);
    if (!section) return std::unexpected(section.error());
    // The weights are fractions of the whole sum, so a single group without a response leaves the
    // system without sections instead of being skipped.
    if (!*section) return std::nullopt;
    out.sections.push_back(std::move(**section));
  }
  // By now there is one section per group in the same order, so subs[g] and sections[g] belong
  // together; shares relies on it.
  for (std::size_t g = 0; g < system.eq_groups.size(); ++g)
    out.subs.push_back(std::any_of(system.slots.begin(), system.slots.end(), [&](const speaker_system::Slot& s) {
      return s.eq_group == g && std::any_of(s.outputs.begin(), s.outputs.end(), [](const speaker_system::Output& o) {
               return o.way == speaker_system::Way::Sub;
             });
    }));
  return out;
}

std::vector<std::vector<C64>> Sections::shares(std::int64_t sub_delay_samples, double sub_gain_db) const {
  const double gain = std::pow(10.0, sub_gain_db / 20.0);
  // The delay is divided first, so the phase is cut to a fraction of a turn before the sine and
  // cosine are taken.
  const double delay = static_cast<double>(sub_delay_samples) / response::SAMPLE_RATE_HZ;
  std::vector<C64> sub(freqs.size());
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    const double turns = freqs[i] * delay;
    // Whole turns change neither sine nor cosine. A delay of 0.1 s at 25 Hz is 2.5 turns, so r is
    // 0.5 and the sub is multiplied by −gain.
    const double r = turns - std::trunc(turns);
    sub[i] = {gain * std::cos(-response::TWO_PI * r), gain * std::sin(-response::TWO_PI * r)};
  }
  const std::vector<C64> unit(freqs.size(), C64{1.0, 0.0});

  std::vector<std::vector<C64>> responses;
  std::vector<std::vector<C64>> section_shares;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    responses.push_back(sections[k].response);
    section_shares.push_back(k < subs.size() && subs[k] ? sub : unit);
  }
  return weights(responses, section_shares);
}

std::vector<std::vector<C64>> weights(std::span<const std::vector<C64>> responses,
                                      std::span<const std::vector<C64>> shares) {
  const std::size_t count = std::min(responses.size(), shares.size());
  if (count == 0) return {};
  std::size_t m = responses[0].size();
  // Cuts everything to the shortest row, so each index below m is valid in every response and
  // share.
  for (std::size_t k = 0; k < count; ++k) m = std::min({m, responses[k].size(), shares[k].size()});

  std::vector<std::vector<C64>> x(count, std::vector<C64>(m));
  for (std::size_t k = 0; k < count; ++k)
    for (std::size_t i = 0; i < m; ++i) x[k][i] = responses[k][i] * shares[k][i];

  std::vector<std::vector<C64>> out(count, std::vector<C64>(m));
  for (std::size_t i = 0; i < m; ++i) {
    C64 sum;
    double power = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
      sum += x[k][i];
      power += x[k][i].re * x[k][i].re + x[k][i].im * x[k][i].im;
    }
    // Keeps the divisor above 0 where every section is silent; each weight is then 0.
    const double d = base::max(power, 1e-300);
    const double sum_power = sum.re * sum.re + sum.im * sum.im;
    for (std::size_t k = 0; k < count; ++k) {
      const C64 v = x[k][i];
      // Dividing by a sum 120 dB or more below the total power would give enormous weights.
      // Sections of 1 and −1 have a sum of 0 and a power of 2, so each gets 0.5; sections of 1 and
      // 0.5 take the first branch and get 2/3 and 1/3.
      if (sum_power > d * 1e-12) {
        // v / sum, as v·conj(sum)/|sum|²: the weights add up to 1.
        out[k][i] = {(v.re * sum.re + v.im * sum.im) / sum_power, (v.im * sum.re - v.re * sum.im) / sum_power};
      } else {
        // The sections cancel almost completely: power fractions, which add up to 1 as well.
        out[k][i] = {(v.re * v.re + v.im * v.im) / d, 0.0};
      }
    }
  }
  return out;
}

std::shared_ptr<const Sections> SectionsCache::get(const std::shared_ptr<const System>& system,
                                                   std::span<const double> grid) {
  // Comparing pointers is enough because each entry shares ownership of its system: a cached one
  // stays alive, so no new system can take its address.
  for (const Entry& e : entries_)
    if (e.system == system && std::equal(e.grid.begin(), e.grid.end(), grid.begin(), grid.end())) return e.sections;

  std::shared_ptr<const Sections> sections;
  // The system must not be null. A failure and a system without sections are both stored as null
  // and found again later, so a bad file is not read and logged on each call.
  auto computed = Sections::of(*system, grid);
  if (!computed)
    spdlog::warn("sections of {}: {}", base::escaped(system->name), base::escaped(computed.error().en));
  else if (*computed)
    sections = std::make_shared<const Sections>(std::move(**computed));
  // Runs before the insertion, so at most four entries exist. A hit does not move its entry: the
  // one inserted first goes, however recently it was used.
  if (entries_.size() > 3) entries_.erase(entries_.begin());
  entries_.push_back(Entry{grid_copy(grid), system, sections});
  return sections;
}

}  // namespace shared_eq
