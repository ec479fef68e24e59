#include "host_log.h"

#include <windows.h>

#include <cstdio>

#include "win/wide.h"

namespace dorvane::officehost {

namespace {

// With DORVANE_OFFICEHOST_TIMES set, every line of the log file starts with
// "@" and the time in milliseconds of the performance counter, which is the
// same clock in every process: the add-in load benchmark reads it.
std::string TimePrefix() {
  static const bool wanted = GetEnvironmentVariableW(L"DORVANE_OFFICEHOST_TIMES", nullptr, 0) > 0;
  if (!wanted) return {};
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  char text[40];
  std::snprintf(text, sizeof text, "@%.3f ",
                1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart));
  return text;
}

}  // namespace

void HostLog::write(const std::string& line) {
  OutputDebugStringA(("officehost: " + line + "\n").c_str());
  if (path_.empty()) return;
  const std::string text = TimePrefix() + line + "\r\n";
  HANDLE h = CreateFileW(win::Widen(path_).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(h);
}

}  // namespace dorvane::officehost
