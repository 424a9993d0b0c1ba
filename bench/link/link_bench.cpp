// Operations per second through the link to one emulated unit with no latency: a regression
// figure for the channels and the worker's own overhead. The reference in the same run is the
// same status read straight through the protocol client, without the link.
#include <benchmark/benchmark.h>

#include "link/demo.hpp"
#include "link/worker_run.hpp"

namespace {

using namespace amplink;
using namespace std::chrono_literals;

const std::vector<product::ProductRef>& catalogue() {
  static const auto built_in = product::build_catalogue({});
  return built_in;
}

void BM_StatusReadThroughTheLink(benchmark::State& state) {
  auto clock = std::make_shared<base::VirtualClock>();
  auto demo = demo::build_units(demo::select_products("tolve", catalogue()), {}, clock);
  LinkOptions options;
  options.clock = clock;
  options.scan_every = 10ms;
  // No status polls between the operations: only the operations are measured.
  auto link = Zev3Link::spawn(demo.backend, options);
  link.set_activity(true, false, true);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (link.state().devices.empty() && std::chrono::steady_clock::now() < deadline) {
    link.poll();
    std::this_thread::sleep_for(1ms);
  }
  if (link.state().devices.empty()) {
    state.SkipWithError("no unit connected");
    return;
  }
  auto handle = link.handle();
  const std::string path = link.state().devices.front().descriptor.path;
  for (auto _ : state) {
    auto ticket = handle.run(path, Op::ReadStatus{}, false);
    auto result = ticket->wait(5s);
    benchmark::DoNotOptimize(result);
    link.poll();
  }
  state.SetItemsProcessed(state.iterations());
  Zev3Link::shutdown(std::move(link), 4s);
}
BENCHMARK(BM_StatusReadThroughTheLink)->Unit(benchmark::kMicrosecond);

void BM_StatusReadStraightThroughTheClient(benchmark::State& state) {
  auto clock = std::make_shared<base::VirtualClock>();
  auto demo = demo::build_units(demo::select_products("tolve", catalogue()), {}, clock);
  ampwire::client::Zev3<ampwire::emulator::SharedEmulator> client(demo.units[0], ampwire::model::Model::Zev3_213,
                                                                   ampwire::client::Timing{}, *clock);
  for (auto _ : state) {
    auto status = client.read_status();
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StatusReadStraightThroughTheClient)->Unit(benchmark::kMicrosecond);

}  // namespace
