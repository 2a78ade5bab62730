#include "shell/platform/linux/on_demand_library.h"

#include <dlfcn.h>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLibraries, "tibbly.libraries")

namespace tibbly::platform::linux_desktop {

bool OnDemandLibrary::available() {
  std::call_once(opened_, [this] {
    // Local: its symbols must not stand in for anybody else's.
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
      const char* why = ::dlerror();
      qCWarning(lcLibraries).noquote() << QStringLiteral("unable to load %1: %2")
                                              .arg(QString::fromLatin1(soname_),
                                                   QString::fromLocal8Bit(why ? why : "unknown error"));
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

}  // namespace tibbly::platform::linux_desktop
