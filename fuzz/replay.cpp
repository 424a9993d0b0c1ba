// Feeds every fuzz target the inputs kept for it, as libFuzzer would feed one input:
//   fuzz_replay <corpus folder> [target...]
// reads each file under <corpus folder>/<target> (every target when none is named) and hands its
// bytes to the target. A target fails the run by aborting or by a sanitizer's report; a target
// with no inputs fails it too, since it would then check nothing. The targets' scratch files go
// to a temporary folder of this run, removed at its end however the targets ended.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "replay.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file()) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The input in a buffer of exactly its size, so that a read past its end is one the sanitizer sees.
std::vector<std::uint8_t> bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of this run for what the targets write, in place of the system's temporary folder.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "velamo-fuzz-replay-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "fuzz_replay: no temporary folder\n";
      std::exit(1);
    }
    path_ = pattern;
    ::setenv("TMPDIR", path_.c_str(), 1);
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

 private:
  fs::path path_;
};

// Every target named (all when none is) fed its inputs; 1 when one had none.
int replay(const fs::path& corpus, const std::vector<std::string_view>& named) {
  int empty = 0;
  for (const auto& target : fuzz_replay::targets()) {
    if (!named.empty() && std::find(named.begin(), named.end(), target.name) == named.end()) continue;
    const auto inputs = inputs_of(corpus / target.name);
    if (inputs.empty()) {
      std::cerr << target.name << ": no inputs in " << (corpus / target.name).string() << "\n";
      ++empty;
      continue;
    }
    for (const auto& input : inputs) {
      // Named before it runs: a target that fails aborts the program.
      std::cout << target.name << " " << input.lexically_relative(corpus).string() << std::endl;
      const auto bytes = bytes_of(input);
      target.entry(bytes.data(), bytes.size());
    }
  }
  return empty == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: fuzz_replay <corpus folder> [target...]\n";
    return 2;
  }
  const fs::path corpus = argv[1];
  const std::vector<std::string_view> named(argv + 2, argv + argc);
  for (const auto name : named) {
    const auto all = fuzz_replay::targets();
    if (std::none_of(all.begin(), all.end(), [&](const auto& t) { return t.name == name; })) {
      std::cerr << "fuzz_replay: no target " << name << "\n";
      return 2;
    }
  }

  const Scratch scratch;
  // The targets run in a child: one that fails ends it by an abort or a sanitizer's exit, which
  // no destructor outlives, and this process still removes the scratch folder after it.
  const pid_t child = ::fork();
  if (child < 0) {
    std::cerr << "fuzz_replay: no process for the targets\n";
    return 1;
  }
  // exit, not _Exit: the leak check runs at the child's exit.
  if (child == 0) std::exit(replay(corpus, named));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  std::cerr << "fuzz_replay: the targets ended by signal " << WTERMSIG(status) << "\n";
  return 128 + WTERMSIG(status);
}
