// Add-in load benchmark: the Office host stand-in loads one add-in at its
// start, one of ours or the test kit's own add-in (the floor):
//   - as Outlook 2016, the ribbon add-in beside the test kit's add-in;
//   - as Outlook 2007, the command-bar add-in beside the test kit's add-in in
//     its first-generation mode (DORVANE_TESTADDIN_MODE=commandbars).
// Measured are the time from the add-in's creation to the end of its start-up
// callbacks (connection, ribbon XML and onLoad or the command bar,
// OnAddInsUpdate, OnStartupComplete and the first round of ribbon getters),
// taken from the host's time-stamped log, and the host's peak working set once
// it has started. Runs of ours and the floor alternate. Prints medians and
// ratios.
//
//   addin_bench <bin folder> [runs] [ribbon|commandbars]  (both when not given)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "control_protocol.h"
#include "median.h"
#include "officehost_control.h"
#include "win/wide.h"

namespace host = dorvane::officehost;
using dorvane::win::Narrow;
using dorvane::win::Widen;

namespace {

constexpr const char* kFloorProgId = "DorvaneTest.OfficeAddin";
constexpr const wchar_t* kOutlookAddins = L"Software\\Microsoft\\Office\\Outlook\\AddIns";

// An Outlook with an explorer on an empty inbox.
constexpr const char* kWorld = R"({"outlook": {"activeWindow": "explorer",
  "explorer": {"folder": "inbox", "selection": []},
  "folders": {"inbox": {"Name": "Inbox", "DefaultItemType": 0, "items": []}}}})";

// One host and one of our add-ins beside the floor.
struct Case {
  const char* name;         // as the command line names it
  const char* host;         // the stand-in's part
  int version;              // Office's major version
  const char* floor_mode;   // DORVANE_TESTADDIN_MODE for the floor, or nullptr
  const char* dll32;        // our add-in's file in each build
  const char* dll64;
  const char* progid;
  const char* addin;        // what the table calls it
};

constexpr Case kCases[] = {
    {"ribbon", "Outlook 2016", 16, nullptr, "dorvaneaddin2.dll", "dorvaneaddin264.dll",
     "Dorvaneaddin2.Dorvaneaddin2_", "ribbon add-in"},
    {"commandbars", "Outlook 2007", 12, "commandbars", "DorvaneAddin.dll", "DorvaneAddin.dll",
     "DorvaneAddin.DVCTIAddin_", "command-bar add-in"},
};

struct Sample {
  double ms = 0;       // add-in created .. its start-up callbacks over
  double host_ms = 0;  // host process start .. host started
  double peak_mb = 0;
};

double Now() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string TempPath(const std::string& name) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  return Narrow(folder) + name;
}

bool Register(const std::string& dll) {
  HMODULE module = LoadLibraryW(Widen(dll).c_str());
  if (!module) return false;
  using Entry = HRESULT(STDAPICALLTYPE*)();
  const auto reg = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(module, "DllRegisterServer")));
  const bool ok = reg && SUCCEEDED(reg());
  FreeLibrary(module);
  return ok;
}

// Outlook loads only `progid` at its start: every other add-in key of
// Outlook gets LoadBehavior 0.
void LoadOnly(const std::string& progid) {
  HKEY root = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kOutlookAddins, 0, KEY_READ | KEY_SET_VALUE, &root) != ERROR_SUCCESS) return;
  std::vector<std::wstring> names;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD length = 256;
    if (RegEnumKeyExW(root, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    names.emplace_back(name);
  }
  for (const auto& name : names) {
    const DWORD behavior = lstrcmpiW(name.c_str(), Widen(progid).c_str()) == 0 ? 3 : 0;
    RegSetKeyValueW(root, name.c_str(), L"LoadBehavior", REG_DWORD, &behavior, sizeof behavior);
  }
  RegCloseKey(root);
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(Widen(path).c_str(), std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// "@<ms> <text>": the time, or a negative value for a line without one.
double StampOf(const std::string& line, std::string* text = nullptr) {
  if (line.empty() || line[0] != '@') return -1;
  const auto blank = line.find(' ');
  if (blank == std::string::npos) return -1;
  if (text) *text = line.substr(blank + 1);
  return std::atof(line.substr(1, blank - 1).c_str());
}

// The host as `version`, loading only `progid`; `mode` is the test kit
// add-in's mode (nullptr for its default).
bool RunOnce(const std::string& bin, int version, const std::string& progid, const char* mode, int run,
             Sample& out) {
  LoadOnly(progid);
  SetEnvironmentVariableW(L"DORVANE_TESTADDIN_MODE", mode ? Widen(mode).c_str() : nullptr);
  const std::string world = TempPath("addin-bench-" + std::to_string(run) + ".json");
  const std::string log = TempPath("addin-bench-" + std::to_string(run) + ".log");
  std::ofstream(Widen(world).c_str(), std::ios::binary) << kWorld;
  DeleteFileW(Widen(log).c_str());

  std::wstring command = L"\"" + Widen(bin) + L"\\officehost.exe\" /host Outlook /version " +
                         std::to_wstring(version) + L" /world \"" +
                         Widen(world) + L"\" /log \"" + Widen(log) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const double started = Now();
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("cannot start officehost.exe\n");
    return false;
  }
  // The host makes its control window once its start-up is over.
  const std::wstring title = Widen(std::string(host::kTitlePrefix) + world);
  bool up = false;
  for (int i = 0; i < 30000 && !up; ++i) {
    up = FindWindowExW(HWND_MESSAGE, nullptr, host::kControlClass, title.c_str()) != nullptr;
    if (!up && WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
  }
  const double ready = Now();
  bool ok = false;
  if (up) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory);
    out.peak_mb = static_cast<double>(memory.PeakWorkingSetSize) / (1024.0 * 1024.0);
    out.host_ms = ready - started;
    double first = -1, last = -1;
    bool complete = false;
    for (const auto& line : ReadLines(log)) {
      std::string text;
      const double at = StampOf(line, &text);
      if (at < 0) continue;
      if (first < 0 && text.rfind("host ", 0) == 0 && text.find(" starting") != std::string::npos) first = at;
      if (text == "addin " + progid + ": OnStartupComplete(custom) ok") complete = true;
      last = at;
    }
    ok = first >= 0 && complete;
    if (ok) {
      out.ms = last - first;
    } else {
      std::printf("%s did not start in the host (see %s)\n", progid.c_str(), log.c_str());
    }
    host::send_control("quit", world, 10000);
  } else {
    std::printf("the host did not start (see %s)\n", log.c_str());
  }
  if (WaitForSingleObject(pi.hProcess, 10000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  if (ok) {
    DeleteFileW(Widen(log).c_str());
    DeleteFileW(Widen(world).c_str());
  }
  return ok;
}

struct Series {
  std::vector<double> ms, host_ms, peak;
  void Add(const Sample& s) {
    ms.push_back(s.ms);
    host_ms.push_back(s.host_ms);
    peak.push_back(s.peak_mb);
  }
};

// Loads of the floor and of our add-in alternate; prints the medians.
bool Measure(const std::string& bin, const Case& c, int runs) {
  const std::string dll = sizeof(void*) == 8 ? c.dll64 : c.dll32;
  if (!Register(bin + "\\" + dll)) {
    std::printf("cannot register %s\n", dll.c_str());
    return false;
  }
  Series floor, ours;
  // The first load of each warms Wine's caches and is not counted.
  for (int r = 0; r < runs + 1; ++r) {
    Sample f, d;
    if (!RunOnce(bin, c.version, kFloorProgId, c.floor_mode, 2 * r, f) ||
        !RunOnce(bin, c.version, c.progid, nullptr, 2 * r + 1, d)) {
      return false;
    }
    if (r == 0) continue;
    floor.Add(f);
    ours.Add(d);
  }
  std::printf("%s stand-in, %d-bit, %d runs each, alternating; medians\n", c.host,
              static_cast<int>(sizeof(void*) * 8), runs);
  std::printf("%-34s %16s %16s %14s\n", "add-in", "start-up (ms)", "host ready (ms)", "peak WS (MiB)");
  const std::string floor_name = c.floor_mode ? std::string("test kit's, ") + c.floor_mode : "test kit's";
  std::printf("%-34s %16.1f %16.1f %14.2f\n", (floor_name + " (floor)").c_str(), Median(floor.ms),
              Median(floor.host_ms), Median(floor.peak));
  std::printf("%-34s %16.1f %16.1f %14.2f\n", dll.c_str(), Median(ours.ms), Median(ours.host_ms),
              Median(ours.peak));
  std::printf("ratio %s/floor: start-up %.2f, peak memory %.2f (goal: at most 1.3 each; "
              "Outlook disables an add-in whose start-up averages above 1000 ms)\n",
              c.addin, Median(ours.ms) / Median(floor.ms), Median(ours.peak) / Median(floor.peak));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: addin_bench <bin folder> [runs] [ribbon|commandbars]\n");
    return 2;
  }
  const std::string bin = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  const std::string only = argc > 3 ? argv[3] : "";
  if (!Register(bin + "\\officetestaddin.dll")) {
    std::printf("cannot register the test kit's add-in\n");
    return 1;
  }
  // Times in the host's log.
  SetEnvironmentVariableW(L"DORVANE_OFFICEHOST_TIMES", L"1");
  bool measured = false;
  for (const Case& c : kCases) {
    if (!only.empty() && only != c.name) continue;
    if (measured) std::printf("\n");
    if (!Measure(bin, c, runs)) return 1;
    measured = true;
  }
  if (!measured) {
    std::printf("no such add-in: %s (ribbon or commandbars)\n", only.c_str());
    return 2;
  }
  return 0;
}
