// The outgoing DDE conversation of incoming-call processing: one link at a
// time, opened, used for a poke and/or an execute, closed. When the service
// does not answer, the receiving program is started and the connection is
// tried again for a few seconds while it comes up.
//
// A poke waits for the receiver's acknowledgement. An execute is handed to
// DDEML without waiting for the receiver, which may run a long macro: Close()
// then leaves that conversation open until DDEML reports the execute complete
// (XTYP_XACT_COMPLETE, delivered while the thread pumps messages) and ends it
// right after, from a zero-delay thread timer, outside any DDEML call. Until
// then the next link gets a DDEML instance of its own: Wine's DdeConnect
// refuses a second conversation on the same service and topic within one
// instance. A receiver that never completes the execute does not keep its
// conversation and instance for ever: the link is abandoned after a bound.
// Whatever is still open goes with the client's destruction.
//
// Execute is the last transaction on a link: Wine's DDEML keeps a completed
// asynchronous transaction at the head of the conversation's queue, so a
// later synchronous one on the same link would wait for its timeout.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "dde_handles.h"
#include "incoming_call_ports.h"

namespace dorvane::win {

class DdeClient : public DdeClientPort {
 public:
  // How long to keep trying after starting the program, and how long a poke
  // may take.
  static constexpr DWORD kStartRetryMs = 5000;
  static constexpr DWORD kRetryStepMs = 100;
  static constexpr DWORD kTransactionTimeoutMs = 10000;
  // How long a closed link waits for its receiver to complete an execute.
  static constexpr DWORD kAbandonExecuteMs = 60000;

  explicit DdeClient(DWORD abandon_execute_ms = kAbandonExecuteMs);
  ~DdeClient() override;
  DdeClient(const DdeClient&) = delete;
  DdeClient& operator=(const DdeClient&) = delete;

  bool Open(const std::string& service, const std::string& topic, const std::string& command_line) override;
  bool Poke(const std::string& item, const std::string& text) override;
  // True when DDEML took the command over; the receiver's answer comes later
  // and is not reported.
  bool Execute(const std::string& text) override;
  void Close() override;

  // Closed links still waiting for their receiver.
  std::size_t DrainingLinks() const { return draining_.size(); }

  // Starts `command_line` minimised and without activating it.
  static bool StartProgram(const std::string& command_line);

 private:
  // A closed link whose executes the receiver is still working on, with the
  // instance it lives in (destroying the instance ends the conversation).
  struct Draining {
    std::unique_ptr<DdeInstance> instance;
    HCONV conv = nullptr;
    int executes_pending = 0;
    DWORD closed_at = 0;  // GetTickCount
  };

  bool EnsureInstance();
  HCONV Connect(const std::string& service, const std::string& topic);
  void ExecuteCompleted(HCONV conv);
  void EndCompletedDrains();
  static HDDEDATA CALLBACK Callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR);
  static void CALLBACK DrainTimer(HWND, UINT, UINT_PTR, DWORD);
  static void CALLBACK SweepTimer(HWND, UINT, UINT_PTR, DWORD);

  DWORD abandon_execute_ms_;
  std::unique_ptr<DdeInstance> instance_;
  HCONV conv_ = nullptr;
  int executes_pending_ = 0;
  std::vector<Draining> draining_;
};

}  // namespace dorvane::win
