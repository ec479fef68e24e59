// Runs a call into an add-in so that a hardware fault inside it (an access
// violation, an illegal instruction, a division by zero) ends only that call:
// a vectored exception handler sends the faulting thread back to the guard,
// which reports what happened. Works for 32- and 64-bit builds under Windows
// and Wine; the add-in's own frames are abandoned, as Office abandons them.
#pragma once

#include <functional>
#include <string>

namespace dorvane::officehost {

// Runs `call`; false when it faulted, with `what` describing the fault
// ("access violation at 0x...").
bool run_guarded(const std::function<void()>& call, std::string& what);

}  // namespace dorvane::officehost
