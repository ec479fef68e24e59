// The dial window as the modules around the call logic see it: the host of
// incoming-call processing, the target of the DDE server's commands, and the
// status and clear-timer ports of the caller-ID file and the outgoing DDE.
#pragma once

#include <string>

#include "dde_commands.h"
#include "incoming_call.h"
#include "incoming_call_ports.h"
#include "mainform.h"

namespace dorvane {

class DialWindowCallHost final : public IncomingCallHost,
                                 public DdeCommandTarget,
                                 public CallStatusPort,
                                 public ClearTimerPort {
 public:
  explicit DialWindowCallHost(TMainform& form) : form_(form) {}

  // IncomingCallHost (with DdeCallState)
  CallNumbers Numbers() const override;
  std::string QueryRedirectingId() override;
  void SetCalledNumber(const std::string& number) override { form_.SetCalledNumber(number); }
  std::string QueryCallerId() override;
  void SetOfferingStatus() override;
  void SetCurrentNumber(const std::string& number) override { form_.SetCurrentNumber(number); }

  // DdeCommandTarget
  DdeCommandState DdeState() const override;
  void BitBtn1_Click() override { form_.BitBtn1_Click(); }
  void BitBtn3_Click() override { form_.BitBtn3_Click(); }
  void DialDdeNumber(const std::string& text) override { form_.DialDdeNumber(text); }
  void ClearWorkingNumber() override { form_.WorkingNumber.clear(); }

  // CallStatusPort: Label1 shows the error until Timer3 puts the line name back.
  void ShowLabel1Error(const std::string& text) override;
  void SetPanel1(const std::string& text) override { form_.view().SetPanel1(text); }

  // ClearTimerPort
  void StopTimer9() override { form_.StopTimer(TimerId::Timer9); }

 private:
  CallIds CurrentCallIds();

  TMainform& form_;
};

}  // namespace dorvane
