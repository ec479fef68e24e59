/*
 * Runs the helper programs for the tests and reads the text files they leave behind, while keeping
 * the test thread's messages moving. RunPeer builds on StartPeer and, like PumpUntil, waits
 * through PumpOnce, so a DDE server or client on this thread can answer meanwhile. RunIeStandIn
 * blocks without pumping. Folder names returned here end in a backslash, so callers append file
 * names directly.
 */
#include "dde_support.h"

namespace ddetest {

std::wstring BinFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder;
}

std::wstring PeerPath() { return BinFolder() + L"ddepeer.exe"; }

std::wstring FreshFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name + L"\\";
  // An existing folder makes this fail, which does no harm: the loop below then deletes the files
  // in it, though not its subfolders.
  CreateDirectoryW(folder.c_str(), nullptr);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  return folder;
}

// Sleeps until a message arrives, the optional handle is signalled or the time is up, then empties
// the queue.
static void PumpOnce(DWORD wait_ms, HANDLE handle = nullptr) {
  MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, wait_ms, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Checks the condition before the clock, so one that already holds succeeds even with a timeout of
// 0. The unsigned subtraction stays right when the tick count wraps.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeout_ms) return false;
    PumpOnce(20);
  }
  return true;
}

HANDLE StartPeer(const std::wstring& args) {
  // Kept in a variable of its own because CreateProcessW may write into the command line.
  std::wstring command = L"\"" + PeerPath() + L"\" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // Wine now and then fails a process start under load; a peer that cannot be
  // started at all still fails the test.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      // The caller owns this handle and must close it.
      return process.hProcess;
    }
    Sleep(200);
  }
  return nullptr;
}

int RunPeer(const std::wstring& args) {
  HANDLE process = StartPeer(args);
  if (process == nullptr) return -1;
  const DWORD start = GetTickCount();
  while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && GetTickCount() - start < 30000) PumpOnce(20, process);
  // Stays at -1 when the peer has to be ended after 30 seconds, so the 99 below never reaches the
  // caller.
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) TerminateProcess(process, 99);
  else GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

std::string ReadFileText(const std::wstring& path) {
  // Shares everything, so that a log can be read while its writer still has it open.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // A missing file reads as empty, which lets tests poll for a log before it exists.
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) text.append(buffer, read);
  CloseHandle(file);
  return text;
}

std::vector<std::string> ReadLines(const std::wstring& path) {
  std::vector<std::string> lines;
  const std::string text = ReadFileText(path);
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find("\r\n", start);
    // A last line without a line break still counts, while a final break adds no empty line:
    // "a\r\nb" and "a\r\nb\r\n" both give two lines.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

int RunIeStandIn(const std::wstring& args) {
  std::wstring command = L"\"" + BinFolder() + L"iestandin.exe\" " + args;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, 20000);
  DWORD code = 1;
  // If the wait ran out, this yields STILL_ACTIVE, 259, which callers expecting 0 see as a
  // failure.
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

}  // namespace ddetest
