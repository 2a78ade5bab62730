#include "shell/memory/freed_memory.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace tibbly::memory {
namespace {

long residentKiB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Many small blocks freed below one that is still in use: the allocator keeps their pages until
// it is asked to give them back.
TEST(FreedMemory, PagesFreedInTheMiddleOfTheHeapGoBackToTheSystem) {
  if (!glibcAllocatorInUse()) GTEST_SKIP() << "not glibc's allocator";
  constexpr size_t kBlocks = 16384, kBlock = 4000;  // about 64 MB, each far below the mapping size
  std::vector<char*> blocks(kBlocks);
  for (auto& b : blocks) {
    b = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(b, nullptr);
    std::memset(b, 0x5a, kBlock);
  }
  for (size_t i = 0; i + 1 < kBlocks; ++i) std::free(blocks[i]);  // the last one pins the heap's top
  const long before = residentKiB();
  returnFreedMemory();
  const long after = residentKiB();
  std::free(blocks.back());
  EXPECT_LT(after, before - 32 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
}

// Worker threads that each free a large buffer, then all return freed memory at the same moment
// and exit. The first return of a process's life is the one that can go wrong, so each round is
// a fresh process.
void workersReturnMemoryAtOnce() {
  constexpr int kWorkers = 8;
  std::atomic<int> waiting{kWorkers};
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) {
    workers.emplace_back([&waiting] {
      auto rows = std::make_unique<char[]>(1 << 20);  // a decoding buffer's worth, freed again
      rows[0] = 1;
      rows.reset();
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      returnFreedMemory();
    });
  }
  for (auto& w : workers) w.join();
}

// Previews and atlases are cut on worker threads that come and go, each returning what it freed.
// However many do so at once, and whichever allocator the build uses, none of them may end the
// process when it exits.
TEST(FreedMemory, WorkersReturningMemoryAtOnceAndExitingEndNothing) {
  for (int round = 0; round < 40; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      workersReturnMemoryAtOnce();
      returnFreedMemory();  // and once more from the main thread
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round << ": status " << status;
  }
}

}  // namespace
}  // namespace tibbly::memory
