// Helpers of the DDE tests: the bin folder, running ddepeer.exe while this
// thread keeps pumping messages (our own DDE server lives on it), and files.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ddetest {

std::wstring BinFolder();  // with a trailing backslash
std::wstring PeerPath();
// A fresh empty folder under the temp folder, with a trailing backslash.
std::wstring FreshFolder(const std::wstring& name);

// Pumps this thread's messages until `done` is true or `timeout_ms` passed.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 20000);

// Runs ddepeer.exe with `args` to its end, pumping meanwhile; its exit code
// (-1 when it could not start or did not end).
int RunPeer(const std::wstring& args);

// Runs iestandin.exe (the recording browser) with `args` to its end; its
// exit code (-1 when it could not start).
int RunIeStandIn(const std::wstring& args);

// Starts ddepeer.exe in the background; its process handle.
HANDLE StartPeer(const std::wstring& args);

std::string ReadFileText(const std::wstring& path);
std::vector<std::string> ReadLines(const std::wstring& path);

}  // namespace ddetest
