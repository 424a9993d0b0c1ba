#include "measure/devtest.hpp"

#include <cstdio>

namespace measure::devtest {

int main(const std::vector<std::string>&) {
  std::fputs("the measurement test is not part of this build\n", stderr);
  return 1;
}

}  // namespace measure::devtest
