// Products and hand-made systems for the system tests, shaped like the maker's catalogue: a
// three-way FA253 monitor with its bass shelf on band 8, a one-output FA501 sub, and a few odd ones.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "products/product.hpp"
#include "products/speaker_system/speaker_system.hpp"

namespace system_test {

using speaker_system::DspModel;
using speaker_system::Way;

inline std::shared_ptr<product::Product> base_product(std::string id, std::string name, DspModel amp,
                                                      product::Role role, std::vector<Way> outputs) {
  auto p = std::make_shared<product::Product>();
  p->id = std::move(id);
  p->name = std::move(name);
  p->amp = amp;
  p->amps = {amp};
  p->role = role;
  p->name_patterns = {p->id};
  p->outputs = std::move(outputs);
  return p;
}

inline product::BassShelf shelf(std::uint8_t band) {
  product::BassShelf s;
  s.band = band;
  s.hz = 125;
  s.hz_range = std::pair(50.0, 300.0);
  s.q = 0.7;
  s.min_db = -6;
  s.max_db = 3;
  s.step_db = 0.5;
  return s;
}

// A three-way monitor: crossover 100 Hz at 24 dB/octave, no boost below 100 Hz, bands 8 and 9
// reserved, the bass shelf on band 8, rules of its own.
inline product::ProductRef tolve() {
  static const product::ProductRef p = [] {
    auto q = base_product("tolve", "Quellor Audio TOLVE", DspModel::Fa253, product::Role::Monitor,
                          {Way::Woofer, Way::Mid, Way::Tweeter});
    q->crossover = product::Crossover{100, 24};
    q->no_boost_below_hz = 100;
    q->reserved_bands = {8, 9};
    q->bass_shelf = shelf(8);
    q->rules = autoeq::Rules{};
    q->rules->max_hz = 400;
    return q;
  }();
  return p;
}

// Another monitor without crossover, shelf or rules.
inline product::ProductRef liossa() {
  static const product::ProductRef p = [] {
    auto q = base_product("liossa", "Quellor Audio LIOSSA", DspModel::Fa253, product::Role::Monitor,
                          {Way::Woofer, Way::Mid, Way::Tweeter});
    q->no_boost_below_hz = 35;
    q->reserved_bands = {9};
    return q;
  }();
  return p;
}

// A one-output sub: crossover 80 Hz at 24 dB/octave, no boost below 35 Hz, its shelf on band 8.
inline product::ProductRef sevenqx() {
  static const product::ProductRef p = [] {
    auto q = base_product("7qx", "Quellor Audio 7QX", DspModel::Fa501, product::Role::Sub, {Way::Sub});
    q->crossover = product::Crossover{80, 24};
    q->no_boost_below_hz = 35;
    q->reserved_bands = {8};
    q->bass_shelf = shelf(8);
    q->rules = autoeq::Rules{};
    q->rules_dry = autoeq::Rules{};
    q->rules_dry->max_hz = 150;
    return q;
  }();
  return p;
}

// A three-output sub on an FA123, without crossover or no-boost frequency.
inline product::ProductRef trio() {
  static const product::ProductRef p =
      base_product("trio", "Trio Sub", DspModel::Fa123, product::Role::Sub, {Way::Sub, Way::Sub, Way::Sub});
  return p;
}

// A sub whose profile names one output for a two-output amplifier.
inline product::ProductRef lopsided() {
  static const product::ProductRef p =
      base_product("lop", "Lopsided Sub", DspModel::Fa50x, product::Role::Sub, {Way::Sub});
  return p;
}

inline speaker_system::Output out(speaker_system::Side side, Way way, std::string driver) {
  return {side, way, std::move(driver)};
}

// A place of `model` with `n` outputs on one side, made from `p` (or of a speaker model when null).
inline speaker_system::Slot slot(std::string id, DspModel model, speaker_system::Side side, std::size_t n,
                                 product::ProductRef p = nullptr, Way way = Way::Woofer) {
  speaker_system::Slot s;
  s.id = id;
  s.model = model;
  s.product = std::move(p);
  for (std::size_t k = 1; k <= n; ++k) s.outputs.push_back(out(side, way, id + " " + std::to_string(k)));
  return s;
}

}  // namespace system_test
