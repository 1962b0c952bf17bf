/*
 * Holds the faults in the order they were added. take hands out one use at a time, and takeByte
 * counts received bytes down against drop faults until the link drops.
 */
#include "sim/fault_table.h"

namespace torv::sim {

void FaultTable::add(const Fault& fault)
{
    faults_.push_back(fault);
}

void FaultTable::clear()
{
    faults_.clear();
    dropped_ = false;
}

std::optional<Fault> FaultTable::take(FaultKind kind, uint8_t command, int frame)
{
    for (Fault& fault : faults_) {
        // Used-up faults stay in the list but are skipped; frame must match exactly.
        if (fault.kind != kind || fault.count <= 0) {
            continue;
        }
        if (fault.command != 0xFF && fault.command != command) {
            continue;
        }
        if (fault.frame != frame) {
            continue;
        }
        --fault.count;
        return fault;
    }
    return std::nullopt;
}

bool FaultTable::takeByte()
{
    if (dropped_) {
        return false;
    }
    for (Fault& fault : faults_) {
        if (fault.kind != FaultKind::kDropLink || fault.count <= 0) {
            continue;
        }
        // Each live drop fault counts down on every byte. The first to reach zero latches
        // dropped_, which only clear() resets.
        if (fault.afterBytes == 0) {
            dropped_ = true;
            return false;
        }
        --fault.afterBytes;
    }
    return true;
}

} // namespace torv::sim
