#pragma once

#include <mutex>

namespace tibbly::platform::linux_desktop {

// A shared library opened the first time one of its functions is asked for, not when the program
// starts: libraries only an import or an update needs stay off the start's path.
class OnDemandLibrary {
 public:
  constexpr explicit OnDemandLibrary(const char* soname) : soname_(soname) {}
  OnDemandLibrary(const OnDemandLibrary&) = delete;
  OnDemandLibrary& operator=(const OnDemandLibrary&) = delete;

  // The named function, or null when the library or the function cannot be loaded; each such
  // failure is logged once.
  void* function(const char* name);
  // Whether the library could be opened (opens it when it is not yet).
  bool available();

 private:
  const char* soname_;
  std::once_flag opened_;
  void* handle_ = nullptr;
};

}  // namespace tibbly::platform::linux_desktop
