#include "shell/libraries/on_demand_library.h"

#include <dlfcn.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLibraries, "tibbly.libraries")

namespace tibbly::libraries {

bool OnDemandLibrary::available() {
  std::call_once(opened_, [this] {
    // Local: its symbols must not stand in for anybody else's.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      qCWarning(lcLibraries).noquote() << "unable to load" << soname_ << ":" << (why ? why : "unknown error");
    }
  });
  return handle_ != nullptr;
}

void* OnDemandLibrary::function(const char* name) {
  if (!available()) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (!found) qCWarning(lcLibraries).noquote() << soname_ << "has no" << name;
  return found;
}

}  // namespace tibbly::libraries
