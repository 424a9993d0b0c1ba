#include "platform/memory.hpp"

#include <cstdlib>  // defines __GLIBC__ with the C library's headers

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::memory {

void return_large_blocks() {
#if defined(__GLIBC__)
  // A threshold set here stays put: the library no longer raises it to the size of each large
  // block freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void give_back() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace platform::memory
