// The benchmark programs' entry point. Without options of its own it is the library's usual main.
// With --smallest_once it runs each benchmark once, at the first (smallest) size it declares, and
// fails when one reports an error: CI runs every benchmark this way, so that one that no longer
// works fails there, while the timed runs stay with whoever measures.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view SMALLEST_ONCE = "--smallest_once";

// Passes the runs on to the console and remembers whether any reported an error.
class Checking : public benchmark::ConsoleReporter {
 public:
  // Plain text: the runs are read in a test's log, not on a terminal.
  Checking() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) failed_ = true;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// A part of a benchmark's name that is one of its sizes ("4096", "grid:527") rather than what it
// measures or how it is timed ("real_time", "manual_time").
bool is_size(std::string_view part) {
  if (const auto colon = part.find(':'); colon != std::string_view::npos) part.remove_prefix(colon + 1);
  if (part.empty()) return false;
  for (const char c : part) {
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-') return false;
  }
  return true;
}

// The benchmark's name without its sizes: every size of a benchmark shares it. A template's
// arguments may hold a '/', so the name is split only outside angle brackets.
std::string family(std::string_view name) {
  std::string out;
  std::string part;
  int depth = 0;
  const auto flush = [&] {
    if (!is_size(part)) out += (out.empty() ? "" : "/") + part;
    part.clear();
  };
  for (const char c : name) {
    if (c == '<') ++depth;
    if (c == '>') --depth;
    if (c == '/' && depth == 0) {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return out;
}

std::string escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (std::strchr(R"(\^$.|?*+()[]{})", c) != nullptr) out += '\\';
    out += c;
  }
  return out;
}

// The names the program declares, in the order it declares them.
std::vector<std::string> listed() {
  std::ostringstream names;
  benchmark::ConsoleReporter lister;
  lister.SetOutputStream(&names);
  lister.SetErrorStream(&names);
  benchmark::RunSpecifiedBenchmarks(&lister);
  std::vector<std::string> out;
  std::istringstream lines(names.str());
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) out.push_back(line);
  }
  return out;
}

int smallest_once(const char* program) {
  std::string list_flag = "--benchmark_list_tests=true";
  std::vector<char*> listing{const_cast<char*>(program), list_flag.data()};
  int count = static_cast<int>(listing.size());
  benchmark::Initialize(&count, listing.data());
  std::set<std::string> seen;
  std::string filter;
  for (const auto& name : listed()) {
    if (!seen.insert(family(name)).second) continue;
    filter += (filter.empty() ? "^(" : "|") + escaped(name);
  }
  if (filter.empty()) {
    std::cerr << program << ": no benchmark declared\n";
    return 1;
  }
  filter += ")$";

  std::string unlist = "--benchmark_list_tests=false";
  std::string quick = "--benchmark_min_time=0";
  std::string only = "--benchmark_filter=" + filter;
  std::vector<char*> running{const_cast<char*>(program), unlist.data(), quick.data(), only.data()};
  count = static_cast<int>(running.size());
  benchmark::Initialize(&count, running.data());
  Checking reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return reporter.failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1] == SMALLEST_ONCE) return smallest_once(argv[0]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
