// The program-wide host platform: set once at start-up, or by a test.
#include "platform/platform.h"

namespace kavsol {

namespace {
Platform* g_host = nullptr;
}

Platform& Host() { return *g_host; }

void SetHost(Platform* platform) { g_host = platform; }

Platform* HostIfSet() { return g_host; }

}  // namespace kavsol
