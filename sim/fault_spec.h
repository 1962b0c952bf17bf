// The --fault SPEC syntax of the torv-sim program:
//   KIND[:KEY=VALUE[,KEY=VALUE...]]
// KIND: negative, noanswer, wrong, broken, early, drop, second.
// KEY:  cmd (hex command code, or "any"), frame (data frame number from 0,
//       "cmd" for the command's own answer, "final" for the final status),
//       count (decimal), status (hex), after (decimal byte count, drop only).
#pragma once

#include "sim/simulator.h"

#include <optional>
#include <string>

namespace torv::sim {

// The fault a SPEC describes; nothing (and a reason in `error`) when it is malformed.
std::optional<Fault> parseFaultSpec(const std::string& spec, std::string* error);

} // namespace torv::sim
