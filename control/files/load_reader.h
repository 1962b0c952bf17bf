// The reader thread of a load image: it has the whole file read into the file
// buffer, builds the image record by record and reports each stage, checking
// its message queue before every step so that a close request ends it at
// once, even in the middle of a large file. While a fetch thread reads the
// file, the reader already converts the records that have arrived; the stages
// are reported in the same order as if the file had been read first.
#pragma once

#include "control/files/load_handle.h"

#include <memory>

namespace torv::loadfile {

// The thread's body. It keeps its own reference to the handle until it ends.
void runReader(std::shared_ptr<LoadHandle> handle);

} // namespace torv::loadfile
