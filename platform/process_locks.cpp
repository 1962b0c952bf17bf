/*
 * Each function returns one function-local static mutex, created on its first call.
 */
#include "platform/process_locks.h"

namespace torv::platform {

std::mutex& flashContextLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex& loadImageLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace torv::platform
