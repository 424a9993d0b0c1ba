// The interface language for one test, put back to the one before it at the test's end, so that
// no test leaves its language to the next.
#pragma once

#include <cstdint>

#include "text/i18n.hpp"

namespace test_support {

class Language {
 public:
  explicit Language(i18n::Lang lang = i18n::Lang::En) : was_(i18n::current()) { i18n::set_current(lang); }
  ~Language() { i18n::set_current(static_cast<i18n::Lang>(was_)); }
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;

 private:
  std::uint8_t was_;
};

}  // namespace test_support
