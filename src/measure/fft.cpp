// FFTW behind the transforms of measure::dsp. Plans are made once per length and direction (with
// FFTW_ESTIMATE, which leaves the planning arrays untouched) and executed with FFTW's new-array
// calls, which are safe on several threads at once. Short transforms are many and their plans
// small: each thread keeps its own map of those in front of the shared registry, so looking one up
// never contends. A long transform's plan holds tables of megabytes: it is shared by whoever
// executes it, and the registry lets go of it when a run or a load ends.
#include <fftw3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "measure/dsp.hpp"
#include "process/crash.hpp"

namespace measure::dsp {

static_assert(sizeof(C64) == sizeof(fftw_complex) && std::is_standard_layout_v<C64>,
              "the complex bins are handed to FFTW as they are");

namespace {

enum class Kind : std::uint8_t { RealForward, RealInverse };

struct Key {
  Kind kind;
  std::size_t n;
  friend auto operator<=>(const Key&, const Key&) = default;
};

struct KeyHash {
  std::size_t operator()(const Key& k) const { return (k.n << 2) ^ static_cast<std::size_t>(k.kind); }
};

struct FreeBuffer {
  void operator()(void* p) const { fftw_free(p); }
};

// From this length on a plan is let go by `release_long_plans`; a take's transforms are 2^20 to 2^22.
constexpr std::size_t LONG = std::size_t{1} << 16;

using Plan = std::shared_ptr<std::remove_pointer_t<fftw_plan>>;

// Every plan in use. Planning is serialised here and by FFTW's own thread-safe planner (which
// also guards destroying a plan), which other users of FFTW in the process may call too.
class Registry {
 public:
  Registry() { fftw_make_planner_thread_safe(); }
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  Plan get(Key key) {
    std::lock_guard lock(mutex_);
    if (auto it = plans_.find(key); it != plans_.end()) return it->second;
    const int n = static_cast<int>(key.n);
    // Planning arrays of FFTW's own alignment: executions use arrays of the same alignment.
    // Real transforms run in place in the bins' own storage (n/2 + 1 complex values hold the n
    // padded samples), so a transform needs one buffer rather than two.
    std::unique_ptr<fftw_complex, FreeBuffer> bins(fftw_alloc_complex(key.n / 2 + 1));
    auto* real = reinterpret_cast<double*>(bins.get());
    fftw_plan plan = nullptr;
    switch (key.kind) {
      case Kind::RealForward:
        plan = fftw_plan_dft_r2c_1d(n, real, bins.get(), FFTW_ESTIMATE);
        break;
      case Kind::RealInverse:
        plan = fftw_plan_dft_c2r_1d(n, bins.get(), real, FFTW_ESTIMATE);
        break;
    }
    crash::check(plan != nullptr, "FFT lengths");
    return plans_.emplace(key, Plan(plan, fftw_destroy_plan)).first->second;
  }

  void release_long() {
    std::map<Key, Plan> released;
    {
      std::lock_guard lock(mutex_);
      for (auto it = plans_.begin(); it != plans_.end();) {
        if (it->first.n >= LONG) {
          released.insert(plans_.extract(it++));
        } else {
          ++it;
        }
      }
    }
    // Destroyed here, outside the lock, unless a thread still executes one: that thread's copy
    // destroys it when it is done.
  }

 private:
  std::mutex mutex_;
  std::map<Key, Plan> plans_;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

Plan plan(Kind kind, std::size_t n) {
  crash::check(n > 0 && n <= static_cast<std::size_t>(INT32_MAX), "FFT lengths");
  const Key key{kind, n};
  if (n >= LONG) return registry().get(key);
  thread_local std::unordered_map<Key, Plan, KeyHash> mine;
  if (auto it = mine.find(key); it != mine.end()) return it->second;
  return mine.emplace(key, registry().get(key)).first->second;
}

// FFTW needs the arrays of an execution aligned as those of the planning. Ordinary allocations
// are on this machine; an array that is not goes through an aligned copy.
bool aligned(const void* p) { return fftw_alignment_of(static_cast<double*>(const_cast<void*>(p))) == 0; }

fftw_complex* as_fftw(C64* p) { return reinterpret_cast<fftw_complex*>(p); }

}  // namespace

std::vector<C64> rfft(std::span<const double> signal, std::size_t n) {
  std::vector<C64> bins;
  rfft_into(signal, n, bins);
  return bins;
}

void rfft_into(std::span<const double> signal, std::size_t n, std::vector<C64>& bins) {
  rfft_written(
      signal.size(), [signal](std::span<double> out) { std::copy_n(signal.begin(), out.size(), out.begin()); }, n, bins);
}

void rfft_written(std::size_t length, const SignalWriter& write, std::size_t n, std::vector<C64>& bins) {
  if (n == 0) {
    bins.assign(1, C64{});
    return;
  }
  bins.resize(n / 2 + 1);
  auto* real = reinterpret_cast<double*>(bins.data());
  const std::size_t used = std::min(length, n);
  write(std::span<double>(real, used));
  std::fill(real + used, real + 2 * bins.size(), 0.0);
  const Plan p = plan(Kind::RealForward, n);
  if (aligned(bins.data())) {
    fftw_execute_dft_r2c(p.get(), real, as_fftw(bins.data()));
    return;
  }
  std::unique_ptr<fftw_complex, FreeBuffer> copy(fftw_alloc_complex(bins.size()));
  std::copy(bins.begin(), bins.end(), reinterpret_cast<C64*>(copy.get()));
  fftw_execute_dft_r2c(p.get(), reinterpret_cast<double*>(copy.get()), copy.get());
  std::copy_n(reinterpret_cast<const C64*>(copy.get()), bins.size(), bins.begin());
}

std::vector<double> irfft_head(std::vector<C64> spectrum, std::size_t n, std::size_t count) {
  return irfft_head_into(spectrum, n, count);
}

std::vector<double> irfft_head_into(std::vector<C64>& spectrum, std::size_t n, std::size_t count) {
  const auto samples = irfft_in_place(spectrum, n);
  return std::vector<double>(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(std::min(count, n)));
}

std::span<const double> irfft_in_place(std::vector<C64>& spectrum, std::size_t n) {
  if (n == 0) {
    crash::check(spectrum.size() == 1, "FFT lengths");
    return {};
  }
  crash::check(spectrum.size() == n / 2 + 1, "FFT lengths");
  // A real signal's DC and Nyquist bins are real.
  spectrum.front().im = 0.0;
  spectrum.back().im = 0.0;
  const Plan p = plan(Kind::RealInverse, n);
  auto* real = reinterpret_cast<double*>(spectrum.data());
  if (aligned(spectrum.data())) {
    fftw_execute_dft_c2r(p.get(), as_fftw(spectrum.data()), real);
  } else {
    std::unique_ptr<fftw_complex, FreeBuffer> copy(fftw_alloc_complex(spectrum.size()));
    std::copy(spectrum.begin(), spectrum.end(), reinterpret_cast<C64*>(copy.get()));
    fftw_execute_dft_c2r(p.get(), copy.get(), reinterpret_cast<double*>(copy.get()));
    std::copy_n(reinterpret_cast<const double*>(copy.get()), n, real);
  }
  return {real, n};
}

std::vector<double> irfft(std::vector<C64> spectrum, std::size_t n) { return irfft_head(std::move(spectrum), n, n); }

void release_long_plans() { registry().release_long(); }

}  // namespace measure::dsp
