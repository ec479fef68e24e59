// The dial window as the automation object drives it: the members of
// Cdialer acting on TMainform.
#pragma once

#include <string>

#include "automation.h"

namespace dorvane {

class TMainform;
class DialWindowHotkeys;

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

  // The selection hand-over of the hotkeys' module; without it the member
  // does nothing.
  void AttachHotkeys(DialWindowHotkeys& hotkeys) { hotkeys_ = &hotkeys; }
  void DialSelected() override;
  void ShowMessage(const std::string& text) override;

 private:
  TMainform& form_;
  DialWindowHotkeys* hotkeys_ = nullptr;
};

}  // namespace dorvane
