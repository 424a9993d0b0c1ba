// The stateless numeric building blocks of the measurement engine: unscaled real FFTs, band-
// limited (Kaiser-windowed sinc) interpolation and resampling, GCC-PHAT delay estimation, the band
// envelope that finds reference chirps, the first-peak finder with its peak-to-noise ratio,
// regularised deconvolution and filtering by a complex response. The take analysis, averaging,
// the simulated room, the alignment calculations and the measurement workflow call these from
// any thread at once; nothing is kept between calls but FFT plans, the interpolation kernel and
// each thread's working storage for the band envelope.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "response/response.hpp"

namespace measure::dsp {

using response::C64;

// ---- FFT --------------------------------------------------------------------------------------

// The n/2 + 1 bins of the unscaled forward real transform of length n; the signal is zero-padded
// to n or cut to its first n samples. Bin k lies at k × rate / n.
std::vector<C64> rfft(std::span<const double> signal, std::size_t n);
// The n samples of the unscaled inverse real transform (the caller divides by n where needed).
// The imaginary parts of the first and last bin are ignored. A spectrum of another length than
// n/2 + 1 bins is a programming error (fatal "FFT lengths").
std::vector<double> irfft(std::vector<C64> spectrum, std::size_t n);
// The first min(count, n) samples of `irfft`, without making the rest.
std::vector<double> irfft_head(std::vector<C64> spectrum, std::size_t n, std::size_t count);
// The same transforms in or into storage the caller keeps from one call to the next, so that long
// transforms do not claim fresh memory every time. The inverse may overwrite `spectrum`.
void rfft_into(std::span<const double> signal, std::size_t n, std::vector<C64>& bins);
// The same of a signal of `length` samples that `write` puts straight into the span it is handed
// (the first min(length, n) samples), so that a long signal made only to be transformed is never
// held beside its transform.
using SignalWriter = std::function<void(std::span<double>)>;
void rfft_written(std::size_t length, const SignalWriter& write, std::size_t n, std::vector<C64>& bins);
std::vector<double> irfft_head_into(std::vector<C64>& spectrum, std::size_t n, std::size_t count);
// The n samples of `irfft` in the spectrum's own storage, valid until the spectrum next changes.
std::span<const double> irfft_in_place(std::vector<C64>& spectrum, std::size_t n);

// Lets go of the plans of long transforms (a take's), which hold megabytes of tables each; a
// thread executing one keeps it until it is done. The next long transform plans afresh.
void release_long_plans();

// ---- interpolation ----------------------------------------------------------------------------

// The Kaiser-windowed sinc (β 8.6, half-width 32 input samples) tabulated at 512 points per
// sample: 16 386 values, built once per process on first use by whichever thread comes first.
std::span<const double> kernel();

// The band-limited value of `signal` at fractional position t (samples), with the cutoff c
// (0 < c ≤ 1) as a fraction of the signal's Nyquist frequency. 0 when no sample lies within
// 32 / c of t.
double sinc_at(std::span<const double> signal, double t, double cutoff);
// `count` samples read at start, start + step, …; a step above 1 lowers the cutoff to 1 / step so
// that a lower output rate does not alias.
std::vector<double> resample(std::span<const double> signal, double start, double step, std::size_t count);
// The same samples in the signal's own storage, without a second copy of a long signal: in place
// when the step is positive and the storage's capacity holds `count` samples.
void resample_in_place(std::vector<double>& signal, double start, double step, std::size_t count);

// ---- timing -----------------------------------------------------------------------------------

// The delay of b relative to a in samples (positive when b lags a), within ±max_lag (cut to
// n/2 − 1 for the transform length n), refined on 201 points of the exact band-limited
// correlation around the best integer lag; a tie goes to the larger lag.
double gcc_phat(std::span<const double> a, std::span<const double> b, std::size_t max_lag);

// A reference signal's transform, made once for every recording it is sought in: the signal's
// length, the transform length n, its bins from bin `first` on (all n/2 + 1 of them, or those of
// one band) and the largest power of all n/2 + 1.
struct ReferenceSpectrum {
  std::size_t length = 0;
  std::size_t n = 0;
  std::vector<C64> bins;
  double largest_power = 0.0;
  std::size_t first = 0;
};
ReferenceSpectrum reference_spectrum(std::span<const double> x, std::size_t n);
// The same holding only the bins `band_envelope` reads for the band f_lo..f_hi at this rate: a
// narrow chirp's transform takes a fraction of the memory.
ReferenceSpectrum band_reference(std::span<const double> x, std::size_t n, double f_lo, double f_hi, double rate);
// The same of a reference of `length` samples written as for `rfft_written`.
ReferenceSpectrum band_reference(std::size_t length, const SignalWriter& write, std::size_t n, double f_lo, double f_hi,
                                 double rate);
// The transform length of `band_envelope` and `deconvolve` for a recording and a reference of
// these lengths: the next power of two of their sum (at least 1).
std::size_t correlation_length(std::size_t recording, std::size_t reference);

// The envelope of y's band-limited response to the reference x between f_lo and f_hi (a Hann
// taper over the band), min(len y, n) samples; a pure delay of x peaks at about 1. All zeros when
// no bin lies inside the band.
std::vector<double> band_envelope(std::span<const double> y, std::span<const double> x, double f_lo, double f_hi,
                                  double rate);
// The same with the reference's transform made beforehand; one of another length than
// `correlation_length` gives for y and the reference, or without the band's bins, is a
// programming error (fatal "FFT lengths").
std::vector<double> band_envelope(std::span<const double> y, const ReferenceSpectrum& x, double f_lo, double f_hi,
                                  double rate);

struct Peak {
  double position = 0.0;  // fractional sample index
  double height = 0.0;    // interpolated peak value
  double pnr_db = 0.0;    // against the rms from 12 ms to 2 ms before the peak; 0 without noise window
};

// The first local maximum within [first, end) (index 0 and the last sample excluded) that comes
// within 10 dB of the window's largest value, refined by a parabola. Nothing when the window is
// empty or holds no such maximum.
std::optional<Peak> first_peak(std::span<const double> envelope, std::size_t first, std::size_t end, double rate);

// A band envelope kept only where a search for peaks in chosen windows reads it: a take's timing
// marks are sought in a few windows of a second or less, and the whole envelope is as large as
// the take.
class SearchEnvelope {
 public:
  // The peak `first_peak` finds in the whole envelope, for one of the windows the envelope was
  // made for (a window inside one of them will do, at the same rate); any other is a programming
  // error (fatal "envelope stretches").
  std::optional<Peak> first_peak(std::size_t first, std::size_t end, double rate) const;

 private:
  friend SearchEnvelope band_envelope(std::span<const double> y, const ReferenceSpectrum& x, double f_lo, double f_hi,
                                      double rate, std::span<const std::pair<std::size_t, std::size_t>> windows);
  std::size_t size_ = 0;  // the whole envelope's
  std::vector<std::pair<std::size_t, std::vector<double>>> parts_;  // the first sample of each, and its values
};
// `band_envelope` kept for the windows [first, end) of the searches to come.
SearchEnvelope band_envelope(std::span<const double> y, const ReferenceSpectrum& x, double f_lo, double f_hi,
                             double rate, std::span<const std::pair<std::size_t, std::size_t>> windows);

// ---- deconvolution and filtering ---------------------------------------------------------------

// The impulse response of recording y to reference x, min(len y, n) samples: Y × conj(X) /
// (|X|² + ε) with ε = 1e-6 × the largest |X|², weighted per bin by weight(frequency) and moved
// `advance` samples earlier (fractional advances allowed).
std::vector<double> deconvolve(std::span<const double> y, std::span<const double> x,
                               const std::function<double(double)>& weight, double rate, double advance);
// The same with the reference's transform made beforehand, as for `band_envelope`. A band
// reference serves where the weight is nothing outside its band: its other bins count as weighted
// to nothing. Only the first `head` samples are made where fewer are wanted.
std::vector<double> deconvolve(std::span<const double> y, const ReferenceSpectrum& x,
                               const std::function<double(double)>& weight, double rate, double advance,
                               std::size_t head = std::numeric_limits<std::size_t>::max());

// Frees the buffers this thread's band envelopes and deconvolutions keep between takes: a thread
// calls it once its takes are analysed, so that a long-lived thread does not hold them between runs.
void release_scratch();

// The signal passed through a complex response: `response` gets the bin frequencies of a
// transform of twice the signal's length (rounded up to a power of two) and returns one gain per
// frequency. The result has the signal's length.
std::vector<double> filtered(std::span<const double> signal, double rate,
                             const std::function<std::vector<C64>(std::span<const double>)>& response);

}  // namespace measure::dsp
