// The outgoing DDE conversation of incoming-call processing: one link at a
// time, opened, used for a poke and/or an execute, closed. When the service
// does not answer, the receiving program is started and the connection is
// tried again for a few seconds while it comes up.
#pragma once

#include <windows.h>

#include <string>

#include "dde_handles.h"
#include "incoming_call_ports.h"

namespace dorvane::win {

class DdeClient : public DdeClientPort {
 public:
  // How long to keep trying after starting the program, and how long one
  // transaction may take.
  static constexpr DWORD kStartRetryMs = 5000;
  static constexpr DWORD kRetryStepMs = 100;
  static constexpr DWORD kTransactionTimeoutMs = 10000;

  DdeClient() = default;
  ~DdeClient() override;
  DdeClient(const DdeClient&) = delete;
  DdeClient& operator=(const DdeClient&) = delete;

  bool Open(const std::string& service, const std::string& topic, const std::string& command_line) override;
  bool Poke(const std::string& item, const std::string& text) override;
  bool Execute(const std::string& text) override;
  void Close() override;

  // Starts `command_line` minimised and without activating it.
  static bool StartProgram(const std::string& command_line);

 private:
  bool EnsureInstance();
  HCONV Connect(const std::string& service, const std::string& topic);
  static HDDEDATA CALLBACK Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);

  DdeInstance instance_;
  HCONV conv_ = nullptr;
};

}  // namespace dorvane::win
