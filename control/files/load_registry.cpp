#include "control/files/load_handle.h"
#include "control/files/load_image_access.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace torv {
namespace loadfile {
namespace {

struct Registry {
    std::mutex lock;
    std::unordered_map<const LoadImage*, std::shared_ptr<LoadHandle>> live;
    uint32_t lastSerial = 0;
};

// Never destroyed: a program may exit with handles still open, and their
// reader threads must not see the registry torn down under them.
Registry& registry()
{
    alignas(Registry) static unsigned char storage[sizeof(Registry)];
    static Registry* instance = std::construct_at(reinterpret_cast<Registry*>(storage));
    return *instance;
}

} // namespace

void registerHandle(const std::shared_ptr<LoadHandle>& handle)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // The reader's "thread id" is a serial number of the process: nothing
    // addresses the thread by it.
    handle->record.readerThreadId = ++r.lastSerial;
    r.live.emplace(&handle->record, handle);
}

std::shared_ptr<LoadHandle> unregisterHandle(const LoadImage* image)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.live.find(image);
    if (it == r.live.end()) {
        return nullptr;
    }
    std::shared_ptr<LoadHandle> handle = std::move(it->second);
    r.live.erase(it);
    return handle;
}

std::shared_ptr<LoadHandle> findHandle(const LoadImage* image)
{
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.live.find(image);
    return it == r.live.end() ? nullptr : it->second;
}

} // namespace loadfile

namespace {

bool isComplete(loadfile::LoadHandle& handle)
{
    return std::atomic_ref<int32_t>(handle.record.status).load(std::memory_order_acquire) ==
           PRR_LOAD_COMPLETE;
}

} // namespace

int hexGetRange(const LoadImage* image, uint32_t& start, uint32_t& length)
{
    auto handle = loadfile::findHandle(image);
    if (!handle || !isComplete(*handle)) {
        return 1;
    }
    start = handle->record.imageStart;
    length = handle->record.imageLength;
    return 0;
}

const uint8_t* hexGetImage(const LoadImage* image)
{
    auto handle = loadfile::findHandle(image);
    if (!handle || !isComplete(*handle)) {
        return nullptr;
    }
    return handle->image.data();
}

} // namespace torv
