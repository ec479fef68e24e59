// The dial window as the automation object drives it: the members of
// Cdialer acting on TMainform.
#pragma once

#include <string>

#include "automation.h"

namespace dorvane {

class TMainform;

class DialWindowAutomationTarget final : public AutomationTarget {
 public:
  explicit DialWindowAutomationTarget(TMainform& form) : form_(form) {}

  bool CallIsCurrent() const override;
  bool CallIsUnderWay() const override;
  std::string QueuedDialNumber() const override;
  void SetQueuedDialNumber(const std::string& number) override;
  void DialQueuedNumber() override;

  bool DropButtonEnabled() const override;
  void BitBtn1_Click() override;
  bool AnswerButtonEnabled() const override;
  void BitBtn3_Click() override;

  void StopAutoHideTimer() override;
  bool DialWindowVisible() const override;
  void SetDialWindowVisible(bool visible) override;
  bool IsApplicationMinimized() const override;
  void RestoreApplication() override;

  // Dialling the foreground window's selection comes with the global
  // hotkeys; until then the member does nothing.
  void DialSelected() override {}
  void ShowMessage(const std::string& text) override;

 private:
  TMainform& form_;
};

}  // namespace dorvane
