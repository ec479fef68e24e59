#include "office_host.h"

#include <fstream>

#include "officehost_control.h"
#include "test_support.h"

namespace dorvanetest {

using dorvane::officehost::send_control;

bool OfficeHost::Start(const std::string& prefix, std::vector<std::string> args, const std::string& world, bool wait) {
  Quit();
  world_ = TempFile(prefix + "-world") + ".json";
  log_ = TempFile(prefix + "-officehost") + ".log";
  announce_ = TempFile(prefix + "-announce");
  control_ = nullptr;
  std::ofstream(world_, std::ios::binary) << world;
  uidriver::LaunchOptions options;
  options.program = uidriver::beside_this_program("officehost.exe");
  for (const char* arg : {"/world", world_.c_str(), "/log", log_.c_str(), "/announce", announce_.c_str()})
    args.push_back(arg);
  options.args = std::move(args);
  process_ = uidriver::Process::start(options);
  if (!process_.started()) return false;
  return !wait || Control() != nullptr;
}

HWND OfficeHost::Control() {
  if (!control_ && process_.started()) {
    control_ = dorvane::officehost::wait_for_host(announce_, process_.handle(), process_.id(),
                                                  static_cast<unsigned>(uidriver::kDefaultTimeout.count()));
    if (control_) DeleteFileW(uidriver::widen(announce_).c_str());
  }
  return control_;
}

bool OfficeHost::Quit() {
  if (!process_.running()) return true;
  send_control(Control(), "quit", 10000);
  const bool ended = process_.wait_exit(uidriver::kDefaultTimeout) == std::optional<DWORD>(0);
  if (process_.running()) process_.kill();
  return ended;
}

std::string OfficeHost::Command(const std::string& text) { return send_control(Control(), text).text; }

std::vector<std::string> OfficeHost::LogLines() const { return ReadLines(log_); }

int OfficeHost::FindLine(const std::string& text) const {
  const auto lines = LogLines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
  }
  return -1;
}

bool OfficeHost::HasLine(const std::string& text) {
  return uidriver::wait_until([&] { return FindLine(text) >= 0; }, uidriver::kDefaultTimeout);
}

std::string OfficeHost::Log() const {
  std::string text;
  for (const auto& line : LogLines()) text += line + "\n";
  return text;
}

}  // namespace dorvanetest
