#include "host_log.h"

#include <windows.h>

#include "win/wide.h"

namespace dorvane::officehost {

void HostLog::write(const std::string& line) {
  OutputDebugStringA(("officehost: " + line + "\n").c_str());
  if (path_.empty()) return;
  HANDLE h = CreateFileW(win::Widen(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace dorvane::officehost
