// Start-up benchmark: the time from process start until the program is ready
// (the line is open, which the line simulator's log shows by the make-call
// request registration, the last step of opening it, and the tray icon is in
// the notification area), and the memory then, for Dorvane and for the floor
// program. Runs of the two alternate, so that a busy machine weighs on both
// alike. Prints medians and ratios.
//
//   startup_bench <simulator config> <floor.exe> <Dorvane.exe> [runs]
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "median.h"
#include "win/control_client.h"

namespace sim = dorvane::linesim::control;

namespace {

struct Sample {
  double ms = 0;
  double peak_mb = 0;
  double private_mb = 0;
};

void SetValue(const wchar_t* section, const wchar_t* name, const wchar_t* value) {
  std::wstring key = std::wstring(L"Software\\CTI\\Dorvane\\") + section;
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, value,
                  static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
}

struct IconSearch {
  DWORD process;
  bool found;
};

// Both programs show their icon with id 1 on one of their top-level windows.
// Changing nothing of an icon succeeds only when the notification area holds it.
BOOL CALLBACK FindIcon(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<IconSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->process) return TRUE;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = window;
  data.uID = 1;
  if (Shell_NotifyIconW(NIM_MODIFY, &data)) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

bool HasTrayIcon(DWORD process) {
  IconSearch search{process, false};
  EnumWindows(FindIcon, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The committed memory that belongs to the process alone (heaps, stacks,
// data), summed over its address space: Wine leaves the private-usage counter
// of the process memory counters at 0.
double PrivateMiB(HANDLE process) {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info{};
  const char* at = nullptr;
  while (VirtualQueryEx(process, at, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    const char* next = static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return static_cast<double>(total) / (1024.0 * 1024.0);
}

bool RunOnce(const std::string& program, const std::string& config_text, Sample& out) {
  sim::SimFiles files(config_text, "bench");
  files.exportToEnvironment();
  std::wstring command = L"\"" + sim::widen(program) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi{};
  LARGE_INTEGER freq, start, now;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("cannot start %s\n", program.c_str());
    return false;
  }
  // The log is read every 2 ms; the notification area is asked only once the
  // line is open, every 5 ms, so that the questions keep out of the way of
  // the program's own icon.
  bool line_open = false;
  bool icon = false;
  for (int i = 0; i < 15000 && !(line_open && icon); ++i) {
    if (!line_open) {
      for (const auto& line : sim::readLogLines(files.log())) {
        if (line.rfind("lineRegisterRequestRecipient", 0) == 0) line_open = true;
      }
    }
    if (line_open) icon = HasTrayIcon(pi.dwProcessId);
    if (!(line_open && icon)) {
      if (WaitForSingleObject(pi.hProcess, line_open ? 5 : 2) == WAIT_OBJECT_0) break;
    }
  }
  QueryPerformanceCounter(&now);
  const bool ready = line_open && icon;
  if (ready) {
    PROCESS_MEMORY_COUNTERS mem{};
    mem.cb = sizeof(mem);
    GetProcessMemoryInfo(pi.hProcess, &mem, sizeof(mem));
    out.ms = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
    out.peak_mb = static_cast<double>(mem.PeakWorkingSetSize) / (1024.0 * 1024.0);
    out.private_mb = PrivateMiB(pi.hProcess);
  } else {
    std::printf("%s did not get ready (line open: %s, tray icon: %s)\n", program.c_str(), line_open ? "yes" : "no",
                icon ? "yes" : "no");
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ready;
}

struct Series {
  std::vector<double> ms, peak, priv;
  void Add(const Sample& s) {
    ms.push_back(s.ms);
    peak.push_back(s.peak_mb);
    priv.push_back(s.private_mb);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::printf("usage: startup_bench <simulator config> <floor.exe> <Dorvane.exe> [runs]\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;

  // A configured user: no language question, no settings dialog at start.
  SetValue(L"Program", L"language", L"1");
  SetValue(L"Nummern", L"Anlage", L"4711");

  Series floor, dorvane;
  // The first start of each warms Wine's caches and is not counted.
  for (int r = 0; r < runs + 1; ++r) {
    Sample f, d;
    if (!RunOnce(argv[2], text.str(), f) || !RunOnce(argv[3], text.str(), d)) return 1;
    if (r == 0) continue;
    floor.Add(f);
    dorvane.Add(d);
  }
  std::printf("%d runs each, alternating; medians\n", runs);
  std::printf("%-8s %12s %14s %14s\n", "program", "ready (ms)", "peak WS (MiB)", "private (MiB)");
  for (const auto& [name, s] : {std::pair<const char*, const Series*>{"floor", &floor}, {"Dorvane", &dorvane}}) {
    std::printf("%-8s %12.1f %14.2f %14.2f\n", name, Median(s->ms), Median(s->peak), Median(s->priv));
  }
  std::printf("ratio Dorvane/floor: time %.2f, peak memory %.2f, private %.2f (goal: at most 1.3 for time and peak)\n",
              Median(dorvane.ms) / Median(floor.ms), Median(dorvane.peak) / Median(floor.peak),
              Median(dorvane.priv) / Median(floor.priv));
  return 0;
}
