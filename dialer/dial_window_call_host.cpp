/*
 * Adapts the dial window to the interfaces of incoming-call processing and DDE commands. It keeps
 * no call state of its own: each query reads the form at that moment, so answers change as calls
 * come and go.
 */
#include "dial_window_call_host.h"

#include "text.h"

namespace dorvane {

CallNumbers DialWindowCallHost::Numbers() const {
  return CallNumbers{form_.CurrentNumber, form_.CalledNumber, form_.LineName};
}

// Without a current call it returns empty ids and leaves the form's last known ones untouched.
CallIds DialWindowCallHost::CurrentCallIds() {
  return form_.CurrentCall == 0 ? CallIds{} : form_.ReadCallIds(form_.CurrentCall);
}

std::string DialWindowCallHost::QueryRedirectingId() {
  // Once the call has ended, its last known redirecting number still counts.
  CurrentCallIds();
  return form_.LastCallIds().redirecting.value_or("");
}

// Unlike the redirecting number, this has no fallback: after the call has ended it is empty.
std::string DialWindowCallHost::QueryCallerId() { return CurrentCallIds().caller.value_or(""); }

void DialWindowCallHost::SetOfferingStatus() {
  form_.StatusText = Cut(form_.ports().language.Word("@offering"), kStatusTextMax);
}

DdeCommandState DialWindowCallHost::DdeState() const {
  const auto& view = form_.ports().view;
  DdeCommandState state;
  state.call_current = form_.CurrentCall != 0;
  // Needs both the setting and an enabled button, so a button switched off in the settings also
  // refuses the DDE command.
  state.drop_usable = form_.drop && view.IsButtonEnabled(CallButton::bitbtn1);
  state.answer_usable = form_.answer && view.IsButtonEnabled(CallButton::bitbtn3);
  return state;
}

void DialWindowCallHost::ShowLabel1Error(const std::string& text) {
  form_.view().SetLabel1(text);
  form_.StartTimer(TimerId::Timer3);
}

}  // namespace dorvane
