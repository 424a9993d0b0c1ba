// A design check's notes as the tests compare them: each its English text behind "W " for a
// warning or "I " for a plain note.
#pragma once

#include <string>
#include <vector>

#include "design/model.hpp"

namespace design_test {

inline std::vector<std::string> english(const std::vector<model::Diagnostic>& notes) {
  std::vector<std::string> out;
  for (const auto& n : notes) out.push_back((n.warning ? "W " : "I ") + n.message.en);
  return out;
}

}  // namespace design_test
