// Start-up benchmark: the time from process start until the line is open (the
// line simulator logs the program's make-call request registration, its last
// step of line start-up, which comes after the tray icon), and the peak memory
// then, for Dorvane and for the floor program. Prints figures and ratios.
//
//   startup_bench <simulator config> <floor.exe> <Dorvane.exe> [runs]
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  bool ready = false;
  for (int i = 0; i < 30000 && !ready; ++i) {
    for (const auto& line : sim::readLogLines(files.log())) {
      if (line.rfind("lineRegisterRequestRecipient", 0) == 0) ready = true;
    }
    if (!ready) {
      if (WaitForSingleObject(pi.hProcess, 1) == WAIT_OBJECT_0) break;
    }
  }
  QueryPerformanceCounter(&now);
  if (ready) {
    PROCESS_MEMORY_COUNTERS_EX mem{};
    mem.cb = sizeof(mem);
    GetProcessMemoryInfo(pi.hProcess, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&mem), sizeof(mem));
    out.ms = 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
    out.peak_mb = static_cast<double>(mem.PeakWorkingSetSize) / (1024.0 * 1024.0);
    out.private_mb = static_cast<double>(mem.PrivateUsage) / (1024.0 * 1024.0);
  } else {
    std::printf("%s did not open the line\n", program.c_str());
  }
  TerminateProcess(pi.hProcess, 0);
  WaitForSingleObject(pi.hProcess, 5000);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ready;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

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

  struct Result {
    std::string name;
    double ms, peak, priv;
  };
  std::vector<Result> results;
  for (int p = 2; p <= 3; ++p) {
    std::vector<double> ms, peak, priv;
    for (int r = 0; r < runs + 1; ++r) {
      Sample s;
      if (!RunOnce(argv[p], text.str(), s)) return 1;
      if (r == 0) continue;  // the first start warms Wine's caches
      ms.push_back(s.ms);
      peak.push_back(s.peak_mb);
      priv.push_back(s.private_mb);
    }
    results.push_back({p == 2 ? "floor" : "Dorvane", Median(ms), Median(peak), Median(priv)});
  }
  std::printf("%-8s %12s %14s %14s\n", "program", "ready (ms)", "peak WS (MiB)", "private (MiB)");
  for (const auto& r : results) std::printf("%-8s %12.1f %14.2f %14.2f\n", r.name.c_str(), r.ms, r.peak, r.priv);
  std::printf("ratio Dorvane/floor: time %.2f, peak memory %.2f (goal: at most 1.5 each)\n",
              results[1].ms / results[0].ms, results[1].peak / results[0].peak);
  return 0;
}
