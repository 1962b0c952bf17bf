/*
 * Keeps the progress ring of a load image. writeLoadRecord fills the slot at writeIndex under the
 * process-wide load-image lock, posts one notice to the target with the lock released, then moves
 * writeIndex; nextLoadRecord hands out the slot at readIndex and moves that index.
 */
#include "control/files/load_progress.h"

#include "platform/process_locks.h"

#include <cstring>
#include <mutex>

namespace torv::loadfile {
namespace {

uint32_t nextIndex(uint32_t index)
{
    return index + 1 >= PRR_RING_SIZE ? 0 : index + 1;
}

} // namespace

void writeLoadRecord(LoadHandle& handle, int phase, int code, int percent, int scale, const char* text)
{
    LoadImage& image = handle.record;
    PRRNotifyTarget* target = image.notifyWindow;
    // With no target or once closing, neither the slot nor writeIndex changes.
    if (target == nullptr || handle.closing.load(std::memory_order_acquire)) {
        return;
    }
    {
        std::lock_guard lock(platform::loadImageLock());
        LoadProgressRecord& slot = image.progress[image.writeIndex % PRR_RING_SIZE];
        slot.phase = phase;
        slot.code = code;
        slot.percent = percent;
        slot.scale = scale;
        std::strncpy(slot.text, text, sizeof slot.text - 1);
        slot.text[sizeof slot.text - 1] = '\0';
    }
    // The lock is not held across the post, so a target that fetches at once can take it.
    target->post(target, image.notifyMessage, 0, 0);
    std::lock_guard lock(platform::loadImageLock());
    image.writeIndex = nextIndex(image.writeIndex % PRR_RING_SIZE);
}

LoadProgressRecord* nextLoadRecord(LoadImage& image)
{
    std::lock_guard lock(platform::loadImageLock());
    // Taking the index modulo PRR_RING_SIZE keeps any stored value inside the array.
    const uint32_t index = image.readIndex % PRR_RING_SIZE;
    image.readIndex = nextIndex(index);
    return &image.progress[index];
}

void stampFileTime(LoadImage& image, const std::tm& local)
{
    for (LoadProgressRecord& slot : image.progress) {
        // std::tm counts years from 1900 and months from 0; the slots hold the calendar year and a
        // month from 1 to 12.
        slot.fileYear = local.tm_year + 1900;
        slot.fileMonth = local.tm_mon + 1;
        slot.fileDay = local.tm_mday;
        slot.fileHour = local.tm_hour;
        slot.fileMinute = local.tm_min;
        slot.fileSecond = local.tm_sec;
    }
}

} // namespace torv::loadfile
