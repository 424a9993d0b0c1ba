// Files for tests: a private folder per test, removed with its content, and whole-file reads and
// writes.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace test_support {

// A new empty folder under the system's temporary folder, removed with everything in it when
// the object goes.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "velamo-test") {
    const auto base = std::filesystem::temp_directory_path() / std::string(prefix);
    std::string pattern = base.string() + "-XXXXXX";
    // A test without its folder cannot go on: the exception fails the test that asked.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::filesystem::filesystem_error("mkdtemp", base,
                                              std::error_code(errno, std::generic_category()));
    path_ = pattern;
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return path_ / p; }

 private:
  std::filesystem::path path_;
};

// The folder of hand-written fixture files (tests/fixtures in the source tree).
inline std::filesystem::path fixtures() { return VELAMO_TEST_FIXTURES; }

// The whole file; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file whole, making its folder first.
inline void write_file(const std::filesystem::path& file, std::string_view content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

}  // namespace test_support
