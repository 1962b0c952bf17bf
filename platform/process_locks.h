// Process-wide locks, one per kind of handle. They stand in for the named
// semaphores of the original design: one lock shared by every flash context
// (and one by every load image) of the process. They are not shared across
// processes, so a crashed process can never leave another one blocked.
#pragma once

#include <mutex>

namespace torv::platform {

// Guards the parameter copies and progress rings of all flash contexts.
std::mutex& flashContextLock();
// Guards the progress rings of all load images.
std::mutex& loadImageLock();

} // namespace torv::platform
