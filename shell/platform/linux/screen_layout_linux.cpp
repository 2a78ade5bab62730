#include "shell/platform/native.h"

namespace tibbly::platform {

PhysicalLayout nativePhysicalLayout() { return PhysicalLayout::OriginsKept; }

}  // namespace tibbly::platform
