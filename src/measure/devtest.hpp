// The command-line measurement test, run instead of the application by "--mesure-test".
#pragma once

#include <string>
#include <vector>

namespace measure::devtest {

// Runs the test with its own options (the arguments without the program name and the switch)
// and gives the process exit status.
int main(const std::vector<std::string>& args);

}  // namespace measure::devtest
