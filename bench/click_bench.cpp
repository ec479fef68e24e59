// Click-to-dial benchmark: the time from the link adapter's start until
// lineMakeCallA shows in the line simulator's log (Dorvane already running),
// beside the floor for that path: a minimal client that creates a running
// minimal local COM server's object and calls one method.
//
//   click_bench <simulator config> <bin folder> [runs]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "win/control_client.h"

namespace sim = dorvane::linesim::control;

namespace {

double Now() {
  LARGE_INTEGER freq, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(freq.QuadPart);
}

HANDLE Start(const std::wstring& command_line) {
  std::wstring command = command_line;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return nullptr;
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

void Stop(HANDLE process) {
  if (!process) return;
  TerminateProcess(process, 0);
  WaitForSingleObject(process, 5000);
  CloseHandle(process);
}

void SetString(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                  static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

bool FloorRuns(const std::wstring& bin, int runs, std::vector<double>& out) {
  SetString(HKEY_CLASSES_ROOT, L"CLSID\\{7A3C1E90-5B2D-4E61-8C4F-2B9D0E6A7F12}\\LocalServer32", nullptr,
            L"\"" + bin + L"\\bench_comserver.exe\"");
  HANDLE server = Start(L"\"" + bin + L"\\bench_comserver.exe\"");
  HANDLE ready = nullptr;
  for (int i = 0; i < 500 && !ready; ++i) {
    ready = OpenEventW(SYNCHRONIZE, FALSE, L"DorvaneBenchFloorServerReady");
    if (!ready) Sleep(10);
  }
  if (!ready) {
    std::printf("the floor server did not start\n");
    Stop(server);
    return false;
  }
  CloseHandle(ready);
  bool ok = true;
  for (int r = 0; r <= runs && ok; ++r) {
    double t0 = Now();
    HANDLE client = Start(L"\"" + bin + L"\\bench_comclient.exe\"");
    DWORD code = 1;
    if (client && WaitForSingleObject(client, 20000) == WAIT_OBJECT_0) GetExitCodeProcess(client, &code);
    double t1 = Now();
    if (client) CloseHandle(client);
    if (code != 0) {
      std::printf("the floor client failed\n");
      ok = false;
    } else if (r > 0) {
      out.push_back(t1 - t0);
    }
  }
  Stop(server);
  return ok;
}

bool DorvaneRuns(const std::wstring& bin, const std::string& config, int runs, std::vector<double>& out) {
  sim::SimFiles files(config, "clickbench");
  files.exportToEnvironment();
  SetString(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane\\Program", L"language", L"1");
  SetString(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane\\Nummern", L"Anlage", L"4711");
  SetString(HKEY_CURRENT_USER, L"Software\\CTI\\Dorvane\\Fenster", L"gehend", L"0");
  HANDLE reg = Start(L"\"" + bin + L"\\Dorvane.exe\" /REGSERVER");
  if (reg) {
    WaitForSingleObject(reg, 20000);
    CloseHandle(reg);
  }
  HANDLE dorvane = Start(L"\"" + bin + L"\\Dorvane.exe\"");
  if (!sim::waitForLogText(files.log(), "lineRegisterRequestRecipient", 20000)) {
    std::printf("Dorvane did not open the line\n");
    Stop(dorvane);
    return false;
  }
  Sleep(1500);  // past the start-up positioning and registrations
  bool ok = true;
  for (int r = 0; r <= runs && ok; ++r) {
    size_t from = sim::readLogLines(files.log()).size();
    double t0 = Now();
    HANDLE adapter = Start(L"\"" + bin + L"\\dvphoneadapter.exe\" \"phone:0711 123456\"");
    auto made = sim::waitForLogText(files.log(), "lineMakeCallA", 20000, from);
    double t1 = Now();
    if (adapter) {
      WaitForSingleObject(adapter, 10000);
      CloseHandle(adapter);
    }
    if (!made) {
      std::printf("the link did not reach the line\n");
      ok = false;
      break;
    }
    if (r > 0) out.push_back(t1 - t0);
    // End the call so that the next link is dialled too.
    size_t before_hangup = sim::readLogLines(files.log()).size();
    sim::sendCommand("hangup", files.config());
    sim::waitForLogText(files.log(), "state=IDLE", 10000, before_hangup);
    Sleep(300);
  }
  Stop(dorvane);
  return ok;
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

  std::vector<double> floor, dorvane;
  if (!FloorRuns(bin, runs, floor) || !DorvaneRuns(bin, config.str(), runs, dorvane)) return 1;
  std::printf("%-28s %10s\n", "path", "median ms");
  std::printf("%-28s %10.1f\n", "floor: client -> COM method", Median(floor));
  std::printf("%-28s %10.1f\n", "link adapter -> lineMakeCall", Median(dorvane));
  std::printf("ratio click-to-dial/floor: %.2f (goal: at most 1.5)\n", Median(dorvane) / Median(floor));
  return 0;
}
