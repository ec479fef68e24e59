// Dorvane as a local COM server: the command-line switches, the class object
// of Cdialer registered for multiple use, and the REGSERVER/UNREGSERVER runs.
//
// Order in WinMain: ComStartModeFromCommandLine() before any window; for
// RegServer/UnregServer call RegisterComServer()/UnregisterComServer() and
// end. Otherwise the single-instance check first, then the dial window; once
// it exists: server.Server().SetTarget(&dial_window_target) and
// server.RegisterClassObjects(). The line callback fires events through
// server.Server() (or AutomationEventPort) and reports an idle call with
// server.Server().CallWentIdle().
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation.h"
#include "com_switches.h"

namespace dorvane::win {

// The arguments after the program path, UTF-8, read as UTF-16.
std::vector<std::string> CommandLineArguments();
ComStartMode ComStartModeFromCommandLine();

// The program file's full long path.
std::wstring ProgramLongPath();

// REGSERVER: the class entries under HKEY_CLASSES_ROOT, the type library
// registered from the program file, and its locale-0 key.
HRESULT RegisterComServer();
// UNREGSERVER: removes them again.
HRESULT UnregisterComServer();

class ComServer {
 public:
  // `quit` ends the program through its normal shutdown (posts WM_QUIT to
  // the main thread); it runs once, when a server that COM started loses
  // its last object and no call is current.
  ComServer(ComStartMode mode, std::function<void()> quit);
  ~ComServer();
  ComServer(const ComServer&) = delete;
  ComServer& operator=(const ComServer&) = delete;

  AutomationServer& Server() { return *server_; }

  // Registers the class object with COM for local-server activation in
  // multiple-use mode from this single-threaded apartment. Call it once the
  // dial window exists and is the target.
  HRESULT RegisterClassObjects();
  // Withdraws it (also done by the destructor).
  void RevokeClassObjects();
  bool Registered() const { return cookie_ != 0; }

 private:
  std::shared_ptr<AutomationServer> server_;
  DWORD cookie_ = 0;
};

}  // namespace dorvane::win
