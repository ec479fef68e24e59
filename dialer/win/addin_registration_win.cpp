/*
 * Answers two questions about the system, with a failed look-up or call counting as false.
 */
#include "win/addin_registration_win.h"

#include <objbase.h>

#include "win/wide.h"

namespace dorvane::win {

bool ProgIdRegistered(const std::string& prog_id) {
  CLSID clsid{};
  return SUCCEEDED(CLSIDFromProgID(Widen(prog_id).c_str(), &clsid));
}

bool IsWow64() {
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  // GetModuleHandleW adds no reference, so there is nothing to release.
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return false;
  const auto is_wow64_process =
      reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")));
  if (!is_wow64_process) return false;
  BOOL wow64 = FALSE;
  // The call must succeed and also set the flag.
  return is_wow64_process(GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace dorvane::win
