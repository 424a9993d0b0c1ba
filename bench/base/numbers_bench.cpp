// The shortest decimal text of a double against the library's own shortest form (the reference):
// `plain` adds only the fixed-notation rule, so the ratio should stay near 1.
#include <benchmark/benchmark.h>

#include <charconv>
#include <vector>

#include "base/numbers.hpp"

namespace {

std::vector<double> values() {
  std::vector<double> v;
  for (int i = 0; i < 1024; ++i) v.push_back((i - 512) * 0.37 + i * 1e-3);
  return v;
}

void BM_Reference_ToChars(benchmark::State& state) {
  auto v = values();
  char buf[64];
  for (auto _ : state)
    for (double d : v) benchmark::DoNotOptimize(std::to_chars(buf, buf + sizeof buf, d));
}
BENCHMARK(BM_Reference_ToChars);

void BM_Plain(benchmark::State& state) {
  auto v = values();
  for (auto _ : state)
    for (double d : v) benchmark::DoNotOptimize(base::plain(d));
}
BENCHMARK(BM_Plain);

}  // namespace
