// The dial window TMainform: the program's centre. It owns the settings, the
// TAPI line session and the call state that the other modules read by name,
// and decides what the window shows and when. The Win32 window in win/ carries
// these decisions out through the ports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "call_ports.h"
#include "dial_settings.h"
#include "dial_window_ports.h"
#include "number_prep.h"
#include "settings_store.h"
#include "telephone_line.h"

namespace dorvane {

class TForm2;

inline constexpr std::string_view kProgramVersion = "2.0.0.4";
inline constexpr int kOffScreen = -500;
inline constexpr int kDefaultWidth = 297;
inline constexpr int kDefaultHeight = 197;
inline constexpr std::size_t kStatusTextMax = 30;
inline constexpr std::size_t kNumberMax = 50;
inline constexpr std::size_t kAreaCodeMax = 8;
inline constexpr std::size_t kAppNameMax = 79;
inline constexpr std::size_t kMruEntries = 12;
inline constexpr std::size_t kMruTextMax = 40;
// Room for the dial string handed to lineMakeCall (a terminator comes on top).
inline constexpr std::size_t kDialStringMax = 255;
inline constexpr std::string_view kMruSection = "ManuellCombo";
// Shown when a "+" number cannot be translated and is therefore not dialled.
inline constexpr std::string_view kErrorTranslation = "Error lineTranslateAddress";

// Windows' system commands as WM_SYSCOMMAND reports them (low four bits masked).
inline constexpr unsigned kScMinimize = 0xF020;
inline constexpr unsigned kScClose = 0xF060;
inline constexpr unsigned kScRestore = 0xF120;

// The line name from the raw bytes of the device capabilities: zero bytes
// left out, then blanks and control characters trimmed at both ends.
std::string CleanLineName(std::string_view raw);

// A TAPI result as the status texts show it: "0x80000048".
std::string TapiCodeText(LineResult code);

// The values "1" to "12" of the dial history, newest first, gaps skipped.
std::vector<std::string> ReadDialHistory(const SettingsStore& store, std::string_view section);

// Where the dial window goes when nothing is stored: near the bottom right
// corner of the virtual screen.
WindowBounds DefaultDialWindowBounds(const WindowBounds& virtual_screen);

// The call buttons' patterns.
enum class ButtonPattern { Idle, Outgoing, Incoming };

// When a dial path switches the dial and clipboard buttons off.
enum class ButtonsOff { BeforeDialling, AfterSuccess, Never };

// One dial entry path: its raw text and how it differs from the others.
struct DialEntry {
  std::string raw;
  OutsideLineRule rule = OutsideLineRule::kStandard;
  ButtonsOff buttons_off = ButtonsOff::BeforeDialling;
  // A current call drops the request (all paths but make-call requests).
  bool blocked_by_call = true;
  // A failed lineMakeCall shows its error and resets TAPI (all paths but
  // make-call requests).
  bool report_failure = true;
  // What WorkingNumber holds while the number is prepared.
  std::string working;
  // Added to the dial history after the dial, whatever its outcome.
  std::optional<std::string> history;
};

// How a dial path ended.
enum class DialOutcome {
  Blocked,      // a call is current
  NothingToDial,
  Untranslatable,  // a "+" number that TAPI cannot translate: not dialled
  Failed,       // lineMakeCall refused it, or the dial string is too long
  Placed,
};

struct MainformPorts {
  DialWindowView& view;
  TimerPort& timers;
  Environment& environment;
  TelephoneLine& line;
  SkinPort& skin;
  LanguagePort& language;
  NumberPublisher& publisher;
  SettingsDialogHost& settings_dialog;
  StartupRegistrations& registrations;
};

class TMainform : public DialWindowSettings {
 public:
  TMainform(SettingsStore& settings, const MainformPorts& ports);
  TMainform(const TMainform&) = delete;
  TMainform& operator=(const TMainform&) = delete;

  // Plugs in the modules around the call logic; a null member keeps the
  // do-nothing stand-in.
  void AttachCallPorts(const CallPorts& ports);

  void AttachTrayForm(TForm2& tray) { tray_ = &tray; }

  // ---- shared state ---------------------------------------------------------
  SettingsStore& SettingsFile;
  int ProgramLanguage = kLanguageNotChosen;
  std::string VersionText;
  LineAppHandle LineApp = 0;
  LineDeviceHandle LineHandle = 0;
  CallParameters CallParams;
  std::uint32_t ApiVersion = 0;
  ExtensionIdentifier ExtensionId{};
  std::uint32_t DeviceCount = 0;
  int DeviceId = 0;
  std::string LineName;
  std::string LocationAreaCode;
  bool CanReportCalledId = false;
  bool CanReportConnectedId = false;
  CallHandle CurrentCall = 0;
  // A call is current, or one is being placed: lineMakeCall went out and
  // the call has not reported its first state yet.
  bool CallIsUnderWay() const { return CurrentCall != 0 || placing_request_ != 0 || placed_awaiting_state_; }
  // The call information of `call`; every id absent when the query fails.
  CallIds ReadCallIds(CallHandle call);
  // What the last query found, whichever asked (every id absent when it
  // failed): the end-of-call text still names the ended call's redirecting
  // number.
  const CallIds& LastCallIds() const { return last_call_ids_; }
  bool CallIsInbound = false;
  std::string WorkingNumber;
  std::string StatusText;
  std::string CurrentNumber;
  std::string CalledNumber;
  std::string LastUrlNumber;
  std::string QueuedDialNumber;
  bool IncomingDdeSent = false;
  std::string OwnPrefix;
  std::vector<std::string> LcrTable;
  bool CallerFileClearingOn = false;
  bool CallFilePollingOn = false;
  bool SettingsDialogOpen = false;

  // ---- handlers ---------------------------------------------------------------
  // The start-up sequence. False when the program ends here (the driver setup
  // program was started instead).
  bool FormCreate();
  // The TAPI reset after a failed dial or a closed line; a call that is under
  // way by then is never cut by it.
  void Timer1Timer();
  void Timer2Timer();
  void Timer3Timer();
  void Timer5Timer();
  // The caller-ID file's clear.
  void Timer9Timer();
  // True when the command is handled here; false: the window's default handling.
  bool WMSysCommand(unsigned command);
  void FormResize();
  void Verbergen2Click();
  void Beenden1Click();
  void Optionen1Click();
  void Info1Click();
  void LadeSkin1Click();
  void FormClose();
  void FormDestroy();

  void InitTapi();
  void ResetTapi();
  // The user's choice of line in the settings dialog: it replaces the line
  // that a temporary one stands in for, from the next initialisation on.
  void ChooseLine(int device, std::string name);
  // Every message of the line callback. Messages of a session that has been
  // shut down are dropped; the call states are followed by the call module.
  // Returns true when the message belongs to the current session.
  bool LineCallback(const LineMessage& message);

  // ---- dial routine and entry paths ------------------------------------------
  // Publishes the number, dials it and reports a failure. Returns the result
  // of lineMakeCall (a LINEERR_ code also for a dial string that is too long).
  LineResult PlaceCall(const std::string& prepared, bool report_failure = true);
  // Steps of PlaceCall: CurrentNumber and the dial string (kept in
  // WorkingNumber, which is returned) ...
  std::string PublishDialNumber(const std::string& prepared);
  // ... and lineMakeCall with its outcome.
  LineResult MakeCall(const std::string& dial_string, bool report_failure);
  // An entry path from its raw text to the dial, as its DialEntry (above)
  // says: the rule, when the buttons go off, whether a call blocks it, whether
  // a failure is reported, WorkingNumber and the history entry.
  DialOutcome DialNumber(const DialEntry& entry);
  // nullopt: a "+" number that TAPI cannot translate (never dialled).
  std::optional<std::string> PrepareNumber(std::string_view raw, OutsideLineRule rule);

  void BitBtn2_Click();
  void Edit1KeyDown(int key);
  void Edit1Change();
  void Edit1DropDown();
  void BitBtn4_Click();
  void BitBtn2_MouseMove();
  void BitBtn4_MouseMove();
  void BitBtn3_Click();
  void BitBtn1_Click();
  void Timer10Timer();
  void DialQueuedNumber();
  // A make-call request of another program (LINE_REQUEST).
  void DialMakeCallRequest(const std::string& destination);
  // Takes every pending make-call request from TAPI in turn and dials it; when
  // TAPI cannot hand one over, tries again shortly (RequestRetry).
  void ServeMakeCallRequests();
  void RequestRetryTimer();
  // A number poked or executed over DDE (the text after its "," and ":" steps).
  void DialDdeNumber(const std::string& text);
  bool WaitPumping(int milliseconds);
  void AddToMru(std::string_view section, const std::string& value);
  void FillMruCombo(std::string_view section);

  // ---- call states -------------------------------------------------------------
  void RefreshStatusPanel();
  void SetButtons(ButtonPattern pattern);
  // Stops the auto-hide, shows the window, restores the minimised program.
  void ShowDialWindow();

  // Helpers that other modules use.
  void SetCurrentNumber(const std::string& number);
  void SetCalledNumber(const std::string& number);
  void SetIdleButtons();
  void StartTimer(TimerId id);
  void StopTimer(TimerId id);
  void SetTimerInterval(TimerId id, int interval_ms);
  int TimerInterval(TimerId id) const;
  bool TimerEnabled(TimerId id) const;
  // Session tag handed to TAPI as the callback instance of the open line.
  std::uintptr_t TapiSession() const { return tapi_session_; }

  DialWindowView& view() { return ports_.view; }
  const MainformPorts& ports() const { return ports_; }
  // A file of the program's folder.
  std::string ProgramFile(std::string_view name) const;

 private:
  struct TimerState {
    int interval = 0;
    bool enabled = false;
  };
  // Line callback steps.
  bool HandleCallInfo(const LineMessage& message);
  void HandleCallState(const LineMessage& message);
  bool HandleReply(const LineMessage& message);
  // LINE_CLOSE of the open line.
  void LineClosed();
  // The call is forgotten as at its end, without its events.
  void ForgetCall();
  // A refused answer or drop of `call`: the error, and the button back while
  // the call still waits for it.
  void AnswerFailed(CallHandle call);
  void DropFailed(CallHandle call);
  bool CallWaitsForAnswer() const;
  void SetStatusWord(std::string_view id);
  void FireCallEvent(std::string_view name, std::vector<CallEventArg> args);
  void OpenCallerPageFor();
  void AutoAnswer();
  void IdleCleanUp(CallHandle call);
  void ReportWriteCallerFile(const std::string& number);
  // nullopt when TAPI cannot tell the name (the query failed).
  std::optional<std::string> DeviceLineName(std::uint32_t device);
  LineResult Negotiate(std::uint32_t device);
  void ShowTapiError(std::string_view what, LineResult code);

  MainformPorts ports_;
  TForm2* tray_ = nullptr;
  std::array<TimerState, static_cast<std::size_t>(TimerId::RequestRetry) + 1> timers_{};
  std::uintptr_t tapi_session_ = 0;
  // The request id of the last checked lineMakeCall whose LINE_REPLY is due.
  std::uint32_t pending_make_call_ = 0;
  // The request id of the last lineMakeCall whose LINE_REPLY is due, checked
  // or not, and whether its call was set up but has reported no state yet.
  std::uint32_t placing_request_ = 0;
  bool placed_awaiting_state_ = false;
  CallIds last_call_ids_;
  // The last state the current call reported (0: none yet).
  std::uint32_t current_call_state_ = 0;
  // An answer or drop whose LINE_REPLY is due, and the call it was for.
  struct CallRequest {
    std::uint32_t id = 0;
    CallHandle call = 0;
  };
  CallRequest answer_request_;
  CallRequest drop_request_;
  // Failed attempts in a row to take a make-call request from TAPI.
  int request_failures_ = 0;
  // The user's line (DeviceId, LineName) while a temporary line stands in
  // for it: the next initialisation looks for it again.
  std::optional<std::pair<int, std::string>> chosen_line_;

  NoCallEvents no_events_;
  NoCallerFile no_caller_file_;
  NoIncomingCallProcessing no_incoming_;
  NoCallerWebPage no_web_page_;
  NoClipboard no_clipboard_;
  CallEventPort* events_ = &no_events_;
  CallerFilePort* caller_file_ = &no_caller_file_;
  IncomingCallPort* incoming_ = &no_incoming_;
  CallerWebPagePort* web_page_ = &no_web_page_;
  ClipboardPort* clipboard_ = &no_clipboard_;
};

}  // namespace dorvane
