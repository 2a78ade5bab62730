#include "shell/memory/freed_memory.h"

#include <cstdlib>  // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under a sanitizer its own allocator owns the heap, and glibc's is never set up. Trimming glibc's
// then sets it up from whichever thread asks first, and two worker threads doing so at once leave
// it counting one thread too few: the second to exit ends the process.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TIBBLY_FOREIGN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TIBBLY_FOREIGN_ALLOCATOR 1
#endif
#endif

namespace tibbly::memory {

bool glibcAllocatorInUse() {
#if defined(__GLIBC__) && !defined(TIBBLY_FOREIGN_ALLOCATOR)
  return true;
#else
  return false;
#endif
}

void returnFreedMemory() {
#if defined(__GLIBC__) && !defined(TIBBLY_FOREIGN_ALLOCATOR)
  malloc_trim(0);
#endif
}

void keepLargeBlocksMapped(int bytes) {
#if defined(__GLIBC__) && !defined(TIBBLY_FOREIGN_ALLOCATOR)
  mallopt(M_MMAP_THRESHOLD, bytes);
#else
  (void)bytes;
#endif
}

}  // namespace tibbly::memory
