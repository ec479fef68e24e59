// One run of the Office host stand-in for the add-ins' Windows tests: its
// start with a world file and a log, the control window it announces, the
// commands sent to it, its log read back, and its end as its user ends it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "uidriver.h"

namespace dorvanetest {

class OfficeHost {
 public:
  OfficeHost() = default;
  OfficeHost(const OfficeHost&) = delete;
  OfficeHost& operator=(const OfficeHost&) = delete;
  ~OfficeHost() { Quit(); }

  // Quits a host still running, then starts officehost with these
  // arguments ("/host", "Excel", ...) and its own world file holding
  // `world`, log and announce file (named after `prefix`). With `wait`, true
  // once its control window is announced (its add-ins loaded); without,
  // true once it started.
  bool Start(const std::string& prefix, std::vector<std::string> args, const std::string& world, bool wait = true);
  // Ends the host as its user would; true when it ended normally (a host
  // that does not end within the ceiling is killed).
  bool Quit();

  // The control window, once the host announced it; null when it ended first.
  HWND Control();
  std::string Command(const std::string& text);
  // The log line holding `text`, or -1.
  int FindLine(const std::string& text) const;
  // Waits for such a line.
  bool HasLine(const std::string& text);
  std::string Log() const;
  std::vector<std::string> LogLines() const;
  HWND MainWindow() const { return process_.main_window("DorvaneOfficeHost"); }

  uidriver::Process& process() { return process_; }
  const std::string& log_path() const { return log_; }

 private:
  uidriver::Process process_;
  std::string world_, log_, announce_;
  HWND control_ = nullptr;
};

}  // namespace dorvanetest
