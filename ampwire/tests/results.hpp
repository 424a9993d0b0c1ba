// Results as the tests compare and print them: the error's own display text, or a fixed word for
// success.
#pragma once

#include <string>

#include "ampwire/error.hpp"

namespace ampwire::fake {

template <class T>
std::string error_text(const error::Result<T>& r) {
  return r ? std::string("(no error)") : r.error().display();
}

inline std::string text(const error::Result<void>& r) { return r ? "ok" : r.error().display(); }

}  // namespace ampwire::fake
