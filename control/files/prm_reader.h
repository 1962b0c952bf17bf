// The PRM reader over lines from any source: PRRReadPRM gives it a file's
// lines; text already in memory is read the same way.
#pragma once

#include "control/files/prm_lines.h"
#include "control/files/prm_record.h"

namespace torv::prm {

// The record read from `lines`, or null when the source cannot be read, a
// line's rule fails the read or memory runs out. Sets the library-wide
// expected checksum from a checksum section, as PRRReadPRM does.
[[nodiscard]] RecordPtr readRecord(LineReader& lines);

} // namespace torv::prm
