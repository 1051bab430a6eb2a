// Whether a process still runs: temporary files named after one that does not are left
// over from a run that was killed.
#pragma once

#include <cstdint>

namespace pelmor::cli {

uint32_t OwnProcessId();
// false only when the system says there is no such process.
bool ProcessRuns(uint32_t id);

}  // namespace pelmor::cli
