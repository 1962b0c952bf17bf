// -v: the frames every port sends and receives. The library traces a flash
// context's serial bytes to the descriptor named by TORV_TRACE_FD when the
// context is opened (control/core/link/frame_trace.h); the tracer hands it
// one end of a socket pair and shows each line that arrives on the other
// end through Output, time-stamped by the library when the bytes moved.
#pragma once

#include "cli/output.h"

#include <string>
#include <thread>

namespace torv::cli {

class FrameTracer {
public:
    explicit FrameTracer(Output& output) : output_(output) {}
    ~FrameTracer();
    FrameTracer(const FrameTracer&) = delete;
    FrameTracer& operator=(const FrameTracer&) = delete;

    // Sets TORV_TRACE_FD for the contexts opened from now on; false (with
    // `error`) when the socket pair or the thread cannot be made.
    bool start(std::string& error);
    // After every context has been closed: shows what is left and ends the
    // reader.
    void stop();

private:
    void readLines();
    void showLine(const std::string& line);

    Output& output_;
    int libraryEnd_ = -1;
    int readEnd_ = -1;
    std::thread reader_;
};

} // namespace torv::cli
