// The connect sequence's steps, shared by the files that hold them. Each step
// function is called by connectStep for its value of ctx.step and returns PRR_OK
// or a library code.
#pragma once

#include <cstdint>

namespace torv {

struct ContextRuntime;

namespace connect {

enum Step : int32_t {
    kDone = 0,
    kReset = 1,                // open wait, reset pulses, reset exchange
    kFrequency = 2,            // frequency exchange and the speed switch
    kAfterFrequency = 3,       // on to identification
    kIdentify = 4,             // signature and version reads, checked against the PRM
    kSequenceTable = 5,        // 0x9E, then the 120-byte table
    kSequenceTableStatus = 6,  // status of the table frame
    kDataTable = 7,            // 0x9F, then the first 256 bytes of the table
    kDataTableFirstStatus = 8, // status of the first frame, then the last 104 bytes
    kDataTableLastStatus = 9,  // status of the last frame
    kTablesDone = 10,          // on to the result record
    kResult = 13,              // the connect result record
};

// Command 0x90 with the oscillator frequency, switching the line to 115200
// for an entry that is not a high-speed entry.
[[nodiscard]] int frequencyExchange(ContextRuntime& rt);

[[nodiscard]] int identifyStep(ContextRuntime& rt);

[[nodiscard]] int sequenceTableStep(ContextRuntime& rt);
[[nodiscard]] int sequenceTableStatusStep(ContextRuntime& rt);
[[nodiscard]] int dataTableStep(ContextRuntime& rt);
[[nodiscard]] int dataTableFirstStatusStep(ContextRuntime& rt);
[[nodiscard]] int dataTableLastStatusStep(ContextRuntime& rt);

} // namespace connect
} // namespace torv
