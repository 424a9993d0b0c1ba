// How the program's memory goes back to the system. A measurement works on buffers as long as a
// whole take, tens of MB each; the C library keeps freed memory for the allocations to come, and
// after the first such buffer it would keep them all, so that the program would hold its largest
// measurement's working memory for the rest of its life.
#pragma once

namespace platform::memory {

// From now on, blocks of 128 KiB or more go back to the system as soon as they are freed.
void return_large_blocks();

// Returns the freed pages the allocator still holds to the system; nothing where it cannot.
void give_back();

}  // namespace platform::memory
