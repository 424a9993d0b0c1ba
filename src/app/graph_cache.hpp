// The curves of the measurement graphs that cost most to compute, kept by the application
// between passes until the results or the prediction's inputs change. UI thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "app/measure/predict.hpp"
#include "app/measure/predicted.hpp"
#include "app/measure/results.hpp"
#include "design/model.hpp"
#include "products/shared_eq.hpp"

namespace app::measure_view {

// What the graph area keeps between passes so that it recomputes a curve only when what it is
// made from changes: the keys hold the recordings, so a key never matches newer results.
class GraphCache {
 public:
  // The prediction of one recording: its equaliser pair, its level factors and sub settings.
  struct Record {
    EqPair pair;
    double sub_factor = 1.0;
    double head_factor = 1.0;
    model::Adjustments adjustments;
    friend bool operator==(const Record&, const Record&) = default;
  };

  // The whole response of `results` for both sides (no side) or one side, on `grid`.
  const std::optional<std::vector<double>>& whole(const measurement::Results& results,
                                                  std::optional<measurement::Side> side,
                                                  const std::vector<double>& grid);
  // `whole` moved by the mean ratio of the records' equalisers now over those measured.
  const std::vector<double>& predicted(const measurement::Results& results, std::span<const double> whole,
                                       std::span<const Record> records,
                                       const std::shared_ptr<const shared_eq::Sections>& sections,
                                       const std::vector<double>& grid);

  measurement::AnechoicCurves anechoic;

 private:
  struct Key {
    std::vector<measurement::Recording> recordings;
    std::uint64_t generation = 0;
    std::optional<measurement::Side> side;
    std::vector<double> grid;
    bool operator==(const Key&) const = default;
  };
  static Key key_of(const measurement::Results& results, std::optional<measurement::Side> side,
                    const std::vector<double>& grid);

  struct Whole {
    Key key;
    std::optional<std::vector<double>> curve;
  };
  std::vector<Whole> wholes_;  // a few: raw and final results, each side and both
  struct Predicted {
    Key key;
    std::vector<double> whole;
    std::vector<Record> records;
    std::shared_ptr<const shared_eq::Sections> sections;
    std::vector<double> curve;
  };
  std::optional<Predicted> predicted_;
};

}  // namespace app::measure_view
