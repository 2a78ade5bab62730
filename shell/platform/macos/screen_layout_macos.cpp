#include "shell/platform/native.h"

namespace tibbly::platform {

PhysicalLayout nativePhysicalLayout() { return PhysicalLayout::EdgesJoined; }

}  // namespace tibbly::platform
