// The host's log: one line per event, appended and flushed at once so that
// tests and the control tool can read it while the host runs.
#pragma once

#include <string>

namespace dorvane::officehost {

class HostLog {
 public:
  explicit HostLog(std::string path) : path_(std::move(path)) {}
  void write(const std::string& line);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace dorvane::officehost
