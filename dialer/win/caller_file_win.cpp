#include "caller_file_win.h"

#include <windows.h>

#include "win/wide.h"

namespace dorvane::win {

namespace {

// Windows refuses to rename over a file that any program has open, even one
// that shares it fully. Programs that watch the caller-ID file open it for a
// moment at a time, so a refused replace is tried again for a short while
// before it counts as failed.
bool ReplaceWithRetry(const wchar_t* temp, const std::wstring& target) {
  constexpr int kAttempts = 25;
  constexpr DWORD kPauseMs = 20;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(temp, target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    const DWORD error = GetLastError();
    if (attempt == kAttempts || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)) return false;
    Sleep(kPauseMs);
  }
}

}  // namespace

bool CallerFileSystemWin::WriteWholeFile(const std::string& path, const std::string& content) {
  const std::wstring target = Widen(path);
  const auto slash = target.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? L"." : target.substr(0, slash + 1);
  wchar_t temp[MAX_PATH] = {};
  if (GetTempFileNameW(folder.c_str(), L"dvc", 0, temp) == 0) return false;  // folder missing
  const std::string bytes = ToAnsi(content);
  HANDLE file = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool ok = file != INVALID_HANDLE_VALUE;
  if (ok) {
    DWORD written = 0;
    ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size() && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
  }
  ok = ok && ReplaceWithRetry(temp, target);
  if (!ok) DeleteFileW(temp);
  return ok;
}

}  // namespace dorvane::win
