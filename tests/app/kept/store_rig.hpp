// Reaches into the kept measurements' store where a test must act inside one of its saves.
#pragma once

#include <future>
#include <utility>

#include "app/kept/kept.hpp"

namespace app::kept {

struct StoreRig {
  Store& store;

  // The probe of every save asked after this: it makes a step fail, or acts between two.
  void probe_saves(SaveProbe probe) {
    store.ask([held = store.probe_, probe = std::move(probe)] { *held = probe; });
  }
  // Keeps the thread busy, reading, until `go` is set, as a long load would.
  void hold(std::shared_future<void> go) {
    store.ask([go = std::move(go)] { go.wait(); }, Store::Touch::Reads);
  }
};

}  // namespace app::kept
