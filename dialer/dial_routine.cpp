// The dial routine and the dial window's entry paths: the dial button, Enter
// in the number box, the clipboard button, the call file, the automation
// object's makecall and other programs' make-call requests. Each path takes
// its raw text in its own way and hands a DialEntry to DialNumber, which
// prepares the number and ends in PlaceCall.
#include <exception>

#include "mainform.h"
#include "text.h"

namespace dorvane {

namespace {

// LINEERR_INVALADDRESS: what a dial string that does not fit counts as.
constexpr LineResult kErrInvalAddress = static_cast<LineResult>(0x80000010u);

constexpr std::string_view kErrorLineMakeCall = "Error lineMakeCall";

// The text after the first ",", or the whole text when it has none.
std::string AfterFirstComma(const std::string& line) {
  const auto comma = line.find(',');
  return comma == std::string::npos ? line : line.substr(comma + 1);
}

}  // namespace

void TMainform::AttachCallPorts(const CallPorts& ports) {
  events_ = ports.events ? ports.events : &no_events_;
  caller_file_ = ports.caller_file ? ports.caller_file : &no_caller_file_;
  incoming_ = ports.incoming ? ports.incoming : &no_incoming_;
  web_page_ = ports.web_page ? ports.web_page : &no_web_page_;
  clipboard_ = ports.clipboard ? ports.clipboard : &no_clipboard_;
}

// ---- the dial routine -----------------------------------------------------------

std::optional<std::string> TMainform::PrepareNumber(std::string_view raw, OutsideLineRule rule) {
  return PrepareDialNumber(NumberPrepContextOf(*this), raw, rule);
}

std::string TMainform::PublishDialNumber(const std::string& prepared) {
  SetCurrentNumber(prepared);
  WorkingNumber = DialString(*this, prepared);
  return WorkingNumber;
}

LineResult TMainform::MakeCall(const std::string& dial_string, bool report_failure) {
  auto& view = ports_.view;
  // A number that does not fit is not dialled at all, never cut.
  if (dial_string.size() > kDialStringMax) {
    view.SetPanel1(std::string(kErrorLineMakeCall));
    if (report_failure) StartTimer(TimerId::Timer1);
    return kErrInvalAddress;
  }
  CallHandle new_call = 0;
  const LineResult result = ports_.line.MakeCall(LineHandle, new_call, dial_string, 0, CallParams);
  if (result < 0) {
    if (report_failure) {
      view.SetPanel1(std::string(kErrorLineMakeCall));
      StartTimer(TimerId::Timer1);
    } else {
      caller_file_->WriteCalledNumber(dial_string);
    }
    return result;
  }
  // The request can still fail: its LINE_REPLY tells.
  if (report_failure && result > 0) pending_make_call_ = static_cast<std::uint32_t>(result);
  if (result > 0) placing_request_ = static_cast<std::uint32_t>(result);
  caller_file_->WriteCalledNumber(dial_string);
  return result;
}

LineResult TMainform::PlaceCall(const std::string& prepared, bool report_failure) {
  return MakeCall(PublishDialNumber(prepared), report_failure);
}

DialOutcome TMainform::DialNumber(const DialEntry& entry) {
  if (entry.blocked_by_call && CurrentCall != 0) return DialOutcome::Blocked;
  WorkingNumber = entry.working;
  auto& view = ports_.view;
  const std::optional<std::string> number = PrepareNumber(entry.raw, entry.rule);
  if (!number) {
    // Its digits alone would reach another party: nothing is dialled, and
    // the number stays in the history for another try.
    view.SetPanel1(std::string(kErrorTranslation));
    if (entry.history && !entry.history->empty()) AddToMru(kMruSection, *entry.history);
    return DialOutcome::Untranslatable;
  }
  const std::string& prepared = *number;
  if (prepared.empty()) return DialOutcome::NothingToDial;

  const auto buttons_off = [&] {
    view.SetButtonEnabled(CallButton::bitbtn2, false);
    view.SetButtonEnabled(CallButton::bitbtn4, false);
  };
  if (entry.buttons_off == ButtonsOff::BeforeDialling) buttons_off();
  const LineResult result = PlaceCall(prepared, entry.report_failure);
  if (result >= 0 && entry.buttons_off == ButtonsOff::AfterSuccess) buttons_off();

  if (entry.history && !entry.history->empty()) AddToMru(kMruSection, *entry.history);
  return result < 0 ? DialOutcome::Failed : DialOutcome::Placed;
}

// ---- entry paths ----------------------------------------------------------------

void TMainform::BitBtn2_Click() {
  const std::string text = ports_.view.Edit1Text();
  if (text.empty() || CurrentCall != 0) return;
  DialEntry entry;
  entry.raw = text;
  entry.working = text;
  entry.history = text;
  DialNumber(entry);
}

void TMainform::BitBtn4_Click() {
  const auto clip = clipboard_->Text();
  if (!clip || CurrentCall != 0) return;
  const std::string text(Trim(*clip));
  DialEntry entry;
  entry.raw = text;
  entry.buttons_off = ButtonsOff::AfterSuccess;
  entry.history = text;
  DialNumber(entry);
}

void TMainform::DialQueuedNumber() {
  if (CurrentCall != 0 || QueuedDialNumber.empty()) return;
  DialEntry entry;
  entry.raw = QueuedDialNumber;
  entry.working = QueuedDialNumber;
  entry.history = QueuedDialNumber;
  DialNumber(entry);
}

void TMainform::DialMakeCallRequest(const std::string& destination) {
  DialEntry entry;
  entry.raw = destination;
  entry.working = destination;
  entry.rule = OutsideLineRule::kRequest;
  entry.buttons_off = ButtonsOff::Never;
  entry.blocked_by_call = false;
  entry.report_failure = false;
  DialNumber(entry);
}

void TMainform::DialDdeNumber(const std::string& text) {
  DialEntry entry;
  entry.raw = text;
  entry.rule = OutsideLineRule::kDde;
  entry.buttons_off = ButtonsOff::Never;
  DialNumber(entry);
}

void TMainform::Timer10Timer() {
  auto& env = ports_.environment;
  if (CurrentCall != 0 || !env.FileExists(CallFileName)) return;
  try {
    std::string line;
    if (!env.ReadFirstLineExclusive(CallFileName, line) || !env.RemoveFile(CallFileName)) {
      ports_.view.SetPanel1("Error read/delete CallFile");
      return;
    }
    DialEntry entry;
    entry.raw = AfterFirstComma(line);
    entry.working = entry.raw;
    entry.rule = OutsideLineRule::kCallFile;
    DialNumber(entry);
  } catch (const std::exception&) {
    ports_.view.SetPanel1("Error read/delete CallFile");
  }
}

// ---- the number box -----------------------------------------------------------------

void TMainform::Edit1KeyDown(int key) {
  auto& view = ports_.view;
  if (key == 13) {
    if (view.IsButtonEnabled(CallButton::bitbtn2)) BitBtn2_Click();
  } else if (key == 27) {
    view.SetEdit1Text("");
    Edit1Change();
  }
}

void TMainform::Edit1Change() {
  auto& view = ports_.view;
  std::string text = view.Edit1Text();
  const auto cr = text.find('\r');
  if (cr != std::string::npos) {
    text.resize(cr);
    view.SetEdit1Text(text);
  }
  const bool no_call = !view.IsButtonEnabled(CallButton::bitbtn1) && !view.IsButtonEnabled(CallButton::bitbtn3);
  view.SetButtonEnabled(CallButton::bitbtn2, !text.empty() && no_call);
}

void TMainform::Edit1DropDown() { FillMruCombo(kMruSection); }

void TMainform::AddToMru(std::string_view section, const std::string& value) {
  try {
    for (std::size_t k = 1; k <= kMruEntries; ++k) {
      if (SettingsFile.ReadText(section, std::to_string(k), "") == value) return;
    }
    for (std::size_t k = kMruEntries; k >= 2; --k) {
      SettingsFile.WriteText(section, std::to_string(k), SettingsFile.ReadText(section, std::to_string(k - 1), ""));
    }
    SettingsFile.WriteText(section, "1", value);
  } catch (const std::exception&) {
    // The history is a convenience; the dial does not depend on it.
  }
}

void TMainform::FillMruCombo(std::string_view section) {
  auto& view = ports_.view;
  const std::string typed = Cut(view.Edit1Text(), kMruTextMax);
  view.SetEdit1Items(ReadDialHistory(SettingsFile, section));
  view.SetEdit1Text(typed);
}

// ---- previews -------------------------------------------------------------------------

void TMainform::BitBtn2_MouseMove() {
  std::string text = ports_.view.Edit1Text();
  if (text.empty() || text.front() != '+') text = CleanNumber(text);
  ports_.view.SetButtonHint(CallButton::bitbtn2, text.empty() ? std::string()
                                                              : PrepareNumber(text, OutsideLineRule::kPreview).value_or(""));
}

void TMainform::BitBtn4_MouseMove() {
  const auto clip = clipboard_->Text();
  std::string text = clip ? std::string(Trim(*clip)) : std::string();
  if (text.empty() || text.front() != '+') text = CleanNumber(text);
  ports_.view.SetButtonHint(CallButton::bitbtn4, text.empty() ? ports_.language.Word("@no_number")
                                                              : PrepareNumber(text, OutsideLineRule::kPreview).value_or(""));
}

// ---- answer and drop ------------------------------------------------------------------

// A refused answer or drop, at once or by its LINE_REPLY, gives the button
// back while the call still waits for it, so that the user (and DDE,
// automation and the hotkeys, which go by the button) can try again.

bool TMainform::CallWaitsForAnswer() const {
  return current_call_state_ == tapi::kCallStateOffering || current_call_state_ == tapi::kCallStateAccepted ||
         current_call_state_ == tapi::kCallStateDialtone;
}

void TMainform::AnswerFailed(CallHandle call) {
  ports_.view.SetPanel1("Error lineanswer");
  if (call != 0 && call == CurrentCall && CallWaitsForAnswer())
    ports_.view.SetButtonEnabled(CallButton::bitbtn3, true);
}

void TMainform::DropFailed(CallHandle call) {
  ports_.view.SetPanel1("Error lineDrop");
  if (call != 0 && call == CurrentCall) ports_.view.SetButtonEnabled(CallButton::bitbtn1, true);
}

void TMainform::BitBtn3_Click() {
  const CallHandle call = CurrentCall;
  ports_.view.SetButtonEnabled(CallButton::bitbtn3, false);
  ports_.line.SetCallPrivilege(call, tapi::kPrivilegeOwner);
  const LineResult result = ports_.line.Answer(call);
  if (result < 0) {
    AnswerFailed(call);
  } else if (result > 0) {
    answer_request_ = {static_cast<std::uint32_t>(result), call};
  }
}

void TMainform::BitBtn1_Click() {
  const CallHandle call = CurrentCall;
  ports_.view.SetButtonEnabled(CallButton::bitbtn1, false);
  ports_.line.SetCallPrivilege(call, tapi::kPrivilegeOwner);
  const LineResult result = ports_.line.Drop(call);
  if (result < 0) {
    DropFailed(call);
  } else if (result > 0) {
    drop_request_ = {static_cast<std::uint32_t>(result), call};
  }
}

// ---- waiting --------------------------------------------------------------------------

bool TMainform::WaitPumping(int milliseconds) {
  auto& timers = ports_.timers;
  const std::uint32_t start = timers.TickCount();
  const auto wait = static_cast<std::uint32_t>(milliseconds < 0 ? 0 : milliseconds);
  while (timers.TickCount() - start < wait) ports_.view.ProcessMessages();
  return true;
}

}  // namespace dorvane
