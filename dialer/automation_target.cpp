/*
 * Forwards the automation members' questions and actions to the form, its view and the hotkeys'
 * module, holding no call state of its own. The form is kept by reference and must outlive this
 * object.
 */
#include "automation_target.h"

#include "hotkeys.h"
#include "mainform.h"

namespace dorvane {

bool DialWindowAutomationTarget::CallIsCurrent() const { return form_.CurrentCall != 0; }

// Wider than CallIsCurrent: the server's lifetime asks this one before quitting, while makecall
// asks the other.
bool DialWindowAutomationTarget::CallIsUnderWay() const { return form_.CallIsUnderWay(); }

std::string DialWindowAutomationTarget::QueuedDialNumber() const { return form_.QueuedDialNumber; }

void DialWindowAutomationTarget::SetQueuedDialNumber(const std::string& number) { form_.QueuedDialNumber = number; }

void DialWindowAutomationTarget::DialQueuedNumber() { form_.DialQueuedNumber(); }

bool DialWindowAutomationTarget::DropButtonEnabled() const {
  // The call logic switches this button with the call's state, so a client can drop a call just
  // when the user could.
  return form_.view().IsButtonEnabled(CallButton::bitbtn1);
}

void DialWindowAutomationTarget::BitBtn1_Click() { form_.BitBtn1_Click(); }

bool DialWindowAutomationTarget::AnswerButtonEnabled() const {
  return form_.view().IsButtonEnabled(CallButton::bitbtn3);
}

void DialWindowAutomationTarget::BitBtn3_Click() { form_.BitBtn3_Click(); }

void DialWindowAutomationTarget::StopAutoHideTimer() { form_.StopTimer(TimerId::Timer5); }

bool DialWindowAutomationTarget::DialWindowVisible() const { return form_.view().IsVisible(); }

void DialWindowAutomationTarget::SetDialWindowVisible(bool visible) { form_.view().SetVisible(visible); }

bool DialWindowAutomationTarget::IsApplicationMinimized() const { return form_.view().IsApplicationMinimized(); }

void DialWindowAutomationTarget::RestoreApplication() { form_.view().RestoreApplication(); }

void DialWindowAutomationTarget::DialSelected() {
  // An exception from here travels on to CdialerMembers::dialselected, which shows its text.
  if (hotkeys_) hotkeys_->DialSelected();
}

void DialWindowAutomationTarget::ShowMessage(const std::string& text) { form_.view().ShowMessage(text); }

}  // namespace dorvane
