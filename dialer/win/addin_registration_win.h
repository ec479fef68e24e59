// The Office add-in registration on Windows: COM's ProgID look-up, the two
// registry roots, and the WOW64 question for the version text.
#pragma once

#include <windows.h>

#include <string>

#include "addin_registration.h"
#include "win/registry_win.h"

namespace dorvane::win {

// `ProgIdRegistered`: COM maps the ProgID to a class on this machine.
bool ProgIdRegistered(const std::string& prog_id);

// `IsWow64`: this 32-bit program runs on 64-bit Windows. IsWow64Process is
// looked up at run time; a system without it, or a call that fails, counts
// as false.
bool IsWow64();

class WinAddinPlatform final : public AddinRegistrationPlatform {
 public:
  bool ProgIdRegistered(const std::string& prog_id) override { return win::ProgIdRegistered(prog_id); }
  void Sleep(int milliseconds) override { ::Sleep(static_cast<DWORD>(milliseconds)); }
  RegistryPort& CurrentUser() override { return hkcu_; }
  RegistryPort& LocalMachine() override { return hklm_; }

 private:
  Win32Registry hkcu_{HKEY_CURRENT_USER};
  Win32Registry hklm_{HKEY_LOCAL_MACHINE};
};

}  // namespace dorvane::win
