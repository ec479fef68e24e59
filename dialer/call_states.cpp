// The line callback: follows the current call through its states, keeps the
// dial window's numbers, status text and buttons up to date, answers calls
// automatically where configured, hands incoming calls on and turns other
// programs' make-call requests into calls.
//
// Anything that can pump messages (events, DDE, the web page) can let the next
// line message in before this one is done; after such a step the handler goes
// on only while its call is still the current one.
#include <exception>

#include "mainform.h"
#include "text.h"

namespace dorvane {

namespace {

bool StartsWithDigit(std::string_view text) { return !text.empty() && text.front() >= '0' && text.front() <= '9'; }

bool HasDigit(std::string_view text) {
  for (char c : text) {
    if (c >= '0' && c <= '9') return true;
  }
  return false;
}

std::int64_t Handle(CallHandle call) { return static_cast<std::int64_t>(call); }

LineResult ReplyResult(const LineMessage& message) {
  return static_cast<LineResult>(static_cast<std::uint32_t>(message.param2));
}

// How often a make-call request that TAPI could not hand over is asked for
// (RequestRetry runs every half second in between).
constexpr int kRequestAttempts = 4;

}  // namespace

// ---- helpers ------------------------------------------------------------------------

void TMainform::RefreshStatusPanel() { ports_.view.SetPanel1(StatusText + CurrentNumber + " "); }

void TMainform::SetButtons(ButtonPattern pattern) {
  auto& view = ports_.view;
  switch (pattern) {
    case ButtonPattern::Idle:
      SetIdleButtons();
      break;
    case ButtonPattern::Outgoing:
      view.SetButtonEnabled(CallButton::bitbtn1, true);
      view.SetButtonEnabled(CallButton::bitbtn2, false);
      view.SetButtonEnabled(CallButton::bitbtn4, false);
      view.SetButtonEnabled(CallButton::bitbtn3, false);
      break;
    case ButtonPattern::Incoming:
      view.SetButtonEnabled(CallButton::bitbtn1, true);
      view.SetButtonEnabled(CallButton::bitbtn3, true);
      view.SetButtonEnabled(CallButton::bitbtn2, false);
      view.SetButtonEnabled(CallButton::bitbtn4, false);
      break;
  }
}

void TMainform::ShowDialWindow() {
  StopTimer(TimerId::Timer5);
  auto& view = ports_.view;
  view.SetVisible(true);
  if (view.IsApplicationMinimized()) view.RestoreApplication();
}

void TMainform::SetStatusWord(std::string_view id) { StatusText = Cut(ports_.language.Word(id), kStatusTextMax); }

void TMainform::FireCallEvent(std::string_view name, std::vector<CallEventArg> args) {
  try {
    events_->FireCallEvent(name, args);
  } catch (const std::exception&) {
    // An event sink's failure is its own.
  }
}

CallIds TMainform::ReadCallIds(CallHandle call) {
  CallIds ids;
  // A failed query means every id is absent, also for the record that
  // outlives the call: never an earlier call's numbers.
  if (ports_.line.GetCallInfo(call, ids) < 0) ids = CallIds{};
  last_call_ids_ = ids;
  return ids;
}

void TMainform::ReportWriteCallerFile(const std::string& number) {
  StopTimer(TimerId::Timer9);
  bool written = false;
  try {
    written = caller_file_->WriteCallerFile(number);
  } catch (const std::exception&) {
    written = false;
  }
  if (!written) ports_.view.SetPanel1("Error file CallerID");
}

void TMainform::Timer9Timer() {
  StopTimer(TimerId::Timer9);
  try {
    caller_file_->Timer9Timer();
  } catch (const std::exception&) {
    // The clear reports its own failure; nothing else depends on it.
  }
}

void TMainform::OpenCallerPageFor() {
  if (!IE_Out || CurrentNumber.empty() || CurrentNumber == LastUrlNumber) return;
  web_page_->OpenCallerUrl(web_page_->ExpandCallPlaceholders(IE_URL));
}

void TMainform::AutoAnswer() {
  if (LineName.empty() || CleanNumber(LineName).size() != LineName.size() || !autoanswer) return;
  try {
    const CallIds ids = ReadCallIds(CurrentCall);
    if (!ids.called) return;
    ports_.line.SetCallPrivilege(CurrentCall, tapi::kPrivilegeOwner);
    ports_.line.Answer(CurrentCall);
  } catch (const std::exception&) {
    // Answering automatically is a convenience; the call goes on regardless.
  }
}

// ---- the callback ---------------------------------------------------------------------

bool TMainform::LineCallback(const LineMessage& message) {
  if (LineApp == 0) return false;
  // Line and call messages carry the line's session tag; replies and requests
  // carry the application's (0, or the tag given with the registration).
  const bool app_wide = message.message == tapi::kLineReply || message.message == tapi::kLineRequest;
  if (message.instance != tapi_session_ && !(app_wide && message.instance == 0)) return false;

  if (message.message == tapi::kLineRequest) {
    ServeMakeCallRequests();
    return true;
  }

  if (message.message == tapi::kLineReply) {
    if (!HandleReply(message)) RefreshStatusPanel();
    return true;
  }

  if (message.message == tapi::kLineClose) {
    if (LineHandle != 0 && message.device == LineHandle) LineClosed();
    return true;
  }

  const bool call_message = message.message == tapi::kLineCallState || message.message == tapi::kLineCallInfo;
  // Without an open line no call is left to follow: a closed line's calls
  // have gone with it.
  if (call_message && LineHandle == 0) return true;
  if (call_message && CurrentCall != 0 && message.device != CurrentCall) {
    // Another call: only followed far enough to release it at its end.
    if (message.message == tapi::kLineCallState && message.param1 == tapi::kCallStateIdle)
      ports_.line.DeallocateCall(message.device);
    RefreshStatusPanel();
    return true;
  }

  bool refresh = true;
  if (message.message == tapi::kLineCallInfo) {
    refresh = HandleCallInfo(message);
  } else if (message.message == tapi::kLineCallState) {
    CurrentCall = message.device;
    current_call_state_ = static_cast<std::uint32_t>(message.param1);
    placed_awaiting_state_ = false;
    HandleCallState(message);
    // A call that is no longer current had its panel refreshed by whoever
    // took over while this one was pumping.
    refresh = CurrentCall == message.device || message.param1 == tapi::kCallStateIdle;
  }
  if (refresh) RefreshStatusPanel();
  return true;
}

bool TMainform::HandleReply(const LineMessage& message) {
  const bool failed = ReplyResult(message) < 0;
  const auto answers = [&](CallRequest& request) {
    if (request.id == 0 || message.param1 != request.id) return false;
    request.id = 0;
    return true;
  };
  if (answers(answer_request_)) {
    if (!failed) return false;
    AnswerFailed(answer_request_.call);
    return true;
  }
  if (answers(drop_request_)) {
    if (!failed) return false;
    DropFailed(drop_request_.call);
    return true;
  }
  if (placing_request_ != 0 && message.param1 == placing_request_) {
    placing_request_ = 0;
    placed_awaiting_state_ = !failed;
  }
  if (pending_make_call_ == 0 || message.param1 != pending_make_call_) return false;
  pending_make_call_ = 0;
  if (!failed) return false;
  // The call was never set up: a failed dial as if lineMakeCall had refused it.
  ports_.view.SetPanel1("Error lineMakeCall");
  SetButtons(ButtonPattern::Idle);
  StartTimer(TimerId::Timer1);
  return true;
}

void TMainform::LineClosed() {
  // TAPI closed the line: its handle and those of its calls are gone. The
  // reset that a failed dial schedules opens it again.
  LineHandle = 0;
  ForgetCall();
  ports_.view.SetLabel1(LineName + " closed");
  SetButtons(ButtonPattern::Idle);
  StartTimer(TimerId::Timer1);
}

void TMainform::ServeMakeCallRequests() {
  StopTimer(TimerId::RequestRetry);
  // One LINE_REQUEST can stand for several requests: each is taken in turn,
  // until TAPI has none left.
  while (LineApp != 0) {
    std::string destination;
    const LineResult result = ports_.line.GetRequest(LineApp, tapi::kRequestModeMakeCall, destination);
    if (result == tapi::kErrNoRequest) break;
    if (result < 0) {
      // The request stays with TAPI; it is asked for again shortly, so that
      // it is served now and not in place of a later one.
      if (++request_failures_ < kRequestAttempts) {
        StartTimer(TimerId::RequestRetry);
      } else {
        request_failures_ = 0;
        ports_.view.SetPanel1("Error lineGetRequest");
      }
      return;
    }
    request_failures_ = 0;
    DialMakeCallRequest(destination);
  }
  request_failures_ = 0;
}

void TMainform::RequestRetryTimer() {
  StopTimer(TimerId::RequestRetry);
  ServeMakeCallRequests();
}

bool TMainform::HandleCallInfo(const LineMessage& message) {
  const auto states = static_cast<std::uint32_t>(message.param1);
  const CallHandle call = CurrentCall;
  const auto still_current = [&] { return CurrentCall == call; };

  if (states & tapi::kCallInfoStateChargingInfo) {
    FireCallEvent("oncharginginfo", {Handle(CurrentCall), std::int64_t{1}});
    return false;
  }

  if ((states & tapi::kCallInfoStateCalledId) && !CallIsInbound && CurrentCall != 0) {
    const std::string called = ReadCallIds(CurrentCall).called.value_or("");
    if (StartsWithDigit(called)) SetCurrentNumber(CleanNumber(called));
  }

  if (states & tapi::kCallInfoStateRedirectingId) {
    const std::string redirecting = ReadCallIds(message.device).redirecting.value_or("");
    SetCalledNumber(std::string(Trim(CleanNumber(redirecting))));
    FireCallEvent("onredirecting", {Handle(CurrentCall), CalledNumber});
    if (!still_current()) return false;
  }

  if (states & tapi::kCallInfoStateConnectedId) {
    if (CanReportConnectedId) {
      const CallIds ids = ReadCallIds(CurrentCall);
      const std::string connected = ids.connected.value_or("");
      const std::string compared = (CallIsInbound ? ids.caller : ids.called).value_or("");
      if (connected != compared && StartsWithDigit(connected)) {
        const std::string number = CleanNumber(connected);
        SetCurrentNumber(number);
        // The class (internal/external) is decided on the id as reported;
        // what is sent and written is the cleaned number.
        if (DDE_AKT && DDE_ConnectedID && CallIsInbound) {
          incoming_->ChooseIncomingDde(number, connected);
          if (!still_current()) return false;
        }
        if (MakeCallerFile && (CallIsInbound || CallerandCalledFile)) ReportWriteCallerFile(connected);
      }
    }
    FireCallEvent("onconnected", {Handle(CurrentCall), CurrentNumber, CallIsInbound});
    if (!still_current()) return false;
  }

  if ((states & tapi::kCallInfoStateCallerId) && CallIsInbound) {
    const std::string caller(Trim(ReadCallIds(CurrentCall).caller.value_or("")));
    // A caller id without a digit says nothing; one that only differs in
    // separators from the number already known is the same number.
    const std::string number = CleanNumber(caller);
    if (HasDigit(caller) && number != CleanNumber(CurrentNumber)) {
      SetCurrentNumber(number);
      if (DDE_AKT) {
        incoming_->ChooseIncomingDde(number, caller);
        if (!still_current()) return false;
      }
      if (CallerandCalledFile || MakeCallerFile) ReportWriteCallerFile(caller);
    }
  }
  return true;
}

void TMainform::IdleCleanUp(CallHandle call) {
  auto& view = ports_.view;
  ports_.line.DeallocateCall(call);
  current_call_state_ = 0;
  CallIsInbound = false;
  QueuedDialNumber.clear();
  StatusText.clear();
  LastUrlNumber.clear();
  SetCalledNumber("");
  FireCallEvent("onidle", {Handle(CurrentCall)});
  if (CurrentCall != call) return;
  CurrentCall = 0;
  SetCurrentNumber("");
  if (DDE_AKT && IncomingDdeSent) {
    incoming_->SendEndCallDde();
    if (CurrentCall != 0) return;
  }
  if (CallerFileClearingOn) StartTimer(TimerId::Timer9);
  if (CallFilePollingOn) StartTimer(TimerId::Timer10);
  view.SetPanel1("");
  SetButtons(ButtonPattern::Idle);
  if (showdialer) {
    StopTimer(TimerId::Timer5);
  } else {
    StartTimer(TimerId::Timer5);
  }
}

void TMainform::HandleCallState(const LineMessage& message) {
  const CallHandle call = CurrentCall;
  const auto still_current = [&] { return CurrentCall == call; };
  auto& view = ports_.view;

  switch (static_cast<std::uint32_t>(message.param1)) {
    case tapi::kCallStateIdle:
      if (call != 0) IdleCleanUp(call);
      break;

    case tapi::kCallStateOffering:
      CallIsInbound = true;
      SetStatusWord("@offering");
      ports_.line.Accept(CurrentCall);
      incoming_->ProcessIncomingCall();
      if (!still_current()) return;
      SetButtons(ButtonPattern::Incoming);
      if (kommend) ShowDialWindow();
      FireCallEvent("onoffering", {Handle(CurrentCall), CurrentNumber, CalledNumber});
      break;

    case tapi::kCallStateAccepted:
      if (CallIsInbound) break;
      CallIsInbound = true;
      SetStatusWord("@offering");
      incoming_->ProcessIncomingCall();
      if (!still_current()) return;
      SetButtons(ButtonPattern::Incoming);
      if (kommend) ShowDialWindow();
      break;

    case tapi::kCallStateDialtone:
      SetStatusWord(CurrentNumber.empty() ? "@dialtone" : "@dialtone2");
      AutoAnswer();
      view.SetButtonEnabled(CallButton::bitbtn3, true);
      view.SetButtonEnabled(CallButton::bitbtn1, true);
      if (gehend) ShowDialWindow();
      FireCallEvent("ondialtone", {Handle(CurrentCall)});
      break;

    case tapi::kCallStateDialing:
      if (CanReportCalledId) {
        const std::string called = ReadCallIds(message.device).called.value_or("");
        // Published also when it stays as it was.
        SetCurrentNumber(called.empty() ? CurrentNumber : CleanNumber(called));
      }
      SetStatusWord("@dialing");
      SetButtons(ButtonPattern::Outgoing);
      if (gehend) ShowDialWindow();
      break;

    case tapi::kCallStateProceeding:
      if (CurrentNumber.empty() && CanReportCalledId) {
        const std::string called = ReadCallIds(CurrentCall).called.value_or("");
        SetCurrentNumber(StartsWithDigit(called) ? CleanNumber(called) : std::string());
      }
      SetButtons(ButtonPattern::Outgoing);
      if (gehend) ShowDialWindow();
      break;

    case tapi::kCallStateRingback:
      if (CurrentNumber.empty()) {
        const CallIds ids = ReadCallIds(CurrentCall);
        if (ids.called) SetCurrentNumber(StartsWithDigit(*ids.called) ? CleanNumber(*ids.called) : std::string());
      }
      SetStatusWord("@free");
      view.SetButtonEnabled(CallButton::bitbtn1, true);
      if (gehend) ShowDialWindow();
      OpenCallerPageFor();
      if (!still_current()) return;
      LastUrlNumber = CurrentNumber;
      FireCallEvent("onringback", {Handle(CurrentCall), CurrentNumber});
      break;

    case tapi::kCallStateBusy:
      SetStatusWord("@busy");
      SetButtons(ButtonPattern::Outgoing);
      OpenCallerPageFor();
      if (!still_current()) return;
      FireCallEvent("onbusy", {Handle(CurrentCall), CurrentNumber, CallIsInbound});
      if (!still_current()) return;
      LastUrlNumber = CurrentNumber;
      break;

    case tapi::kCallStateSpecialInfo:
      StatusText = "SpecialInfo";
      break;

    case tapi::kCallStateConnected:
      if (CurrentCall == 0) break;
      SetStatusWord("@connected");
      SetButtons(ButtonPattern::Outgoing);
      FireCallEvent("onconnected", {Handle(CurrentCall), CurrentNumber, CallIsInbound});
      break;

    case tapi::kCallStateOnHold:
      SetStatusWord("@callback");
      FireCallEvent("onhold", {Handle(CurrentCall)});
      break;

    case tapi::kCallStateConferenced:
    case tapi::kCallStateOnHoldPendConf:
      SetStatusWord("@conference");
      FireCallEvent("onconferenced", {Handle(CurrentCall)});
      break;

    case tapi::kCallStateOnHoldPendTransfer:
      SetStatusWord("@callback");
      FireCallEvent("onholdpendtransfer", {Handle(CurrentCall)});
      break;

    case tapi::kCallStateDisconnected:
      SetStatusWord("@disconn");
      if (static_cast<std::uint32_t>(message.param2) == tapi::kDisconnectModeBusy) {
        SetStatusWord("@busy");
        SetButtons(ButtonPattern::Outgoing);
        FireCallEvent("ondisconnected", {Handle(CurrentCall)});
      }
      break;

    default:
      break;
  }
}

}  // namespace dorvane
