// A small disk for tests that need the file system to run out of room.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "test_support/files.hpp"

namespace kept_test {

// A small disk of the test's own, where the process may mount one (as root, or in a container
// that allows it); `mounted` is false elsewhere.
class SmallDisk {
 public:
  explicit SmallDisk(std::uint64_t bytes)
      : mounted_(::mount("velamo-test", at_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                         fmt::format("size={}", bytes).c_str()) == 0) {}
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  ~SmallDisk() {
    if (mounted_) ::umount2(at_.path().c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return at_.path(); }
  std::filesystem::path operator/(const std::filesystem::path& p) const { return at_ / p; }

  // Writes the file "filler" until about `left` bytes remain free.
  void fill_until(std::uint64_t left) const {
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(at_.path().c_str(), &disk), 0);
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    ASSERT_GT(free, left);
    std::ofstream out(at_ / "filler", std::ios::binary);
    const std::string block(1 << 16, 'x');
    for (std::uint64_t n = free - left; n > 0;) {
      const auto part = std::min<std::uint64_t>(n, block.size());
      out.write(block.data(), static_cast<std::streamsize>(part));
      n -= part;
    }
    ASSERT_TRUE(out.flush());
  }

 private:
  test_support::TempFolder at_;
  bool mounted_;
};

}  // namespace kept_test
