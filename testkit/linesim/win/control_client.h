// Client side of the line simulator for Windows tests and linectl: send a
// control command to a running simulator, read its log, wait for a log line,
// and make private configuration and log files for one test.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "logformat.h"

namespace dorvane::linesim::control {

struct Simulator {
  HWND window = nullptr;
  std::string title;  // "linesim:" + configuration path
};

// Every simulator window of every process in this Wine prefix / session.
std::vector<Simulator> findSimulators();

struct CommandResult {
  bool reached = false;  // a simulator took the command
  bool ok = false;       // its reply starts with "ok"
  std::string reply;     // or why no simulator was reached
};

// Sends one command to the simulator started with `configPath` (the value of
// DORVANE_LINESIM_CONFIG, Unix or Windows form), found by its window's title;
// with an empty path, to the only simulator running. For linectl at the
// keyboard: tests use the announced window (below).
CommandResult sendCommand(const std::string& command, const std::string& configPath = {});

// Sends one command to a simulator's control window. Messages of the calling
// thread are dispatched while waiting, so a simulator loaded into this very
// thread works too.
CommandResult sendCommandTo(HWND simulator, const std::string& command);

// The control window announced in `announcePath` (what DORVANE_LINESIM_ANNOUNCE
// named) by the process `process`, or by any process when it is 0: the newest
// announcement whose window is still there; nullptr when there is none.
HWND announcedSimulator(const std::string& announcePath, DWORD process = 0);
// The same, waiting (this thread's messages dispatched) until the simulator
// has announced itself or `timeoutMs` has passed.
HWND waitForSimulator(const std::string& announcePath, DWORD process, DWORD timeoutMs);

std::vector<std::string> readLogLines(const std::string& logPath);
std::vector<LogEntry> readLog(const std::string& logPath);

// Polls the log (dispatching this thread's messages in between) until a line
// at or after index `fromLine` satisfies `match`; returns it with its index.
std::optional<std::pair<size_t, LogEntry>> waitForLog(const std::string& logPath,
                                                      const std::function<bool(const LogEntry&)>& match,
                                                      DWORD timeoutMs, size_t fromLine = 0);
// The same for a line that contains `text`.
std::optional<std::pair<size_t, LogEntry>> waitForLogText(const std::string& logPath, const std::string& text,
                                                          DWORD timeoutMs, size_t fromLine = 0);

// Dispatches this thread's pending messages for about `ms` milliseconds.
void pumpMessages(DWORD ms);

// A private configuration, log and announcement file in %TEMP%, removed again
// on destruction. Paths are in Windows form.
class SimFiles {
 public:
  explicit SimFiles(const std::string& configText, const std::string& tag = "sim");
  ~SimFiles();
  SimFiles(const SimFiles&) = delete;
  SimFiles& operator=(const SimFiles&) = delete;

  const std::string& config() const { return config_; }
  const std::string& log() const { return log_; }
  const std::string& announce() const { return announce_; }
  void rewrite(const std::string& configText) const;
  // Sets DORVANE_LINESIM_CONFIG, DORVANE_LINESIM_LOG and
  // DORVANE_LINESIM_ANNOUNCE in this process, for itself and the children it
  // starts.
  void exportToEnvironment() const;

 private:
  std::string config_, log_, announce_;
};

// Sends one command to the simulator that announced itself in `files`' announcement
// file from the process `process` (any process when 0), waiting up to
// `timeoutMs` for its announcement. The ceiling only guards against a program
// that never calls TAPI.
CommandResult sendCommand(const std::string& command, const SimFiles& files, DWORD process = 0,
                          DWORD timeoutMs = 60000);

std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);

}  // namespace dorvane::linesim::control
