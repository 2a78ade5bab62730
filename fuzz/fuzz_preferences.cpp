// settings.json bytes opened by the preferences store: whatever the file holds, opening never
// fails on its content, and what the store saves opens again as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "shell/preferences/store.h"

using tibbly::preferences::PreferencesStore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = tibbly::fuzz::writeScratchFile("settings.json", data, size);
  {
    auto store = PreferencesStore::open(path);
    if (!store) std::abort();  // content alone is never a reason to fail
    (void)(*store)->get("language");
    (*store)->set("fuzz", 1);
    if (!(*store)->save()) std::abort();
    const auto saved = (*store)->entries();

    auto again = PreferencesStore::open(path);
    if (!again || (*again)->movedAside()) std::abort();  // a saved file always reads back
    if ((*again)->entries().size() != saved.size()) std::abort();
  }
  tibbly::fuzz::emptyScratch();
  return 0;
}
