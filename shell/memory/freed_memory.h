#pragma once
// Handing memory the program has freed back to the system, and keeping large blocks in mappings
// of their own so that freeing them returns them whole.

namespace tibbly::memory {

// Whether glibc's allocator is the one in use, so that the calls below do something. Not under a
// sanitizer, whose own allocator owns the heap.
bool glibcAllocatorInUse();

// Gives back the free pages the allocator keeps after a burst of large allocations (cutting an
// atlas, decoding a preview). Safe from any thread. Does nothing where glibc's allocator is not
// the one in use.
void returnFreedMemory();

// Blocks from `bytes` up get a mapping of their own. Called once, early, on the main thread.
void keepLargeBlocksMapped(int bytes);

}  // namespace tibbly::memory
