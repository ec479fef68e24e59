// Client side of the host's control window, for officectl and the tests.
#pragma once

#include <windows.h>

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
// the command (for presses that open a dialog). For officectl: tests send to
// the window the host announced.
ControlReply send_control(const std::string& command, const std::string& world = {}, unsigned wait_ms = 30000);
ControlReply send_control(HWND host, const std::string& command, unsigned wait_ms = 30000);

// The control window that the host process `process_id` announced in the file
// it was given with /announce, waiting (this thread's messages dispatched)
// until it has loaded its add-ins and announced itself, or it has ended, or
// `timeout_ms` has passed; nullptr then.
HWND wait_for_host(const std::string& announce_file, HANDLE process, DWORD process_id, unsigned timeout_ms);

}  // namespace dorvane::officehost
