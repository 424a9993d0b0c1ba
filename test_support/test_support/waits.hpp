// How long a test waits for work on other threads (a measurement, a proposal, a restore) before it
// calls it a hang.
#pragma once

#include <chrono>

namespace test_support {

// The bound times nothing (speed is the benchmarks'): it only turns a hang into a failure. Under the
// sanitizers, with every test program running at once on a loaded machine, one measured position
// has taken over two minutes, so the bound stands far above any honest wait.
inline constexpr std::chrono::seconds HANG_BOUND{600};

}  // namespace test_support
