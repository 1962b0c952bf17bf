// The progress ring of a load image: the reader thread writes one record per
// stage and announces it to the notify target; the caller fetches one record
// per notice. The process-wide load-image lock guards the slots and the two
// ring indices, and is held only while one slot is filled or one index moves.
#pragma once

#include "control/files/load_handle.h"
#include "control/torvctl.h"

#include <ctime>

namespace torv::loadfile {

// Fills the slot at writeIndex, announces it (one post to the target) and
// advances writeIndex. Nothing is written without a target, nor once the
// handle is closing.
void writeLoadRecord(LoadHandle& handle, int phase, int code, int percent, int scale, const char* text);

// The slot at readIndex; readIndex advances (after 999 comes 0).
LoadProgressRecord* nextLoadRecord(LoadImage& image);

// Stores the file time (local calendar fields) into every slot.
void stampFileTime(LoadImage& image, const std::tm& local);

} // namespace torv::loadfile
