// Click-to-dial benchmark: the time from the link adapter's start until
// lineMakeCallA shows in the line simulator's log (Dorvane already running),
// beside the floor for that path: a minimal client that creates a running
// minimal local COM server's object and calls one method. The two alternate;
// the ratio is also given net of the adapter's 100 ms timer, which it must
// wait.
//
//   click_bench <simulator config> <bin folder> [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "median.h"
#include "win/control_client.h"
#include "../dialer/res/resource.h"

namespace sim = dorvane::linesim::control;

namespace {

double Now() {
  LARGE_INTEGER freq, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

// A started program: its process and its first thread.
struct Started {
  HANDLE process = nullptr;
  DWORD thread_id = 0;
};

Started Start(const std::wstring& command_line) {
  std::wstring command = command_line;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return {};
  CloseHandle(pi.hThread);
  return {pi.hProcess, pi.dwThreadId};
}

// Waits for the program's end; one that does not end in time is killed.
// The two COM servers are asked to end first: under Wine a killed server's
// class registration stays behind, and the next run in the same Wine session
// (the other build's) could not create its objects.
void Finish(const Started& program) {
  if (!program.process) return;
  if (WaitForSingleObject(program.process, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(program.process, 0);
    WaitForSingleObject(program.process, 5000);
  }
  CloseHandle(program.process);
}

void StopFloorServer(const Started& server) {
  if (server.process) PostThreadMessageW(server.thread_id, WM_QUIT, 0, 0);
  Finish(server);
}

struct TrayFormSearch {
  DWORD process;
  HWND found;
};

BOOL CALLBACK FindTrayForm(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TrayFormSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[32] = {};
  GetClassNameW(window, name, 32);
  if (owner != search->process || lstrcmpW(name, L"TForm2") != 0) return TRUE;
  search->found = window;
  return FALSE;
}

// Dorvane ends as the user ends it: "Beenden" in its tray menu.
void StopDorvane(const Started& dorvane) {
  if (dorvane.process) {
    TrayFormSearch search{GetProcessId(dorvane.process), nullptr};
    EnumWindows(FindTrayForm, reinterpret_cast<LPARAM>(&search));
    if (search.found) PostMessageW(search.found, WM_COMMAND, IDM_BEENDEN2, 0);
  }
  Finish(dorvane);
}

void SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

// The adapter waits one tick of its 100 ms timer before it calls Dorvane.
constexpr double kAdapterTimerMs = 100;

// The floor's server, running until Stop.
Started StartFloorServer(const std::wstring& bin) {
  SetString(HKEY_CLASSES_ROOT, L"CLSID\\{7A3C1E90-5B2D-4E61-8C4F-2B9D0E6A7F12}\\LocalServer32", nullptr,
            L"\"" + bin + L"\\bench_comserver.exe\"");
  Started server = Start(L"\"" + bin + L"\\bench_comserver.exe\"");
  HANDLE ready = nullptr;
  for (int i = 0; i < 500 && !ready; ++i) {
    ready = OpenEventW(SYNCHRONIZE, FALSE, L"DorvaneBenchFloorServerReady");
    if (!ready) Sleep(10);
  }
  if (!ready) {
    std::printf("the floor server did not start\n");
    StopFloorServer(server);
    return {};
  }
  CloseHandle(ready);
  return server;
}

// One floor call: the client's start until its end; negative on failure.
double FloorOnce(const std::wstring& bin) {
  double t0 = Now();
  HANDLE client = Start(L"\"" + bin + L"\\bench_comclient.exe\"").process;
  DWORD code = 1;
  if (client && WaitForSingleObject(client, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(client, &code);
  double t1 = Now();
  if (client) CloseHandle(client);
  if (code != 0) {
    std::printf("the floor client failed\n");
    return -1;
  }
  return t1 - t0;
}

// Dorvane, registered and started on the simulated line; nullptr on failure.
Started StartDorvane(const std::wstring& bin, const sim::SimFiles& files) {
  SetString(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane\\Program", L"language", L"1");
  SetString(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane\\Nummern", L"Anlage", L"4711");
  SetString(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane\\Fenster", L"gehend", L"0");
  HANDLE reg = Start(L"\"" + bin + L"\\Dorvane.exe\" /REGSERVER").process;
  if (reg) {
    WaitForSingleObject(reg, 20000);
    CloseHandle(reg);
  }
  Started dorvane = Start(L"\"" + bin + L"\\Dorvane.exe\"");
  if (!sim::waitForLogText(files.log(), "lineRegisterRequestRecipient", 20000)) {
    std::printf("Dorvane did not open the line\n");
    StopDorvane(dorvane);
    return {};
  }
  Sleep(1500);  // past the start-up positioning and registrations
  return dorvane;
}

// One clicked link: the adapter's start until lineMakeCallA; the call is
// ended again, so that the next link is dialled too. Negative on failure.
double LinkOnce(const std::wstring& bin, const sim::SimFiles& files) {
  size_t from = sim::readLogLines(files.log()).size();
  double t0 = Now();
  HANDLE adapter = Start(L"\"" + bin + L"\\dvphoneadapter.exe\" \"phone:0711 123456\"").process;
  auto made = sim::waitForLogText(files.log(), "lineMakeCallA", 20000, from);
  double t1 = Now();
  if (adapter) {
    WaitForSingleObject(adapter, 10000);
    CloseHandle(adapter);
  }
  if (!made) {
    std::printf("the link did not reach the line\n");
    return -1;
  }
  size_t before_hangup = sim::readLogLines(files.log()).size();
  sim::sendCommand("hangup", files.config());
  sim::waitForLogText(files.log(), "state=IDLE", 10000, before_hangup);
  Sleep(300);
  return t1 - t0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("usage: click_bench <simulator config> <bin folder> [runs]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream config;
  config << in.rdbuf();
  std::wstring bin = sim::widen(argv[2]);
  int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

  sim::SimFiles files(config.str(), "clickbench");
  files.exportToEnvironment();
  const Started server = StartFloorServer(bin);
  const Started dorvane_process = server.process ? StartDorvane(bin, files) : Started{};
  bool ok = server.process && dorvane_process.process;
  std::vector<double> floor, dorvane;
  // Floor calls and links alternate; the first of each warms Wine's caches.
  for (int r = 0; r <= runs && ok; ++r) {
    const double f = FloorOnce(bin);
    const double d = f < 0 ? -1 : LinkOnce(bin, files);
    ok = f >= 0 && d >= 0;
    if (ok && r > 0) {
      floor.push_back(f);
      dorvane.push_back(d);
    }
  }
  StopDorvane(dorvane_process);
  StopFloorServer(server);
  if (!ok) return 1;
  const double f = Median(floor), d = Median(dorvane);
  std::printf("%d runs each, alternating; medians\n", runs);
  std::printf("%-36s %10s\n", "path", "ms");
  std::printf("%-36s %10.1f\n", "floor: client -> COM method", f);
  std::printf("%-36s %10.1f\n", "link adapter -> lineMakeCall", d);
  std::printf("%-36s %10.1f\n", "the same net of the adapter's 100 ms", d - kAdapterTimerMs);
  std::printf("ratio click-to-dial/floor: %.2f; net of the adapter's 100 ms timer: %.2f (goal: at most 1.25 net)\n",
              d / f, (d - kAdapterTimerMs) / f);
  return 0;
}
