// Library load and version: the silent flag starts cleared when the library
// is loaded.
#include "control/core/progress.h"
#include "control/torvctl.h"

namespace {

__attribute__((constructor)) void libraryLoaded()
{
    torv::setSilentFlag(false);
}

} // namespace

extern "C" TORV_API uint32_t PRRGetVersion(void)
{
    return PRR_LIBRARY_VERSION;
}
