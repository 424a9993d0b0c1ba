// A disk that fills up under the file being written: while a limit lives, no file of this process
// grows past its size, and a write that would goes as far as the limit and then fails, as it does
// on a full disk. It holds for the whole process, every thread: keep it around the step under
// test only.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>

namespace test_support {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    // Uncaught, the signal past the limit ends the process; caught, the write fails (EFBIG).
    struct sigaction caught {};
    caught.sa_handler = [](int) {};
    ::sigaction(SIGXFSZ, &caught, &handler_before_);
    rlimit limited = before_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::sigaction(SIGXFSZ, &handler_before_, nullptr);
  }

 private:
  rlimit before_{};
  struct sigaction handler_before_ {};
};

}  // namespace test_support
