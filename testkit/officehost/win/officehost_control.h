// Client side of the host's control window, for officectl and the tests.
#pragma once

#include <string>

namespace dorvane::officehost {

struct ControlReply {
  bool reached = false;  // a host took the command
  bool ok = false;       // and answered "ok..."
  std::string text;      // its reply, or why none came
};

// Sends `command` to the host started with the world file `world` (as given
// on its command line; compared without regard to case), or to the only host
// running when `world` is empty. Waits up to `wait_ms` for the reply,
// dispatching this thread's messages; with 0 it returns once the host took
// the command (for presses that open a dialog).
ControlReply send_control(const std::string& command, const std::string& world = {}, unsigned wait_ms = 30000);

}  // namespace dorvane::officehost
