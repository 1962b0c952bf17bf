// The faults still to be injected, and the link-drop byte counter.
#pragma once

#include "sim/simulator.h"

#include <optional>
#include <vector>

namespace torv::sim {

class FaultTable {
public:
    void add(const Fault& fault);
    void clear();
    // Uses up one count of the first fault of `kind` that applies to the
    // answer of `command` / data frame `frame`.
    std::optional<Fault> take(FaultKind kind, uint8_t command, int frame);
    // Counts one received byte; false once the link has dropped.
    bool takeByte();
    [[nodiscard]] bool dropped() const { return dropped_; }

private:
    std::vector<Fault> faults_;
    bool dropped_ = false;
};

} // namespace torv::sim
