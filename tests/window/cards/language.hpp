// The interface language for one test, put back to French (the process default) at its end.
#pragma once

#include "text/i18n.hpp"

namespace cards_test {

struct Language {
  explicit Language(i18n::Lang lang = i18n::Lang::En) { i18n::set_current(lang); }
  ~Language() { i18n::set_current(i18n::Lang::Fr); }
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
};

}  // namespace cards_test
