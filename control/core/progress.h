// Progress records: the error table, the progress writer and the connect
// result record. The writer takes the process-wide flash lock only while it
// fills and advances one ring slot, then posts one notice.
#pragma once

#include "control/torvctl.h"

namespace torv {

// Table text of an error code; "" for PRR_ERR_PROTECT (protect error has its own record)
// and for codes outside the table.
const char* errorText(int code);

// The library-wide silent flag (set while the security byte is fetched).
bool silentFlag();
void setSilentFlag(bool on);

// Writes one record (unless silent): the context's phase, `code`, `percent`
// clamped to 100, `scale`, and the formatted text cut to 255 characters.
void writeProgress(FlashContext& ctx, int code, int percent, int scale, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// An ordinary message record: code PRR_OK, scale 100.
void report(FlashContext& ctx, int percent, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The error record of a failed sequence or start: code, percent 100, scale
// 100, the table text.
void writeErrorRecord(FlashContext& ctx, int code);

// The connect result record, written even in silent mode: phase 0, code PRR_OK,
// percent 100, empty text, signature bytes 0-3, display name, versions.
void writeConnectResult(FlashContext& ctx);

} // namespace torv
